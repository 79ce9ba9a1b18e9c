/*
 * The main editing view places the multitrack editor, ruler, level rack, media browser and preview
 * rectangle, and keeps the editor's model in step with the document's timeline. Timeline notices
 * pass through the Listener to ScheduleRefresh and Refresh, which rebuild the editor's tracks and
 * clips and keep the selection. Edits the editor makes to its own model return to the document
 * through OnClipEdited. Commands such as import, cut, paste, delete and split take a checkpoint
 * before they change the timeline and then refresh. One CPreviewPlayer serves both preview, polled
 * by a timer, and export.
 */
#include "cutbay/app/VideoView.h"

#include "cutbay/app/ExportMovieDlg.h"
#include "cutbay/dialogs/EffectDialogs.h"
#include "cutbay/record/RecordFlow.h"
#include "editlib/effects/EffectChain.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/Pictures.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <set>

namespace zevlo::cutbay {

using namespace zevlo::edit;

namespace {

// This is the height of the bottom strip that paintEvent draws; resizeEvent places every pane
// above it.
constexpr int kStripHeight = 40;
const QColor kVideoFrame(82, 130, 177);

// The property operations of a track or a clip placement for the effect
// and transition dialogs.
class CTrackProperties final : public IPropertyHolder {
public:
    // It forwards to the track; GetProperty passes nullptr for the track's extra out-argument.
    explicit CTrackProperties(std::shared_ptr<ITimelineTrack> track) : track_(std::move(track)) {}
    HRESULT SetProperty(const Guid& id, const void* data, std::uint32_t length) override {
        return track_->SetProperty(id, data, length);
    }
    HRESULT GetProperty(const Guid& id, void* buffer, std::uint32_t length) override {
        return track_->GetProperty(id, buffer, length, nullptr);
    }

private:
    std::shared_ptr<ITimelineTrack> track_;
};

class CClipProperties final : public IPropertyHolder {
public:
    explicit CClipProperties(std::shared_ptr<ITimelineClip> clip) : clip_(std::move(clip)) {}
    HRESULT SetProperty(const Guid& id, const void* data, std::uint32_t length) override {
        return clip_->SetProperty(id, data, length);
    }
    HRESULT GetProperty(const Guid& id, void* buffer, std::uint32_t length) override {
        return clip_->GetProperty(id, buffer, length, nullptr);
    }

private:
    std::shared_ptr<ITimelineClip> clip_;
};

// A copy of a clip object, so that a placement never shares its object
// with another one.
std::shared_ptr<ITimelineClip> CloneOf(const std::shared_ptr<ITimelineClip>& clip) {
    // An empty result, from a null input or a failed Clone, makes each caller skip that clip.
    std::shared_ptr<ITimelineClip> copy;
    if (!clip || FAILED(clip->Clone(copy)))
        return nullptr;
    return copy;
}

Guid TypeOf(const std::shared_ptr<ITimelineTrack>& track) {
    Guid type;
    if (track)
        track->GetType(type);
    return type;
}

} // namespace

class CVideoView::Listener final : public ITimelineListener {
public:
    explicit Listener(CVideoView* view) : view_(view) {}
    // The code and the object are ignored, since any notice only asks for one refresh.
    void OnNotify(int, IUnknown*) override {
        if (view_)
            view_->ScheduleRefresh();
    }
    // The raw pointer is cleared by the view's destructor, because the timeline may still hold
    // this listener after the view is gone.
    CVideoView* view_;
};

// Converts "Name (*.a)|*.a;*.b|..." pairs into Qt's filter form. For example "Video
// (*.avi)|*.avi;*.mpg" becomes "Video (*.avi *.mpg)"; the label's own parenthesized part is
// dropped so that the patterns are not shown twice. An odd last part is ignored.
QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty() || patterns.isEmpty())
            continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString label = name;
        const int open = label.lastIndexOf(QLatin1Char('('));
        if (open > 0 && label.endsWith(QLatin1Char(')')))
            label = label.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(label, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

CVideoView::CVideoView(CVideoDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    setObjectName(QStringLiteral("CVideoView"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 480);

    editor_ = new CMultitrackCtrl(this);
    editor_->setObjectName(QStringLiteral("Multitrack"));
    rack_ = new CRackCtrl(this);
    rack_->setObjectName(QStringLiteral("Rack"));
    // The ruler's left margin equals the editor's header width, so its times line up over the clip
    // area.
    rack_->Attach(editor_);
    ConnectRackToEditor(rack_, editor_);
    // The media browser at the left imports through this view.
    browser_ = new CBrowserWnd(this);
    browser_->SetOwner(this);
    browser_->show();
    ruler_ = new CTimelineCtrl(this);
    ruler_->setObjectName(QStringLiteral("Ruler"));
    ruler_->SetUnitsPerSecond(kUnitsPerSecond);
    ruler_->SetLeftMargin(CMultitrackCtrl::kHeaderWidth);
    ConnectRulerToEditor(ruler_, editor_);

    filmstrips_ = new CClipFilmstrips(this);
    connect(filmstrips_, &CClipFilmstrips::PicturesArrived, editor_, qOverload<>(&QWidget::update));
    // Video clips get filmstrips. Audio clips get waveforms drawn from the peaks that Refresh
    // teaches peaks_.
    editor_->SetPictureProvider([this, waves = MakeWaveformProvider([this](const QString& path) {
                                           return peaks_.For(path);
                                       })](const ClipInfo& clip, const QSize& size) {
        return clip.kind == TrackKind::Video ? filmstrips_->Strip(clip, size) : waves(clip, size);
    });
    connect(editor_, &CMultitrackCtrl::Notify, this, &CVideoView::OnEditorNotify);
    connect(editor_, &CMultitrackCtrl::ClipEdited, this, &CVideoView::OnClipEdited);
    connect(editor_, &CMultitrackCtrl::FileDropped, this,
            [this](const QString& path) { ImportFile(path); });
    connect(editor_, &CMultitrackCtrl::SelectionChanged, this, &CVideoView::CommandsChanged);
    connect(editor_, &CMultitrackCtrl::TrackLevelChanged, this, &CVideoView::OnTrackLevelChanged);
    connect(editor_, &CMultitrackCtrl::CursorChanged, this, &CVideoView::CommandsChanged);

    player_ = std::make_shared<CPreviewPlayer>();
    playTimer_ = new QTimer(this);
    // A 20 ms poll moves the cursor after the playback about fifty times a second.
    playTimer_->setInterval(20);
    connect(playTimer_, &QTimer::timeout, this, &CVideoView::OnPlayTimer);

    // The listener is registered last, and Refresh then fills the editor from the existing
    // timeline.
    listener_ = std::make_shared<Listener>(this);
    if (doc_.GetTimeline())
        doc_.GetTimeline()->AddListener(listener_);
    Refresh();
}

CVideoView::~CVideoView() {
    // The timer stops first so that OnPlayTimer cannot run against a player that is being stopped.
    playTimer_->stop();
    filmstrips_->Hold(false);
    player_->Stop();
    listener_->view_ = nullptr;
    clipboard_.clear();
}

std::shared_ptr<ITimelineTrack> CVideoView::Track(int index) const {
    // The track stays empty when the document has no timeline or GetTrack supplies none.
    std::shared_ptr<ITimelineTrack> track;
    if (doc_.GetTimeline())
        doc_.GetTimeline()->GetTrack(index, track);
    return track;
}

// ---------------------------------------------------------------- model

void CVideoView::ScheduleRefresh() {
    // An edit reported by the editor is applied clip by clip; the editor's
    // model is rebuilt once they are all in.
    if (refreshPending_)
        return;
    // A zero-time single shot runs after the current event, so many notices in one batch cause one
    // rebuild. A direct Refresh in between clears the flag, and the queued call then does nothing.
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_)
            Refresh();
    });
}

