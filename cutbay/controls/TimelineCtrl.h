#pragma once
// The time ruler above the multitrack editor: ticks and times of the visible
// range, the cursor as a marker; a click or a drag on it moves the cursor.

#include "platform/Guid.h"

#include <QWidget>

#include <cstdint>
#include <functional>

namespace zevlo::cutbay {

class CMultitrackCtrl;

class CTimelineCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{B2E69094-CDA1-455A-9F0F-F50A22357D4E}");

    explicit CTimelineCtrl(QWidget* parent = nullptr);

    void SetVisibleStart(std::int64_t start);   // property 1
    void SetVisibleEnd(std::int64_t end);       // property 2
    void SetUnitsPerSecond(std::int64_t units); // property 4 (time base of the labels)
    std::int64_t VisibleStart() const { return start_; }
    std::int64_t VisibleEnd() const { return end_; }
    std::int64_t UnitsPerSecond() const { return unitsPerSecond_; }
    void SetCursorTime(std::int64_t time);
    std::int64_t CursorTime() const { return cursor_; }
    // Pixels at the left that belong to no time (above the track headers).
    void SetLeftMargin(int pixels);
    // Pixels right of the margin that the visible range spreads over, asked
    // whenever times are placed; without it, the rest of the ruler's width.
    // Beside an editor these are the editor's, whose width goes down by its
    // scroll bar while that is shown.
    void SetTimeWidth(std::function<int()> width);

    int TimeToX(std::int64_t t) const;
    std::int64_t XToTime(int x) const;
    // Distance of two labelled ticks, in units.
    std::int64_t TickStep() const;

signals:
    // Event 1: the user put the cursor at this time.
    void CursorClicked(qint64 time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::int64_t Span() const;
    int TimeWidth() const;
    void ClickAt(int x);

    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t unitsPerSecond_ = 10000000;
    std::int64_t cursor_ = 0;
    int leftMargin_ = 0;
    std::function<int()> timeWidth_;
};

// Wires a ruler to an editor as the view does: the ruler follows the
// editor's visible range (event 2) and cursor, and a click on the ruler moves
// the editor's cursor.
void ConnectRulerToEditor(CTimelineCtrl* ruler, CMultitrackCtrl* editor);

} // namespace zevlo::cutbay
