/*
 * Draws and edits a multitrack timeline: track headers on the left, clips as boxes placed by their
 * start and stop times, a cursor line, and two scroll bars. The owner fills the tracks and the
 * clips, which are keyed by handle; times map to pixels through the visible range and the content
 * rectangle. The mouse selects clips, moves them onto tracks of the same kind, and trims them,
 * with snapping. A drag keeps copies of the clips as they were, so Escape can put them back and
 * FinishEdit reports only the clips that changed. Zooming, wheel scrolling and the horizontal bar
 * all go through SetVisibleRange.
 */
#include "MultitrackCtrl.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zevlo::cutbay {

namespace {

// 10,000 units make a millisecond; the horizontal scroll bar counts in milliseconds.
constexpr std::int64_t kUnitsPerMs = kUnitsPerSecond / 1000;

const QColor kBackground(48, 52, 58);
const QColor kHeader(70, 76, 86);
const QColor kHeaderCurrent(82, 130, 177);
const QColor kVideoClip(92, 128, 176);
const QColor kAudioClip(96, 156, 104);
const QColor kSelectedFrame(255, 214, 90);
const QColor kCursor(230, 60, 50);
const QColor kCrossing(250, 180, 70, 120); // over the clips it joins

} // namespace

CMultitrackCtrl::CMultitrackCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CMultitrackCtrl"));
    setAcceptDrops(true);
    // Mouse tracking lets moves without a pressed button change the pointer shape over clip edges.
    setMouseTracking(true);
    // Strong focus lets Escape reach keyPressEvent during a drag.
    setFocusPolicy(Qt::StrongFocus);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    connect(hbar_, &QScrollBar::valueChanged, this, &CMultitrackCtrl::OnHorizontalScroll);
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
        verticalOffset_ = value;
        update();
    });
    // Lays out the scroll bars once before the first resize.
    UpdateScrollBars();
}

CMultitrackCtrl::~CMultitrackCtrl() = default;

// ---- model ----

void CMultitrackCtrl::SetTracks(std::vector<TrackInfo> tracks) {
    // Tracks lower than 16 pixels are raised to 16, so a height of 10 becomes 16.
    for (auto& t : tracks)
        t.height = std::max(t.height, 16);
    tracks_ = std::move(tracks);
    // Clips of tracks that are gone go with them.
    for (auto it = clips_.begin(); it != clips_.end();) {
        // Clips refer to tracks by index, so shrinking the list removes clips on indexes past the
        // new end, and their handles leave the selection.
        if (it->second.track >= TrackCount()) {
            std::erase(selection_, it->first);
            it = clips_.erase(it);
        } else {
            ++it;
        }
    }
    // A current track past the new end falls back to the first one.
    if (currentTrack_ >= TrackCount())
        currentTrack_ = 0;
    UpdateScrollBars();
    update();
    // Track -1 means the change concerns no single track.
    emit Notify(kTracksChanged, -1, 0);
}

bool CMultitrackCtrl::SetTrackLevel(int track, float level, bool newStep) {
    // A bad index, NaN, infinity or a negative level is refused; levels above 1 are allowed.
    if (track < 0 || track >= TrackCount() || !std::isfinite(level) || level < 0.0f)
        return false;
    // With newStep, a checkpoint notification goes out before the level changes.
    if (newStep)
        emit Notify(kCheckpoint, track, 0);
    tracks_[static_cast<std::size_t>(track)].level = level;
    // TrackLevelChanged is emitted even when the level stays the same.
    emit TrackLevelChanged(track, level);
    return true;
}

bool CMultitrackCtrl::RequestTrackAction(int code, int track) {
    if (track < 0 || track >= TrackCount())
        return false;
    // Record is allowed only on audio tracks, and every code other than kRecord and kEffects is
    // refused.
    if (code == kRecord && Track(track).kind != TrackKind::Audio)
        return false;
    if (code != kRecord && code != kEffects)
        return false;
    emit Notify(code, track, 0);
    return true;
}

std::int64_t CMultitrackCtrl::AddClip(ClipInfo clip) {
    if (clip.track < 0 || clip.track >= TrackCount())
        return 0;
    // A handle of 0 or one already in use is replaced; with handles 5 and 9 present and
    // nextHandle_ at 10, a clip given handle 5 gets 10.
    if (clip.handle == 0 || clips_.count(clip.handle) != 0)
        clip.handle = nextHandle_;
    // Keeps nextHandle_ above every handle added, so handles it hands out never clash with given
    // ones.
    nextHandle_ = std::max(nextHandle_, clip.handle + 1);
    // A stop before the start is raised to the start, which gives a clip of zero length.
    clip.stop = std::max(clip.stop, clip.start);
    const std::int64_t handle = clip.handle;
    clips_[handle] = std::move(clip);
    UpdateScrollBars();
    update();
    // Returns 0 when the track index is bad; 0 is never the handle of a stored clip.
    return handle;
}

