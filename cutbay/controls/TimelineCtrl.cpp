/*
 * Draws a time ruler and converts between times and pixel columns: the visible range from start_
 * to end_ is spread linearly over TimeWidth() pixels to the right of a left margin, and TimeToX
 * and XToTime are inverse maps through Span(). Each setter stores its value and schedules a
 * repaint. paintEvent takes a tick step from the current scale, then draws minor ticks, labelled
 * major ticks and the cursor marker. A left press or drag turns x into a time, moves the cursor
 * and emits CursorClicked. ConnectRulerToEditor takes the ruler's width from the editor's clip
 * area, mirrors the editor's range and cursor into the ruler, and sends ruler clicks back to the
 * editor.
 */
#include "TimelineCtrl.h"

#include "cutbay/controls/MultitrackCtrl.h"
#include "cutbay/controls/TimeString.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zevlo::cutbay {

namespace {
// Used twice: as the least pixel distance between labelled ticks in TickStep, and as the width of
// each label's box in paintEvent.
constexpr int kMinTickPixels = 100; // room for "00:00:00:000"

// Redraws the ruler when the editor's clip area changes width: the editor
// resized, or its vertical scroll bar shown or hidden.
class WidthWatcher final : public QObject {
public:
    // The ruler is the QObject parent, so the watcher is deleted with the ruler and ruler_ stays
    // valid for the watcher's whole life.
    explicit WidthWatcher(CTimelineCtrl* ruler) : QObject(ruler), ruler_(ruler) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            ruler_->update();
        // Returning false only observes the event, so the watched widget still gets it.
        return false;
    }

private:
    CTimelineCtrl* ruler_;
};
} // namespace

CTimelineCtrl::CTimelineCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTimelineCtrl"));
    setMinimumHeight(20);
}

void CTimelineCtrl::SetVisibleStart(std::int64_t start) {
    start_ = start;
    update();
}

void CTimelineCtrl::SetVisibleEnd(std::int64_t end) {
    end_ = end;
    update();
}

void CTimelineCtrl::SetUnitsPerSecond(std::int64_t units) {
    // A zero or negative rate is ignored and the previous one is kept, so the labels' time base
    // stays positive.
    if (units <= 0)
        return;
    unitsPerSecond_ = units;
    update();
}

void CTimelineCtrl::SetCursorTime(std::int64_t time) {
    cursor_ = time;
    update();
}

void CTimelineCtrl::SetLeftMargin(int pixels) {
    // A negative margin is clamped to 0.
    leftMargin_ = std::max(pixels, 0);
    update();
}

void CTimelineCtrl::SetTimeWidth(std::function<int()> width) {
    timeWidth_ = std::move(width);
    update();
}

int CTimelineCtrl::TimeWidth() const {
    // Clamped to at least 1 so TimeToX, XToTime and TickStep never divide by zero, for example
    // while the ruler is narrower than its margin.
    return std::max(timeWidth_ ? timeWidth_() : width() - leftMargin_, 1);
}

std::int64_t CTimelineCtrl::Span() const {
    // Until a range is given, one pixel stands for one unit.
    return std::max<std::int64_t>(end_ - start_, 1);
}

int CTimelineCtrl::TimeToX(std::int64_t t) const {
    const int w = TimeWidth();
    // Example: start_ 0, Span 10,000,000 and w 500 put t = 2,000,000 at 100 pixels past the
    // margin. The floor and the ±1e6 clamp keep far-off times inside int range before the cast.
    const double x = static_cast<double>(t - start_) * w / static_cast<double>(Span());
    return leftMargin_ + static_cast<int>(std::clamp(std::floor(x), -1.0e6, 1.0e6));
}

std::int64_t CTimelineCtrl::XToTime(int x) const {
    const int w = TimeWidth();
    // Inverse of TimeToX with rounding: 100 pixels past the margin at 10,000,000 units over 500
    // pixels gives start_ + 2,000,000. Pixels inside the margin give times before start_.
    return start_ + static_cast<std::int64_t>(std::llround(static_cast<double>(x - leftMargin_) *
                                                           static_cast<double>(Span()) / w));
}

std::int64_t CTimelineCtrl::TickStep() const {
    // 1, 2 and 5 times a power of ten of a millisecond, the first one that
    // leaves room for a label.
    const int w = TimeWidth();
    // Example: at the default 10,000,000 units per second, 10,000,000 units over 500 pixels is
    // 20,000 units per pixel. The candidates 10,000, 20,000, 50,000, … 1,000,000 are all under 100
    // pixels apart, and 2,000,000 (200 ms) is the first that reaches 100 pixels.
    const double unitsPerPixel = static_cast<double>(Span()) / w;
    // A time base under 1000 units per second gives 1, so the smallest step is a single unit.
    const std::int64_t ms = std::max<std::int64_t>(unitsPerSecond_ / 1000, 1);
    for (std::int64_t decade = ms;; decade *= 10) {
        for (const int m : {1, 2, 5}) {
            const std::int64_t step = decade * m;
            if (static_cast<double>(step) / unitsPerPixel >= kMinTickPixels)
                return step;
        }
        // Stops the search before decade * 10 could overflow int64 on an extreme span, and returns
        // the last decade instead.
        if (decade > (std::int64_t{1} << 58))
            return decade;
    }
}

void CTimelineCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(60, 64, 72));
    p.setPen(QColor(200, 204, 210));
    const std::int64_t step = TickStep();
    // Minor ticks fall at a fifth of the step (2,000,000 gives 400,000). A step under 5 has no
    // finer ticks.
    const std::int64_t minor = step / 5 > 0 ? step / 5 : step;
    CTimeString label;
    label.Set(0, unitsPerSecond_, 4, unitsPerSecond_);
    // Rounds start_ down to a multiple of minor, and never below 0, so negative times get no
    // ticks. Example: start_ 1,100,000 with minor 400,000 begins at 800,000, which lies left of
    // the range and is skipped by the margin check below.
    const std::int64_t first = std::max<std::int64_t>(start_ / minor * minor, 0);
    // Inclusive, so a tick exactly at the end of the range is drawn.
    for (std::int64_t t = first; t <= start_ + Span(); t += minor) {
        const int x = TimeToX(t);
        if (x < leftMargin_)
            continue;
        // Ticks at multiples of step are 10 pixels tall and carry a label in a box 3 pixels to
        // their right; the others are 5 pixels tall.
        const bool major = t % step == 0;
        p.drawLine(x, height() - (major ? 10 : 5), x, height() - 1);
        if (major)
            p.drawText(x + 3, 0, kMinTickPixels, height() - 6, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(label.Format(t)));
    }
    const int cx = TimeToX(cursor_);
    // The cursor is hidden while it lies before the visible start, that is, over the margin.
    if (cx >= leftMargin_) {
        p.setPen(QColor(230, 60, 50));
        p.setBrush(QColor(230, 60, 50));
        // A downward triangle 10 pixels wide and 8 high at the top, then a line through the full
        // height.
        const QPoint marker[] = {{cx - 5, 0}, {cx + 5, 0}, {cx, 8}};
        p.drawPolygon(marker, 3);
        p.drawLine(cx, 0, cx, height() - 1);
    }
}

void CTimelineCtrl::ClickAt(int x) {
    // Clicks in the margin do nothing. Times before 0 are clamped to 0, and the ruler's own cursor
    // moves before the signal is emitted.
    if (x < leftMargin_)
        return;
    const std::int64_t time = std::max<std::int64_t>(XToTime(x), 0);
    SetCursorTime(time);
    emit CursorClicked(time);
}

void CTimelineCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ClickAt(event->position().toPoint().x());
}

void CTimelineCtrl::mouseMoveEvent(QMouseEvent* event) {
    // Uses buttons() (the keys held now) because button() of a move event names no button; this
    // makes a drag move the cursor continuously.
    if (event->buttons() & Qt::LeftButton)
        ClickAt(event->position().toPoint().x());
}

void ConnectRulerToEditor(CTimelineCtrl* ruler, CMultitrackCtrl* editor) {
    // The margin equals the editor's header width, so ruler times line up above the clips.
    ruler->SetLeftMargin(CMultitrackCtrl::kHeaderWidth);
    // The QPointer turns null if the editor is deleted, and the width then falls back to the
    // ruler's width minus the header. The lambda is stored in the ruler, so capturing the ruler
    // pointer directly is enough.
    ruler->SetTimeWidth([editor = QPointer<CMultitrackCtrl>(editor), ruler] {
        return editor ? editor->ContentRect().width()
                      : ruler->width() - CMultitrackCtrl::kHeaderWidth;
    });
    // The width is read only while painting, so the ruler must repaint when the editor resizes or
    // when a vertical scroll bar shows or hides. Only the scroll bars that exist at this point get
    // the filter.
    auto* watcher = new WidthWatcher(ruler);
    editor->installEventFilter(watcher);
    for (QScrollBar* bar : editor->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical)
            bar->installEventFilter(watcher);
    // Copies the current state before connecting, so the ruler is right even before the first
    // change signal.
    ruler->SetVisibleStart(editor->VisibleStart());
    ruler->SetVisibleEnd(editor->VisibleEnd());
    ruler->SetCursorTime(editor->CursorTime());
    // The ruler is the context object, so these connections end when the ruler is destroyed.
    QObject::connect(editor, &CMultitrackCtrl::VisibleRangeChanged, ruler,
                     [ruler](qint64 start, qint64 end) {
                         ruler->SetVisibleStart(start);
                         ruler->SetVisibleEnd(end);
                     });
    QObject::connect(editor, &CMultitrackCtrl::CursorChanged, ruler, &CTimelineCtrl::SetCursorTime);
    QObject::connect(ruler, &CTimelineCtrl::CursorClicked, editor, &CMultitrackCtrl::SetCursorTime);
}

} // namespace zevlo::cutbay