void CVideoView::Refresh() {
    refreshPending_ = false;
    // This guard keeps a notice raised during the rebuild from starting a nested one.
    if (refreshing_ || !doc_.GetTimeline())
        return;
    refreshing_ = true;
    const auto& timeline = doc_.GetTimeline();
    int count = 0;
    timeline->GetTrackCount(count);

    std::vector<TrackInfo> tracks;
    for (int i = 0; i < count; ++i) {
        const auto track = Track(i);
        TrackInfo info;
        std::string name;
        track->GetName(name);
        info.name = QString::fromStdString(name);
        track->GetHeight(info.height);
        // A track with no stored height is shown 60 pixels high.
        if (info.height <= 0)
            info.height = 60;
        info.kind = TypeOf(track) == TRACKTYPE_Video ? TrackKind::Video : TrackKind::Audio;
        track->GetProperty(PROP_TrackLevel, &info.level, sizeof info.level);
        tracks.push_back(info);
    }
    // Only name, kind and level are compared, so a change of height alone does not reset the
    // editor's tracks.
    bool sameTracks = static_cast<int>(tracks.size()) == editor_->TrackCount();
    for (int i = 0; sameTracks && i < count; ++i) {
        const TrackInfo& had = editor_->Track(i);
        sameTracks = had.name == tracks[static_cast<std::size_t>(i)].name &&
                     had.kind == tracks[static_cast<std::size_t>(i)].kind &&
                     had.level == tracks[static_cast<std::size_t>(i)].level;
    }

    // The selection is saved by handle before ClearClips. Only handles that still exist afterwards
    // are selected again.
    std::vector<std::int64_t> selected;
    for (int i = 0; i < editor_->SelectedCount(); ++i)
        selected.push_back(editor_->SelectedClip(i));
    editor_->ClearClips();
    if (!sameTracks)
        editor_->SetTracks(tracks);

    for (int i = 0; i < count; ++i) {
        const auto track = Track(i);
        const TrackKind kind = tracks[static_cast<std::size_t>(i)].kind;
        std::uint64_t h = 0;
        track->GetFirstClip(h);
        // The walk ends at a zero handle or when GetNextClip fails.
        while (h) {
            ClipInfo c;
            c.handle = static_cast<std::int64_t>(h);
            c.track = i;
            c.kind = kind;
            track->GetClipTimes(h, c.start, c.stop);
            track->GetClipMediaTimes(h, c.mediaStart, c.mediaStop);
            std::shared_ptr<ITimelineClip> clip;
            if (SUCCEEDED(track->GetClip(h, clip)) && clip) {
                std::string path;
                clip->GetFileName(path);
                c.fileName = QString::fromStdString(path);
                clip->GetDuration(c.mediaLength);
                if (kind == TrackKind::Audio)
                    peaks_.Learn(c.fileName, clip);
            }
            editor_->AddClip(c);
            if (FAILED(track->GetNextClip(h)))
                break;
        }
    }
    for (const auto h : selected)
        if (editor_->Clip(h))
            editor_->SelectClip(h, true);
    refreshing_ = false;
    update();
    emit CommandsChanged();
}