bool CMultitrackCtrl::RemoveClip(std::int64_t handle) {
    if (clips_.erase(handle) == 0)
        return false;
    std::erase(selection_, handle);
    UpdateScrollBars();
    update();
    return true;
}

void CMultitrackCtrl::ClearClips() {
    clips_.clear();
    selection_.clear();
    UpdateScrollBars();
    update();
}

const ClipInfo* CMultitrackCtrl::Clip(std::int64_t handle) const {
    const auto it = clips_.find(handle);
    // The pointer points into the control's own storage and goes stale once that clip is removed.
    return it == clips_.end() ? nullptr : &it->second;
}

// Returns copies, in the order the clips are stored.
std::vector<ClipInfo> CMultitrackCtrl::Clips() const {
    std::vector<ClipInfo> out;
    out.reserve(clips_.size());
    for (const auto& [handle, clip] : clips_)
        out.push_back(clip);
    return out;
}

// A stop equal to the start is allowed; the media times stay as they are.
bool CMultitrackCtrl::SetClipTimes(std::int64_t handle, std::int64_t start, std::int64_t stop) {
    const auto it = clips_.find(handle);
    if (it == clips_.end() || stop < start)
        return false;
    it->second.start = start;
    it->second.stop = stop;
    UpdateScrollBars();
    update();
    return true;
}

bool CMultitrackCtrl::SetClipMediaTimes(std::int64_t handle, std::int64_t mediaStart,
                                        std::int64_t mediaStop) {
    const auto it = clips_.find(handle);
    if (it == clips_.end() || mediaStop < mediaStart)
        return false;
    it->second.mediaStart = mediaStart;
    it->second.mediaStop = mediaStop;
    update();
    return true;
}

void CMultitrackCtrl::SetPictureProvider(ClipPictureProvider provider) {
    pictures_ = std::move(provider);
    update();
}

// ---- dispatch members ----

void CMultitrackCtrl::ZoomIn() {
    // Zooms around the cursor when it is on screen, otherwise around the middle of the view.
    const bool cursorVisible = cursor_ >= visibleStart_ && cursor_ <= VisibleEnd();
    ZoomAround(cursorVisible ? cursor_ : visibleStart_ + Span() / 2, 0.5);
}

void CMultitrackCtrl::ZoomOut() {
    const bool cursorVisible = cursor_ >= visibleStart_ && cursor_ <= VisibleEnd();
    ZoomAround(cursorVisible ? cursor_ : visibleStart_ + Span() / 2, 2.0);
}

void CMultitrackCtrl::ZoomAround(std::int64_t anchor, double factor) {
    const std::int64_t span = Span();
    // The new span is kept between kMinSpan and kMaxSpan, so zooming stops at those limits.
    const auto newSpan = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::llround(static_cast<double>(span) * factor)), kMinSpan,
        kMaxSpan);
    // The anchor keeps its place on the screen.
    const double share = static_cast<double>(anchor - visibleStart_) / static_cast<double>(span);
    auto start =
        anchor - static_cast<std::int64_t>(std::llround(share * static_cast<double>(newSpan)));
    // Near the beginning the start is held at 0, and the anchor then shifts left on screen.
    start = std::max<std::int64_t>(start, 0);
    SetVisibleRange(start, start + newSpan);
}

void CMultitrackCtrl::SetVisibleStart(std::int64_t start) {
    SetVisibleRange(start, visibleEnd_);
}

void CMultitrackCtrl::SetVisibleEnd(std::int64_t end) {
    SetVisibleRange(visibleStart_, end);
}

void CMultitrackCtrl::SetVisibleRange(std::int64_t start, std::int64_t end) {
    // Only the start is clamped here; VisibleEnd keeps the span it works with between the limits.
    start = std::max<std::int64_t>(start, 0);
    if (start == visibleStart_ && end == visibleEnd_)
        return;
    visibleStart_ = start;
    visibleEnd_ = end;
    UpdateScrollBars();
    update();
    // The reported end is the effective one from VisibleEnd, not the stored end.
    ReportRange();
}

