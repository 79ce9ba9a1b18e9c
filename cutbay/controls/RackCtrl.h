#pragma once
// The mixer rack below the editor: one strip per track of the attached
// multitrack editor, the current track's strip marked. A click on a strip
// makes its track current in the editor.

#include "platform/Guid.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace zevlo::cutbay {

class CMultitrackCtrl;

class CRackCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{5A072368-F991-4CDA-B6F3-B9399CE71D24}");
    static constexpr int kStripWidth = 90;

    explicit CRackCtrl(QWidget* parent = nullptr);

    void Attach(CMultitrackCtrl* editor); // method 1
    void UpdateTracks();                  // method 2: the tracks changed
    void UpdateCurrentTrack();            // method 3: another track is current

    int StripCount() const { return static_cast<int>(names_.size()); }
    QString StripName(int index) const { return names_.value(index); }
    int CurrentStrip() const { return current_; }
    QRect StripRect(int index) const;

signals:
    void StripClicked(int track);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<CMultitrackCtrl> editor_;
    QStringList names_;
    int current_ = -1;
};

// Wires the editor's reports to the rack as the view does: code 3 calls the
// rack's method 2, code 4 its method 3.
void ConnectRackToEditor(CRackCtrl* rack, CMultitrackCtrl* editor);

} // namespace zevlo::cutbay