void CVideoView::OnEditorNotify(int code, int track, qint64 clip) {
    switch (code) {
    case CMultitrackCtrl::kCheckpoint:
        doc_.TakeCheckpoint();
        break;
    case CMultitrackCtrl::kRecord:
        // A record, effects or transitions handler replaces the default behaviour when one is set.
        if (record_)
            record_(track);
        else
            DefaultRecord(track);
        break;
    case CMultitrackCtrl::kEffects:
        if (effects_)
            effects_(track);
        else
            DefaultEffects(track);
        break;
    case CMultitrackCtrl::kTransitions:
        if (transitions_)
            transitions_(track, static_cast<std::uint64_t>(clip));
        else
            DefaultTransitions(track, static_cast<std::uint64_t>(clip));
        break;
    default:
        break;
    }
}

// The rack's slider set a track's level (the checkpoint came before).
void CVideoView::OnTrackLevelChanged(int track, float level) {
    const auto t = Track(track);
    // The modified flag is set only when the level was stored.
    if (!t || FAILED(t->SetProperty(PROP_TrackLevel, &level, sizeof level)))
        return;
    doc_.SetModifiedFlag();
    emit CommandsChanged();
}

// The editor moved or trimmed a clip in its own model: the document follows.
void CVideoView::OnClipEdited(qint64 handle) {
    const ClipInfo* now = editor_->Clip(handle);
    if (!now)
        return;
    const auto& timeline = doc_.GetTimeline();
    int from = -1;
    // Only exactly S_OK counts as found; any other success code ends the edit here.
    if (timeline->FindClipTrack(static_cast<std::uint64_t>(handle), from) != S_OK)
        return;
    const auto source = Track(from);
    const auto target = Track(now->track);
    if (!source || !target)
        return;
    const auto h = static_cast<std::uint64_t>(handle);
    // On the same track the times change in place. Between tracks of one type the clip is inserted
    // into the target and removed from the source, and it gets a new handle. A move between types
    // changes nothing in the document, and the refresh puts the editor's copy back.
    if (from == now->track) {
        source->SetClipTimes(h, now->start, now->stop);
        source->SetClipMediaTimes(h, now->mediaStart, now->mediaStop);
    } else if (TypeOf(source) == TypeOf(target)) {
        std::shared_ptr<ITimelineClip> clip;
        if (FAILED(source->GetClip(h, clip)) || !clip)
            return;
        std::uint64_t moved = 0;
        if (FAILED(target->InsertClip(now->start, clip, moved)))
            return;
        // InsertClip takes only a start, so both time pairs are set again afterwards.
        target->SetClipTimes(moved, now->start, now->stop);
        target->SetClipMediaTimes(moved, now->mediaStart, now->mediaStop);
        source->RemoveClip(h);
    }
    doc_.SetModifiedFlag();
    ScheduleRefresh();
}