// A start of 5 s with a stored end of 5 s yields 5 s plus kMinSpan; spans over kMaxSpan are cut to
// it.
std::int64_t CMultitrackCtrl::VisibleEnd() const {
    // A range of nothing (an empty timeline shown whole) still shows a little.
    return visibleStart_ + std::clamp(visibleEnd_ - visibleStart_, kMinSpan, kMaxSpan);
}

void CMultitrackCtrl::ReportRange() {
    emit VisibleRangeChanged(visibleStart_, VisibleEnd());
}

void CMultitrackCtrl::SetCursorTime(std::int64_t time) {
    // Negative times become 0, and an unchanged time sends no signal.
    time = std::max<std::int64_t>(time, 0);
    if (time == cursor_)
        return;
    cursor_ = time;
    update();
    emit CursorChanged(cursor_);
}

void CMultitrackCtrl::SetCurrentTrack(int track) {
    // A bad index or the track already current changes nothing and sends no notification.
    if (track < 0 || track >= TrackCount() || track == currentTrack_)
        return;
    currentTrack_ = track;
    update();
    emit Notify(kCurrentTrack, currentTrack_, 0);
}

std::int64_t CMultitrackCtrl::SelectedClip(int index) const {
    // Out of range gives 0, which is never the handle of a stored clip.
    if (index < 0 || index >= SelectedCount())
        return 0;
    return selection_[static_cast<std::size_t>(index)];
}

std::int64_t CMultitrackCtrl::TimelineLength() const {
    // The latest stop of any clip, or 0 when there are none.
    std::int64_t length = 0;
    for (const auto& [handle, clip] : clips_)
        length = std::max(length, clip.stop);
    return length;
}

bool CMultitrackCtrl::IsSelected(std::int64_t handle) const {
    // The selection is a list in the order clips were picked, searched one by one.
    return std::find(selection_.begin(), selection_.end(), handle) != selection_.end();
}

void CMultitrackCtrl::SelectClip(std::int64_t handle, bool add) {
    // Unknown handles are ignored; without add the selection shrinks to this one clip.
    if (!Clip(handle))
        return;
    if (!add)
        selection_.clear();
    if (!IsSelected(handle))
        selection_.push_back(handle);
    update();
    // SelectionChanged is emitted even when the clip was already the whole selection.
    emit SelectionChanged();
}

void CMultitrackCtrl::ClearSelection() {
    if (selection_.empty())
        return;
    selection_.clear();
    update();
    emit SelectionChanged();
}

// ---- geometry ----

QRect CMultitrackCtrl::ContentRect() const {
    // The content area leaves out the header column, the vertical bar while shown, and the
    // horizontal bar; it is always at least one pixel each way.
    const int right = width() - (vbar_->isHidden() ? 0 : vbar_->width());
    const int bottom = height() - hbar_->height();
    return QRect(QPoint(kHeaderWidth, 0),
                 QPoint(std::max(right, kHeaderWidth + 1) - 1, std::max(bottom, 1) - 1));
}

std::int64_t CMultitrackCtrl::Span() const {
    return VisibleEnd() - visibleStart_;
}

int CMultitrackCtrl::TimeToX(std::int64_t t) const {
    const QRect c = ContentRect();
    // With a 10 s span across 500 pixels, a time 2 s after the start lies 100 pixels past the
    // content's left edge.
    const double x =
        static_cast<double>(t - visibleStart_) * c.width() / static_cast<double>(Span());
    // Times far off screen are held within a million pixels so the cast to int cannot overflow.
    return c.left() + static_cast<int>(std::clamp(std::floor(x), -1.0e6, 1.0e6));
}

std::int64_t CMultitrackCtrl::XToTime(int x) const {
    return visibleStart_ + PixelsToTime(x - ContentRect().left());
}

std::int64_t CMultitrackCtrl::PixelsToTime(int pixels) const {
    // With 500 pixels for 10 s, one pixel is 0.02 s, or 200,000 units; the result is rounded.
    return static_cast<std::int64_t>(std::llround(
        static_cast<double>(pixels) * static_cast<double>(Span()) / ContentRect().width()));
}

int CMultitrackCtrl::TracksHeight() const {
    int h = 0;
    for (const auto& t : tracks_)
        h += t.height;
    return h;
}

QRect CMultitrackCtrl::TrackRect(int track) const {
    if (track < 0 || track >= TrackCount())
        return {};
    // Rows stack from the top, shifted up by the vertical scroll offset.
    int y = -verticalOffset_;
    for (int i = 0; i < track; ++i)
        y += tracks_[static_cast<std::size_t>(i)].height;
    // The row spans from the header's left edge to the content's right edge.
    return QRect(0, y, ContentRect().right() + 1, Track(track).height);
}

