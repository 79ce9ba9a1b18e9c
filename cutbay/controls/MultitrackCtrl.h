#pragma once
// The multitrack editor: tracks stacked below each other with their headers
// on the left, clips drawn as boxes with their file names, a cursor, a
// selection, and editing by mouse (moving clips in time and between tracks
// of the same kind, trimming their edges, snapping to clip edges and the
// cursor), zoom and scrolling. It edits its own model and reports every edit
// by signals; the view carries the edits into the document.

#include "cutbay/controls/EditorModel.h"
#include "platform/Guid.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QMenu;
class QPainter;
class QScrollBar;

namespace zevlo::cutbay {

class CMultitrackCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{124C6523-1D39-428F-BF84-11C67DC72226}");

    // Codes of Notify (event 1).
    enum Code : int {
        kCheckpoint = 2,    // an edit follows: take a checkpoint
        kTracksChanged = 3, // the tracks were replaced or resized
        kCurrentTrack = 4,  // another track became current
        kRecord = 100,      // record into the track
        kEffects = 101,     // edit the track's effect chain
        kTransitions = 200, // choose the clip's transition
    };

    static constexpr int kHeaderWidth = 120;
    static constexpr int kEdgeGrip = 5;   // pixels of a clip edge that trim
    static constexpr int kSnapPixels = 8; // distance that snaps
    static constexpr int kDragStart = 3;  // pixels before a press becomes a drag
    static constexpr std::int64_t kMinSpan = kUnitsPerSecond / 100;
    static constexpr std::int64_t kMaxSpan = kUnitsPerSecond * 3600 * 24;

    explicit CMultitrackCtrl(QWidget* parent = nullptr);
    ~CMultitrackCtrl() override;

    // The model (filled by the view; method 1 attaches the document there).
    void SetTracks(std::vector<TrackInfo> tracks);
    int TrackCount() const { return static_cast<int>(tracks_.size()); }
    const TrackInfo& Track(int index) const { return tracks_.at(static_cast<std::size_t>(index)); }
    // Adds a clip; a handle of 0 gets a new one. Answers the handle, or 0
    // when the clip's track does not exist.
    std::int64_t AddClip(ClipInfo clip);
    bool RemoveClip(std::int64_t handle);
    void ClearClips();
    const ClipInfo* Clip(std::int64_t handle) const;
    std::vector<ClipInfo> Clips() const;
    bool SetClipTimes(std::int64_t handle, std::int64_t start, std::int64_t stop);
    bool SetClipMediaTimes(std::int64_t handle, std::int64_t mediaStart, std::int64_t mediaStop);
    void SetPictureProvider(ClipPictureProvider provider);
    // The level of a track's sound, as the user set it (the mixer rack):
    // reports code 2 first when `newStep` (one undoable step), then
    // TrackLevelChanged. A level below 0 or not a number is refused.
    bool SetTrackLevel(int track, float level, bool newStep);
    // Asks for the record flow (code 100, sound tracks only) or the effects
    // dialog (code 101) of a track, as the track's menu does.
    bool RequestTrackAction(int code, int track);
    void SetSnapping(bool on) { snapping_ = on; }

    // Dispatch members.
    void ZoomIn();                            // method 3
    void ZoomOut();                           // method 4
    void SetVisibleStart(std::int64_t start); // property 5
    void SetVisibleEnd(std::int64_t end);     // property 6
    std::int64_t VisibleStart() const { return visibleStart_; }
    std::int64_t VisibleEnd() const;                    // never less than start + kMinSpan
    std::int64_t CursorTime() const { return cursor_; } // property 7
    void SetCursorTime(std::int64_t time);
    int CurrentTrack() const { return currentTrack_; } // property 8
    void SetCurrentTrack(int track);
    int SelectedCount() const { return static_cast<int>(selection_.size()); } // method 9
    std::int64_t SelectedClip(int index) const; // method 10, 0 when out of range
    std::int64_t TimelineLength() const;        // method 11

    void SetVisibleRange(std::int64_t start, std::int64_t end);
    void SelectClip(std::int64_t handle, bool add = false);
    void ClearSelection();
    bool IsSelected(std::int64_t handle) const;

    // Geometry, for the view and the ruler.
    QRect ContentRect() const; // where the clips are drawn
    int TimeToX(std::int64_t t) const;
    std::int64_t XToTime(int x) const;
    QRect TrackRect(int track) const; // the track's row, header included
    QRect ClipRect(std::int64_t handle) const;
    // Where a clip overlaps the one before it on its track: the stretch of
    // the crossing between them, drawn over both.
    std::vector<QRect> CrossingRects() const;
    int TrackAt(int y) const; // -1 outside the tracks

    // The context menus of a track header and of a clip (the caller shows
    // and owns them).
    QMenu* CreateTrackMenu(int track, QWidget* parent);
    QMenu* CreateClipMenu(std::int64_t handle, QWidget* parent);

signals:
    // Event 1: code, the track concerned (or -1) and the clip concerned (or 0).
    void Notify(int code, int track, qint64 clip);
    // Event 2: the visible range changed.
    void VisibleRangeChanged(qint64 start, qint64 end);
    // Event 3: a file was dropped; the cursor and current track are already
    // where it fell.
    void FileDropped(const QString& path);
    // After an edit of a clip by the user (after Notify with kCheckpoint).
    void ClipEdited(qint64 handle);
    void CursorChanged(qint64 time);
    void SelectionChanged();
    // After SetTrackLevel changed a track's level.
    void TrackLevelChanged(int track, float level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { None, Pending, Move, TrimStart, TrimStop, Band };

    std::int64_t ClipAt(const QPoint& pos) const;
    std::int64_t Span() const;
    std::int64_t PixelsToTime(int pixels) const;
    int TracksHeight() const;
    void UpdateScrollBars();
    void OnHorizontalScroll(int value);
    void ZoomAround(std::int64_t anchor, double factor);
    std::int64_t SnapDelta(const std::vector<std::int64_t>& edges, std::int64_t delta) const;
    void PaintCrossings(QPainter& p) const;
    void DragTo(const QPoint& pos);
    void UpdateBand(const QPoint& pos);
    void FinishEdit();
    void DropVanishedOrigins();
    void ReportRange();

    std::vector<TrackInfo> tracks_;
    std::map<std::int64_t, ClipInfo> clips_;
    std::int64_t nextHandle_ = 1;
    std::vector<std::int64_t> selection_; // in the order of selecting (method 10)
    std::int64_t visibleStart_ = 0;
    std::int64_t visibleEnd_ = kUnitsPerSecond * 60;
    std::int64_t cursor_ = 0;
    int currentTrack_ = 0;
    int verticalOffset_ = 0;
    bool snapping_ = true;
    ClipPictureProvider pictures_;

    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    bool updatingBars_ = false;

    Drag drag_ = Drag::None;
    QPoint pressPos_;
    bool dragStarted_ = false;
    std::int64_t pressClip_ = 0;
    std::map<std::int64_t, ClipInfo> dragOrigin_; // clips being moved, as they were
    std::vector<std::int64_t> bandBase_;          // selection kept by a Ctrl band
    QRect band_;
};

} // namespace zevlo::cutbay