// ---------------------------------------------------------------- commands

void CVideoView::OnImport() {
    const auto track = Track(editor_->CurrentTrack());
    const bool video = TypeOf(track) == TRACKTYPE_Video;
    // The file filter follows the kind of the current track. A chooseImport_ handler, when set,
    // replaces the file dialog.
    const QString filter = video ? LoadStr(133) : AudioImportFileTypes();
    QString path;
    if (chooseImport_)
        path = chooseImport_(filter);
    else
        path = QFileDialog::getOpenFileName(this, QString(), QString(), QtFileFilter(filter));
    if (!path.isEmpty())
        ImportFile(path);
}

bool CVideoView::ImportFile(const QString& path) {
    const int index = editor_->CurrentTrack();
    const auto track = Track(index);
    if (!track)
        return false;
    // A relative name is resolved against the current directory at import time.
    const QString file = QFileInfo(path).absoluteFilePath();
    const bool video = TypeOf(track) == TRACKTYPE_Video;
    const auto clip = video ? doc_.ImportVideoClip(file) : doc_.ImportAudioClip(file);
    if (!clip)
        return false;
    // The checkpoint comes before the insert, so undo gives back the timeline without the clip.
    // The clip lands at the cursor.
    doc_.TakeCheckpoint();
    const auto& timeline = doc_.GetTimeline();
    timeline->BeginAction(-1, LoadStr(resources::IDS_CB_IMPORT_ACTION).toStdString());
    std::uint64_t handle = 0;
    track->InsertClip(editor_->CursorTime(), clip, handle);
    timeline->EndAction();
    Refresh();
    // True only when the track handed back a nonzero handle.
    return handle != 0;
}

bool CVideoView::CanCutOrCopy() const {
    return editor_->SelectedCount() > 0;
}

void CVideoView::CutOrCopy(bool cut) {
    if (!CanCutOrCopy())
        return;
    // Each cut or copy replaces the clipboard. The origin starts at the maximum so that the first
    // entry's minimum sets it.
    clipboard_.clear();
    originTime_ = std::numeric_limits<std::int64_t>::max();
    originTrack_ = std::numeric_limits<int>::max();
    const auto& timeline = doc_.GetTimeline();
    // A cut takes one checkpoint just before its first removal, and a copy takes none.
    bool checkpoint = cut;
    const int selected = editor_->SelectedCount();
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < selected; ++i)
        handles.push_back(static_cast<std::uint64_t>(editor_->SelectedClip(i)));
    for (const auto h : handles) {
        int index = -1;
        if (timeline->FindClipTrack(h, index) != S_OK)
            continue;
        const auto track = Track(index);
        std::shared_ptr<ITimelineClip> clip;
        if (!track || FAILED(track->GetClip(h, clip)))
            continue;
        ClipEntry e;
        // The clone is taken now, so later edits to the placed clip leave the clipboard unchanged.
        e.clip = CloneOf(clip);
        if (!e.clip)
            continue;
        e.track = index;
        track->GetClipMediaTimes(h, e.mediaStart, e.mediaStop);
        track->GetClipTimes(h, e.start, e.stop);
        if (cut) {
            if (checkpoint) {
                doc_.TakeCheckpoint();
                checkpoint = false;
            }
            track->RemoveClip(h);
        }
        // The origin is the earliest start and the lowest track; clips at (track 2, 10 s) and
        // (track 3, 4 s) give (2, 4 s).
        originTime_ = std::min(originTime_, e.start);
        originTrack_ = std::min(originTrack_, e.track);
        clipboard_.push_back(std::move(e));
    }
    if (cut)
        Refresh();
    emit CommandsChanged();
}