// Returns -1 above the first track or below the last.
int CMultitrackCtrl::TrackAt(int y) const {
    int top = -verticalOffset_;
    for (int i = 0; i < TrackCount(); ++i) {
        const int h = Track(i).height;
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return -1;
}

QRect CMultitrackCtrl::ClipRect(std::int64_t handle) const {
    const ClipInfo* clip = Clip(handle);
    if (!clip)
        return {};
    const QRect row = TrackRect(clip->track);
    const int left = TimeToX(clip->start);
    // Each clip is at least one pixel wide, so clips of zero length still show.
    const int right = std::max(TimeToX(clip->stop), left + 1);
    // The box is inset 2 pixels from the row's top and bottom.
    return QRect(QPoint(left, row.top() + 2), QPoint(right - 1, row.bottom() - 2));
}

std::int64_t CMultitrackCtrl::ClipAt(const QPoint& pos) const {
    // Points over the header or the scroll bars hit no clip.
    if (!ContentRect().contains(pos))
        return 0;
    // The last drawn clip is on top.
    std::int64_t found = 0;
    for (const auto& [handle, clip] : clips_) {
        // Each box is widened by a pixel on both sides so thin clips can be hit; the last match
        // wins, in the same order painting uses.
        if (ClipRect(handle).adjusted(-1, 0, 1, 0).contains(pos))
            found = handle;
    }
    return found;
}

void CMultitrackCtrl::UpdateScrollBars() {
    // The flag keeps OnHorizontalScroll from treating this method's own setValue as a user scroll.
    updatingBars_ = true;
    const int hh = hbar_->sizeHint().height();
    const int vw = vbar_->sizeHint().width();
    // The vertical bar shows only when the tracks are taller than the space above the horizontal
    // bar.
    const bool needV = TracksHeight() > height() - hh;
    vbar_->setVisible(needV);
    hbar_->setGeometry(0, height() - hh, width() - (needV ? vw : 0), hh);
    vbar_->setGeometry(width() - vw, 0, vw, std::max(height() - hh, 0));
    // Seven tracks 480 pixels tall in 400 pixels of room give a range of 0 to 80.
    vbar_->setRange(0, needV ? TracksHeight() - (height() - hh) : 0);
    vbar_->setPageStep(std::max(height() - hh, 1));
    if (!needV)
        verticalOffset_ = 0;
    // The horizontal bar counts milliseconds and reaches half a screen past
    // the last clip.
    const std::int64_t span = Span();
    // With clips ending at 60 s and a 20 s span, the extent is 70 s, so the bar runs from 0 to
    // 50,000 ms.
    const std::int64_t extent = std::max(TimelineLength() + span / 2, VisibleEnd());
    const auto toMs = [](std::int64_t t) {
        return static_cast<int>(
            std::min<std::int64_t>(t / kUnitsPerMs, std::numeric_limits<int>::max()));
    };
    hbar_->setRange(0, toMs(std::max<std::int64_t>(extent - span, 0)));
    hbar_->setPageStep(std::max(toMs(span), 1));
    // One arrow step moves a twentieth of the screen.
    hbar_->setSingleStep(std::max(toMs(span) / 20, 1));
    hbar_->setValue(toMs(visibleStart_));
    updatingBars_ = false;
}

void CMultitrackCtrl::OnHorizontalScroll(int value) {
    // Value changes caused by UpdateScrollBars are ignored.
    if (updatingBars_)
        return;
    const std::int64_t span = Span();
    // The bar's milliseconds turn back into units and the span is kept, so scrolling only pans.
    const std::int64_t start = static_cast<std::int64_t>(value) * kUnitsPerMs;
    SetVisibleRange(start, start + span);
}

// ---- painting ----

void CMultitrackCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect content = ContentRect();
    p.fillRect(rect(), kBackground);

    // Each row gets a dividing line at its bottom and a header, highlighted for the current track.
    for (int i = 0; i < TrackCount(); ++i) {
        const QRect row = TrackRect(i);
        p.setPen(QColor(30, 32, 36));
        p.drawLine(0, row.bottom(), content.right(), row.bottom());
        const QRect header(0, row.top(), kHeaderWidth - 1, row.height() - 1);
        p.fillRect(header, i == currentTrack_ ? kHeaderCurrent : kHeader);
        p.setPen(Qt::white);
        p.drawText(header.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, Track(i).name);
    }

    p.save();
    // Clips are clipped to the content area so they never draw over the headers or the bars.
    p.setClipRect(content);
    for (const auto& [handle, clip] : clips_) {
        const QRect r = ClipRect(handle);
        // Clips wholly off screen are skipped.
        if (!r.intersects(content))
            continue;
        p.fillRect(r, clip.kind == TrackKind::Video ? kVideoClip : kAudioClip);
        // Only clips taller than 16 pixels ask for a picture, which goes below a 14-pixel band
        // kept for the file name.
        if (pictures_ && r.height() > 16) {
            const QImage picture = pictures_(clip, r.adjusted(1, 14, -1, -1).size());
            if (!picture.isNull())
                p.drawImage(r.adjusted(1, 14, -1, -1).topLeft(), picture);
        }
        // Selected clips get a 2-pixel frame.
        p.setPen(IsSelected(handle) ? QPen(kSelectedFrame, 2) : QPen(QColor(20, 20, 20)));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        p.drawText(r.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                   QFileInfo(clip.fileName).fileName());
    }
    // Crossings, the cursor line and the rubber band are drawn in that order over the clips.
    PaintCrossings(p);
    const int cx = TimeToX(cursor_);
    p.setPen(QPen(kCursor, 1));
    p.drawLine(cx, content.top(), cx, content.bottom());
    if (drag_ == Drag::Band) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRect(band_);
    }
    p.restore();
}