void CVideoView::OnEditPaste() {
    if (clipboard_.empty())
        return;
    const auto& timeline = doc_.GetTimeline();
    int count = 0;
    timeline->GetTrackCount(count);
    // With the cursor on track 1 at 20 s and an origin of (2, 4 s), the offsets are -1 track and
    // +16 s, so a clip from (3, 4 s) lands at (2, 20 s).
    const int trackOffset = editor_->CurrentTrack() - originTrack_;
    const std::int64_t timeOffset = editor_->CursorTime() - originTime_;
    bool checkpoint = true;
    std::vector<std::int64_t> pasted;
    for (const ClipEntry& e : clipboard_) {
        const int to = e.track + trackOffset;
        const std::int64_t start = e.start + timeOffset;
        // Entries that fall outside the tracks or before time 0 are skipped, and the rest are
        // still pasted.
        if (to < 0 || to >= count || start < 0)
            continue;
        const auto target = Track(to);
        // Clips keep to their kind of track; where the source track is gone
        // the clip's own kind decides.
        const auto source = Track(e.track);
        if (!source || TypeOf(source) != TypeOf(target))
            continue;
        // Each paste places its own copy: two placements never share one
        // clip object (a transition set on one would change the other).
        const auto clip = CloneOf(e.clip);
        if (!clip)
            continue;
        if (checkpoint) {
            doc_.TakeCheckpoint();
            checkpoint = false;
        }
        std::uint64_t h = 0;
        // The clip is inserted at 0 and then given its times. Start and stop move by the same
        // offset, so its length is kept.
        if (FAILED(target->InsertClip(0, clip, h)))
            continue;
        target->SetClipTimes(h, start, e.stop + timeOffset);
        target->SetClipMediaTimes(h, e.mediaStart, e.mediaStop);
        pasted.push_back(static_cast<std::int64_t>(h));
    }
    // When nothing was placed, there is no refresh and the selection stays as it was.
    if (pasted.empty())
        return;
    Refresh();
    // After the refresh the pasted clips alone are selected.
    editor_->ClearSelection();
    for (const auto h : pasted)
        editor_->SelectClip(h, true);
}

void CVideoView::OnEditDelete() {
    if (!CanCutOrCopy())
        return;
    const auto& timeline = doc_.GetTimeline();
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < editor_->SelectedCount(); ++i)
        handles.push_back(static_cast<std::uint64_t>(editor_->SelectedClip(i)));
    // One checkpoint is taken, and only once a selected clip is found on the timeline.
    bool checkpoint = true;
    for (const auto h : handles) {
        int index = -1;
        if (timeline->FindClipTrack(h, index) != S_OK)
            continue;
        if (checkpoint) {
            doc_.TakeCheckpoint();
            checkpoint = false;
        }
        Track(index)->RemoveClip(h);
    }
    Refresh();
}

namespace {
// The first clip of the track that strictly contains the time, 0 if none.
std::uint64_t ClipAround(const std::shared_ptr<ITimelineTrack>& track, std::int64_t time) {
    // A cursor exactly on a clip's edge finds nothing, so a split never leaves an empty part.
    if (!track)
        return 0;
    std::uint64_t h = 0;
    track->GetFirstClip(h);
    while (h) {
        REFERENCE_TIME s = 0, e = 0;
        track->GetClipTimes(h, s, e);
        if (s < time && time < e)
            return h;
        if (FAILED(track->GetNextClip(h)))
            break;
    }
    return 0;
}
} // namespace

bool CVideoView::CanSplit() const {
    return ClipAround(Track(editor_->CurrentTrack()), editor_->CursorTime()) != 0;
}

void CVideoView::OnSplit() {
    const auto track = Track(editor_->CurrentTrack());
    const std::int64_t c = editor_->CursorTime();
    const std::uint64_t h = ClipAround(track, c);
    if (!h)
        return;
    // A clip at 10..30 s showing media 0..20 s, with the cursor at 18 s, becomes 10..18 s with
    // media 0..8 s and 18..30 s with media 8..20 s.
    REFERENCE_TIME s = 0, e = 0, ms = 0, me = 0;
    track->GetClipTimes(h, s, e);
    track->GetClipMediaTimes(h, ms, me);
    std::shared_ptr<ITimelineClip> clip;
    if (FAILED(track->GetClip(h, clip)))
        return;
    const auto second = CloneOf(clip);
    if (!second)
        return;
    doc_.TakeCheckpoint();
    const auto& timeline = doc_.GetTimeline();
    // The action brackets the four changes, so the split is one step.
    timeline->BeginAction(-1, LoadStr(177).toStdString());
    std::uint64_t h2 = 0;
    track->InsertClip(c, second, h2);
    track->SetClipMediaTimes(h, ms, ms + c - s);
    track->SetClipTimes(h, s, c);
    track->SetClipMediaTimes(h2, ms + c - s, me);
    track->SetClipTimes(h2, c, e);
    timeline->EndAction();
    Refresh();
}

void CVideoView::OnUndo() {
    doc_.OnEditUndo();
    Refresh();
}

void CVideoView::OnRedo() {
    doc_.OnEditRedo();
    Refresh();
}

void CVideoView::OnToStart() {
    editor_->SetCursorTime(0);
}

void CVideoView::OnToEnd() {
    editor_->SetCursorTime(editor_->TimelineLength());
}

void CVideoView::OnZoomIn() {
    editor_->ZoomIn();
}

void CVideoView::OnZoomOut() {
    editor_->ZoomOut();
}

void CVideoView::OnZoomAll() {
    // kMinSpan keeps the visible range from being zero on an empty timeline.
    editor_->SetVisibleRange(
        0, std::max<std::int64_t>(editor_->TimelineLength(), CMultitrackCtrl::kMinSpan));
}

// ---------------------------------------------------------------- preview

bool CVideoView::IsPlaying() {
    // A paused player also reports -1, so a pause counts as playing here.
    return player_->GetState() == -1;
}

void CVideoView::PlayFrom(std::int64_t start) {
    if (IsPlaying())
        OnStop();
    if (!doc_.GetTimeline())
        return;
    // A fresh model is built for each play, so edits made since the last play are heard. The
    // preview runs at 320x240, 25 fps, 32 kHz stereo, 16 bits, mode -1.
    if (FAILED(
            player_->SetupRender(doc_.GetTimeline()->BuildModel(), 320, 240, 25, 32000, 2, 16, -1)))
        return;
    if (FAILED(player_->Play(this, start, std::numeric_limits<std::int64_t>::max(), videoRect_)))
        return;
    // The cursor shows where playing begins at once, not only with the
    // player's first report.
    editor_->SetCursorTime(start);
    playTimer_->start();
    // The filmstrips are held while playing and released in OnStop and in the destructor.
    filmstrips_->Hold(true);
    emit CommandsChanged();
}

void CVideoView::OnPlay() {
    PlayFrom(editor_->CursorTime());
}

void CVideoView::OnPlayAll() {
    PlayFrom(0);
}

void CVideoView::OnStop() {
    playTimer_->stop();
    filmstrips_->Hold(false);
    player_->Stop();
    emit CommandsChanged();
}

void CVideoView::OnPause() {
    // The timer keeps polling during a pause, and since the state stays -1 the player is not let
    // go.
    player_->Pause();
}

void CVideoView::OnPlayTimer() {
    std::int64_t at = 0;
    player_->GetPosition(at);
    editor_->SetCursorTime(at);
    // Played to the end: the player is let go.
    if (player_->GetState() != -1)
        OnStop();
}