std::vector<QRect> CMultitrackCtrl::CrossingRects() const {
    // Where a clip starts before the one before it on its track has ended,
    // the later one comes in over the earlier one (the transition).
    std::vector<QRect> out;
    // Each track's clips are sorted by start; the stable sort keeps clips with equal starts in
    // storage order.
    for (int track = 0; track < TrackCount(); ++track) {
        std::vector<const ClipInfo*> row;
        for (const auto& [handle, clip] : clips_)
            if (clip.track == track)
                row.push_back(&clip);
        std::stable_sort(row.begin(), row.end(),
                         [](const ClipInfo* a, const ClipInfo* b) { return a->start < b->start; });
        std::int64_t reach = std::numeric_limits<std::int64_t>::min(); // latest stop so far
        for (const ClipInfo* clip : row) {
            // For clip A at 0 to 10 s and clip B at 6 to 15 s, B's crossing runs from 6 to 10 s; a
            // clip lying wholly inside an earlier one is marked over its full length.
            const std::int64_t end = std::min(reach, clip->stop);
            if (end > clip->start) {
                const QRect r = ClipRect(clip->handle);
                out.push_back(
                    QRect(QPoint(TimeToX(clip->start), r.top()),
                          QPoint(std::max(TimeToX(end) - 1, TimeToX(clip->start)), r.bottom())));
            }
            // Reach is the latest stop so far, not just the previous clip's stop.
            reach = std::max(reach, clip->stop);
        }
    }
    return out;
}