// ---------------------------------------------------------------- export

bool CVideoView::CanExport() {
    // The player must be stopped, so an export never takes the player from a running preview.
    return editor_->TimelineLength() > 0 && player_->GetState() == 0;
}

void CVideoView::OnExport() {
    if (!CanExport())
        return;
    CExportMovieModel model(player_);
    CExportMovieDlg dlg(model, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ExportTo(dlg.Path(), model.handler, model.profile, model.width, model.height, model.frameRate);
}

bool CVideoView::ExportTo(const QString& path, int handler, int profile, int width, int height,
                          int frameRate) {
    if (!CanExport())
        return false;
    const auto cannot = [&] {
        ShowMessage(this, FormatStr(173, QFileInfo(path).fileName()), MsgButtons::Ok,
                    MsgIcon::Error);
        return false;
    };
    if (FAILED(player_->SetupRender(doc_.GetTimeline()->BuildModel(), width, height, frameRate,
                                    44100, 2, 16, 0)))
        return cannot();
    if (FAILED(player_->StartExport(path, handler, profile)))
        return cannot();
    CProgressModel progress(std::static_pointer_cast<IExportProgress>(player_));
    // Any result other than IDOK, such as a cancel, returns false without a message.
    const int r = RunProgress(progress);
    if (r != IDOK)
        return false;
    if (!player_->ExportError().isEmpty()) {
        ShowMessage(this, FormatStr(173, QFileInfo(path).fileName()), MsgButtons::Ok,
                    MsgIcon::Error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reports

void CVideoView::DefaultRecord(int track) {
    const auto t = Track(track);
    if (!t)
        return;
    // The view refreshes only when the recording placed something.
    if (RecordIntoTrack(doc_, t, editor_->CursorTime()))
        Refresh();
}

void CVideoView::DefaultEffects(int track) {
    const auto t = Track(track);
    if (!t)
        return;
    // The checkpoint is taken before the dialog opens, so its changes can be undone; it is taken
    // even when the dialog is cancelled.
    doc_.TakeCheckpoint();
    CEffectsDlg dlg(std::make_shared<CTrackProperties>(t), this);
    dlg.exec();
}

void CVideoView::DefaultTransitions(int track, std::uint64_t clip) {
    const auto t = Track(track);
    std::shared_ptr<ITimelineClip> c;
    if (!t || FAILED(t->GetClip(clip, c)) || !c)
        return;
    doc_.TakeCheckpoint();
    CTransitionsDlg dlg(std::make_shared<CClipProperties>(c), this);
    dlg.exec();
}

// ---------------------------------------------------------------- layout

void CVideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The editor and the browser share the band from y 30 down to 280 pixels plus the strip above
    // the bottom. Each size is at least 10 so a tiny window still gives positive geometry.
    editor_->setGeometry(210, 30, std::max(w - 220, 10), std::max(h - 280 - kStripHeight, 10));
    // The ruler is narrower by the scroll-bar extent, leaving out the editor's vertical scroll
    // bar.
    ruler_->setGeometry(210, 10, std::max(w - 220 - scroll, 10), 20);
    browser_->setGeometry(10, 30, 200, std::max(h - 280 - kStripHeight, 10));
    rack_->setGeometry(10, h - kStripHeight - 240, std::max(w - 340, 10), 230);
    // The picture area spans w-320 to w-11 and 230 rows above the strip, which gives 310x230
    // pixels beside the rack. The player follows it on each resize.
    videoRect_ = QRect(QPoint(w - 320, h - kStripHeight - 240),
                       QPoint(w - 10 - 1, h - kStripHeight - 10 - 1));
    player_->SetVideoRect(videoRect_);
}

void CVideoView::paintEvent(QPaintEvent*) {
    // The pictures are loaded once for every view.
    static const QImage backdrop = resources::PictureResource(226);
    static const QImage stripRight = resources::PictureResource(227);
    static const QImage strip = resources::PictureResource(228);
    static const QImage stripLeft = resources::PictureResource(229);
    QPainter p(this);
    const int w = width();
    const int h = height();
    const QRect above(0, 0, w, std::max(h - kStripHeight, 0));
    const QRect bottom(0, h - kStripHeight, w, kStripHeight);
    // The backdrop and the strip are stretched to their areas. The strip's end pieces are drawn
    // unscaled over its two ends.
    p.drawImage(above, backdrop);
    p.drawImage(bottom, strip);
    p.drawImage(bottom.topLeft(), stripLeft);
    p.drawImage(QPoint(w - stripRight.width(), bottom.top()), stripRight);
    p.fillRect(videoRect_, Qt::black);
    p.setPen(kVideoFrame);
    // With a one-pixel pen this draws the frame just outside the black area.
    p.drawRect(videoRect_.adjusted(-1, -1, 0, 0));
}

void CVideoView::keyPressEvent(QKeyEvent* event) {
    // Space toggles only without modifiers, and it stops a paused preview as well.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (IsPlaying())
            OnStop();
        else
            OnPlay();
        event->accept();
        return;
    }
    // A key the editor leaves comes back here through its parent: it goes
    // to the editor only once.
    if (!relaying_ && !editor_->hasFocus()) {
        relaying_ = true;
        // A copy is sent so its acceptance can be read apart from this view's own event.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                       event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QCoreApplication::sendEvent(editor_, &copy);
        relaying_ = false;
        if (copy.isAccepted()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CVideoView::wheelEvent(QWheelEvent* event) {
    // A wheel event that the editor passes up to its parent arrives here during the relay and is
    // ignored, which ends the loop.
    if (relaying_) {
        event->ignore();
        return;
    }
    // Over the view, the wheel acts on the editor at the same height of the
    // window, kept within the editor's time area.
    const QPointF at = editor_->mapFrom(this, event->position());
    // A wheel over the browser, left of the editor, has a negative x and is moved to the editor's
    // left edge at the same height.
    const QPointF inside(std::clamp(at.x(), 0.0, std::max(0.0, editor_->width() - 1.0)),
                         std::clamp(at.y(), 0.0, std::max(0.0, editor_->height() - 1.0)));
    QWheelEvent copy(inside, editor_->mapToGlobal(inside), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                     event->source());
    relaying_ = true;
    QCoreApplication::sendEvent(editor_, &copy);
    relaying_ = false;
    event->setAccepted(copy.isAccepted());
}

void CVideoView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus is handed on so that keys reach the editor directly.
    editor_->setFocus(event->reason());
}

namespace {
// The first control within a pane that takes the keyboard, else the pane.
QWidget* FocusTarget(QWidget* pane) {
    // The TabFocus bit is set for both the TabFocus and the StrongFocus policies. Children are
    // searched in findChildren order, which goes through all descendants.
    if (pane->focusPolicy() & Qt::TabFocus)
        return pane;
    for (QWidget* w : pane->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(pane) && w->isEnabled())
            return w;
    return pane;
}
} // namespace

QList<QWidget*> CVideoView::Panes() const {
    // The order is the editor, any other visible child that takes focus, the ruler and then the
    // rack. Separate windows are left out.
    QList<QWidget*> panes{editor_};
    // A further pane of the view (the media browser) comes after the editor.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != editor_ && w != ruler_ && w != rack_ && !w->isWindow() &&
            w->isVisibleTo(this) && FocusTarget(w)->focusPolicy() != Qt::NoFocus)
            panes << w;
    }
    panes << ruler_ << rack_;
    return panes;
}

void CVideoView::FocusPane(bool next) {
    const QList<QWidget*> panes = Panes();
    const QWidget* focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < panes.size() && focus; ++i)
        if (panes[i] == focus || panes[i]->isAncestorOf(focus))
            current = i;
    const qsizetype n = panes.size();
    // With 4 panes, next from index 3 wraps to 0, and previous from 0 gives (0 + 3) % 4 = 3. With
    // no focused pane, next starts at the first pane and previous at the last.
    const qsizetype to = current < 0 ? (next ? 0 : n - 1) : (current + (next ? 1 : n - 1)) % n;
    FocusTarget(panes[to])->setFocus(Qt::OtherFocusReason);
}

} // namespace zevlo::cutbay