void CMultitrackCtrl::PaintCrossings(QPainter& p) const {
    for (const QRect& r : CrossingRects()) {
        p.fillRect(r, kCrossing);
        // From the earlier clip (bottom left) up to the later one (top right).
        p.setPen(QPen(Qt::white, 1));
        // A diagonal line runs across each crossing box.
        p.drawLine(r.bottomLeft(), r.topRight());
        p.setPen(QPen(QColor(20, 20, 20), 1));
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

void CMultitrackCtrl::resizeEvent(QResizeEvent*) {
    // A new size changes the room for the tracks and the span in pixels, so the bars are laid out
    // again.
    UpdateScrollBars();
}

// ---- mouse ----

void CMultitrackCtrl::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class; the right button's menu comes from contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    pressPos_ = pos;
    // The drag state from any earlier press is reset.
    dragOrigin_.clear();
    dragStarted_ = false;
    const int track = TrackAt(pos.y());
    // A press on any row, over the header or the clips, makes that track current.
    if (track >= 0)
        SetCurrentTrack(track);
    // A press on a header does nothing more.
    if (pos.x() < kHeaderWidth) {
        drag_ = Drag::None;
        return;
    }

    pressClip_ = ClipAt(pos);
    // A press on empty space waits to become a rubber band or a cursor click; with Ctrl the
    // present selection is kept as the band's base.
    if (pressClip_ == 0) {
        if (!ctrl)
            ClearSelection();
        bandBase_ = selection_;
        drag_ = Drag::Pending;
        return;
    }
    if (ctrl) {
        // Ctrl+click adds or takes away one clip and moves nothing.
        if (IsSelected(pressClip_)) {
            std::erase(selection_, pressClip_);
            update();
            emit SelectionChanged();
        } else {
            SelectClip(pressClip_, true);
        }
        drag_ = Drag::None;
        return;
    }

    const QRect r = ClipRect(pressClip_);
    // Edge grips exist only on clips wider than three grip widths, so narrow clips can still be
    // moved.
    const bool roomForGrips = r.width() > 3 * kEdgeGrip;
    if (roomForGrips && pos.x() < r.left() + kEdgeGrip) {
        drag_ = Drag::TrimStart;
    } else if (roomForGrips && pos.x() > r.right() - kEdgeGrip) {
        drag_ = Drag::TrimStop;
    } else {
        drag_ = Drag::Move;
    }
    // Moving a clip that is already selected keeps the whole selection; a trim, or a press on an
    // unselected clip, selects just that clip.
    if (drag_ != Drag::Move || !IsSelected(pressClip_))
        SelectClip(pressClip_);
    // A move snapshots every selected clip, a trim only the pressed one.
    if (drag_ == Drag::Move) {
        for (const auto handle : selection_)
            dragOrigin_[handle] = *Clip(handle);
    } else {
        dragOrigin_[pressClip_] = *Clip(pressClip_);
    }
}

void CMultitrackCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Without a button pressed, moves only update the pointer shape.
    if (drag_ == Drag::None) {
        // Show where an edge can be grabbed.
        const std::int64_t handle = ClipAt(pos);
        const QRect r = ClipRect(handle);
        const bool edge = handle != 0 && r.width() > 3 * kEdgeGrip &&
                          (pos.x() < r.left() + kEdgeGrip || pos.x() > r.right() - kEdgeGrip);
        setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    if (drag_ == Drag::Pending) {
        // A pending press becomes a rubber band once the mouse has moved kDragStart pixels
        // (Manhattan distance); anything less stays a click.
        if ((pos - pressPos_).manhattanLength() >= kDragStart)
            drag_ = Drag::Band;
        else
            return;
    }
    if (drag_ == Drag::Band)
        UpdateBand(pos);
    else
        DragTo(pos);
}

void CMultitrackCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    switch (drag_) {
    case Drag::Pending:
        // A click on empty space puts the cursor at that time.
        SetCursorTime(XToTime(pos.x()));
        break;
    case Drag::Band:
        // The band is applied once more at the release point; SelectionChanged is sent only now,
        // though the selection changed during the drag.
        UpdateBand(pos);
        band_ = {};
        update();
        emit SelectionChanged();
        break;
    case Drag::Move:
    case Drag::TrimStart:
    case Drag::TrimStop:
        DragTo(pos);
        // The clips take the release position before the edit is reported.
        FinishEdit();
        break;
    case Drag::None:
        break;
    }
    drag_ = Drag::None;
    // Clearing the origins leaves nothing for a later Escape to restore.
    dragOrigin_.clear();
}

// Collects the cursor and the edges of all clips not being dragged as targets. Among the dragged
// edges, the one that after shifting lies closest to any target within kSnapPixels decides the
// result: the delta that puts that edge exactly on that target. Ties keep the first pair found.
std::int64_t CMultitrackCtrl::SnapDelta(const std::vector<std::int64_t>& edges,
                                        std::int64_t delta) const {
    if (!snapping_)
        return delta;
    std::vector<std::int64_t> targets{cursor_};
    for (const auto& [handle, clip] : clips_) {
        if (dragOrigin_.count(handle) != 0)
            continue;
        targets.push_back(clip.start);
        targets.push_back(clip.stop);
    }
    const std::int64_t reach = PixelsToTime(kSnapPixels);
    std::int64_t best = delta;
    // One more than the reach, so only distances up to the reach snap.
    std::int64_t bestDistance = reach + 1;
    for (const auto edge : edges) {
        for (const auto target : targets) {
            const std::int64_t distance = std::abs(edge + delta - target);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = target - edge;
            }
        }
    }
    return best;
}

void CMultitrackCtrl::DropVanishedOrigins() {
    // The view may have taken clips away while the mouse was down.
    std::erase_if(dragOrigin_, [this](const auto& entry) { return !Clip(entry.first); });
}

void CMultitrackCtrl::DragTo(const QPoint& pos) {
    // Clips the view removed while the button was down are dropped, so the clips_.at lookups below
    // cannot fail.
    DropVanishedOrigins();
    if (dragOrigin_.empty())
        return;
    // A click that trembles a little moves nothing.
    if (!dragStarted_ && (pos - pressPos_).manhattanLength() < kDragStart)
        return;
    dragStarted_ = true;
    std::int64_t delta = PixelsToTime(pos.x() - pressPos_.x());
    // A clip keeps at least one pixel's worth of time, and never less than one unit.
    const std::int64_t minLength = std::max<std::int64_t>(PixelsToTime(1), 1);

    if (drag_ == Drag::Move) {
        std::vector<std::int64_t> edges;
        std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
        for (const auto& [handle, clip] : dragOrigin_) {
            edges.push_back(clip.start);
            edges.push_back(clip.stop);
            earliest = std::min(earliest, clip.start);
        }
        delta = SnapDelta(edges, delta);
        // The earliest clip cannot go before 0: with an earliest start of 3 s, a delta of -5 s
        // becomes -3 s, even if snapping chose otherwise.
        delta = std::max(delta, -earliest);

        // Tracks move together, and only onto tracks of the same kind.
        int trackDelta = 0;
        const int fromTrack = TrackAt(pressPos_.y());
        const int toTrack = TrackAt(pos.y());
        // A pointer outside the tracks at press or now keeps the clips on their tracks.
        if (fromTrack >= 0 && toTrack >= 0)
            trackDelta = toTrack - fromTrack;
        // If any clip cannot shift by trackDelta, none of them changes track.
        for (const auto& [handle, clip] : dragOrigin_) {
            const int target = clip.track + trackDelta;
            if (target < 0 || target >= TrackCount() ||
                Track(target).kind != Track(clip.track).kind) {
                trackDelta = 0;
                break;
            }
        }
        // Positions are always rebuilt from the origins, so each mouse move sets the offset from
        // the press rather than adding to the last one.
        for (const auto& [handle, origin] : dragOrigin_) {
            ClipInfo& clip = clips_.at(handle);
            clip.start = origin.start + delta;
            clip.stop = origin.stop + delta;
            clip.track = origin.track + trackDelta;
        }
    } else {
        // A trim always has exactly one origin, the pressed clip.
        const ClipInfo& origin = dragOrigin_.begin()->second;
        ClipInfo& clip = clips_.at(origin.handle);
        if (drag_ == Drag::TrimStart) {
            delta = SnapDelta({origin.start}, delta);
            // Neither before the timeline's nor the source's beginning, and
            // something of the clip stays.
            delta = std::max({delta, -origin.start, -origin.mediaStart});
            // For a clip at 10 to 12 s with a media start of 2 s, a start trim of -5 s is limited
            // to -2 s, and one of +5 s to 2 s less minLength.
            delta = std::min(delta, origin.stop - origin.start - minLength);
            clip.start = origin.start + delta;
            // The media start moves with the timeline start, so the part that remains keeps
            // showing the same media.
            clip.mediaStart = origin.mediaStart + delta;
        } else {
            delta = SnapDelta({origin.stop}, delta);
            // With a known source length, the stop cannot run past the source's end; a length of 0
            // sets no limit.
            if (origin.mediaLength > 0)
                delta = std::min(delta, origin.mediaLength - origin.mediaStop);
            // The minimum length wins over the source limit when both apply.
            delta = std::max(delta, origin.start + minLength - origin.stop);
            clip.stop = origin.stop + delta;
            clip.mediaStop = origin.mediaStop + delta;
        }
    }
    update();
}

void CMultitrackCtrl::FinishEdit() {
    // Origins of clips removed in the meantime are dropped, so each clips_.at lookup finds its
    // clip.
    DropVanishedOrigins();
    std::vector<std::int64_t> changed;
    for (const auto& [handle, origin] : dragOrigin_) {
        const ClipInfo& now = clips_.at(handle);
        // A clip counts as changed when its times, media times or track differ from its origin.
        if (now.start != origin.start || now.stop != origin.stop || now.track != origin.track ||
            now.mediaStart != origin.mediaStart || now.mediaStop != origin.mediaStop)
            changed.push_back(handle);
    }
    if (changed.empty())
        return;
    UpdateScrollBars();
    // One checkpoint goes out before all ClipEdited signals; a drag that changed nothing sends
    // none.
    emit Notify(kCheckpoint, -1, 0);
    for (const auto handle : changed)
        emit ClipEdited(handle);
}

void CMultitrackCtrl::UpdateBand(const QPoint& pos) {
    // The selection is rebuilt from the base each time, so clips the band leaves again drop out.
    band_ = QRect(pressPos_, pos).normalized();
    selection_ = bandBase_;
    for (const auto& [handle, clip] : clips_) {
        if (ClipRect(handle).intersects(band_) && !IsSelected(handle))
            selection_.push_back(handle);
    }
    update();
}

void CMultitrackCtrl::keyPressEvent(QKeyEvent* event) {
    // Escape outside a drag, and every other key, goes to the base class.
    if (event->key() != Qt::Key_Escape || drag_ == Drag::None) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape puts the clips back where they were and ends the drag.
    DropVanishedOrigins();
    // Each clip gets its whole snapshot back, track and media times included.
    for (const auto& [handle, origin] : dragOrigin_)
        clips_.at(handle) = origin;
    // A rubber band's selection returns to what it was at the press.
    if (drag_ == Drag::Band)
        selection_ = bandBase_;
    dragOrigin_.clear();
    drag_ = Drag::None;
    band_ = {};
    update();
}

void CMultitrackCtrl::wheelEvent(QWheelEvent* event) {
    // One standard wheel notch is 120; smaller deltas, as from some touchpads, give 0 steps and
    // are passed on.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        const std::int64_t anchor = XToTime(static_cast<int>(event->position().x()));
        // Each notch halves or doubles the span around the time under the pointer: 2 notches up
        // give a factor of 0.25, 1 down gives 2.
        ZoomAround(anchor, std::pow(0.5, steps));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift scrolls the tracks by 30 pixels per notch.
        vbar_->setValue(vbar_->value() - steps * 30);
    } else {
        const std::int64_t span = Span();
        // A plain wheel pans a tenth of the span per notch, with turning up moving earlier, and
        // stops at 0.
        const std::int64_t start = std::max<std::int64_t>(visibleStart_ - steps * span / 10, 0);
        SetVisibleRange(start, start + span);
    }
    event->accept();
}

// ---- menus ----

QMenu* CMultitrackCtrl::CreateTrackMenu(int track, QWidget* parent) {
    // Only audio tracks have a menu; otherwise this returns null. The menu is parented to the
    // given widget.
    if (track < 0 || track >= TrackCount() || Track(track).kind != TrackKind::Audio)
        return nullptr;
    auto* menu = new QMenu(parent);
    // The actions send the same notifications as RequestTrackAction.
    connect(menu->addAction(QStringLiteral("Aufnehmen...")), &QAction::triggered, this,
            [this, track] { emit Notify(kRecord, track, 0); });
    connect(menu->addAction(QStringLiteral("Effekte...")), &QAction::triggered, this,
            [this, track] { emit Notify(kEffects, track, 0); });
    return menu;
}

QMenu* CMultitrackCtrl::CreateClipMenu(std::int64_t handle, QWidget* parent) {
    const ClipInfo* clip = Clip(handle);
    if (!clip)
        return nullptr;
    auto* menu = new QMenu(parent);
    const int track = clip->track;
    // The transition notification carries the clip's handle as its third argument.
    connect(menu->addAction(QStringLiteral("Übergang...")), &QAction::triggered, this,
            [this, track, handle] { emit Notify(kTransitions, track, handle); });
    return menu;
}

void CMultitrackCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint pos = event->pos();
    QMenu* menu = nullptr;
    if (pos.x() < kHeaderWidth) {
        // A right click on a header asks for that track's menu; a point below the last track gives
        // -1 and so no menu.
        menu = CreateTrackMenu(TrackAt(pos.y()), this);
    } else if (const std::int64_t handle = ClipAt(pos)) {
        // A right click on an unselected clip first makes it the only selected clip.
        if (!IsSelected(handle))
            SelectClip(handle);
        menu = CreateClipMenu(handle, this);
    }
    if (!menu)
        return;
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- dropped files ----

void CMultitrackCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // Anything carrying URLs is accepted at first; dragMoveEvent then checks where it is over.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMultitrackCtrl::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (ContentRect().contains(pos) && TrackAt(pos.y()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMultitrackCtrl::dropEvent(QDropEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int track = TrackAt(pos.y());
    if (!ContentRect().contains(pos) || track < 0)
        return;
    QString path;
    // Only the first local file is taken; other URLs are ignored.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            path = url.toLocalFile();
            break;
        }
    }
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The current track and the cursor are set before FileDropped, so the receiver finds the drop
    // place in them.
    SetCurrentTrack(track);
    SetCursorTime(XToTime(pos.x()));
    emit FileDropped(path);
}

} // namespace zevlo::cutbay
