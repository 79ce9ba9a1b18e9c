#pragma once
// Cutbay's single view: the multitrack editor, the time ruler and the mixer
// rack filled from the document and kept in step with it, and the editing
// commands (import, cut, copy, paste, split, delete, cursor and zoom). Every
// change the view makes to the document is preceded by a checkpoint, so it
// can be undone.

#include "cutbay/app/BrowserWnd.h"
#include "cutbay/app/ClipFilmstrips.h"
#include "cutbay/app/ClipPeaks.h"
#include "cutbay/app/PreviewPlayer.h"
#include "cutbay/controls/MultitrackCtrl.h"
#include "cutbay/controls/RackCtrl.h"
#include "cutbay/controls/TimelineCtrl.h"
#include "cutbay/doc/VideoDoc.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace zevlo::cutbay {

class CVideoView : public QWidget {
    Q_OBJECT
public:
    explicit CVideoView(CVideoDoc& doc, QWidget* parent = nullptr);
    ~CVideoView() override;

    CVideoDoc& Document() { return doc_; }
    CMultitrackCtrl* Editor() const { return editor_; }
    CTimelineCtrl* Ruler() const { return ruler_; }
    CRackCtrl* Rack() const { return rack_; }
    CBrowserWnd* Browser() const { return browser_; }
    CClipFilmstrips* Filmstrips() const { return filmstrips_; }
    QRect VideoRect() const { return videoRect_; }

    // The editor's model rebuilt from the document (the selection is kept
    // where its clips remain).
    void Refresh();

    // Commands.
    void OnImport();
    // Imports a file at the cursor into the current track: movies into a
    // video track, sound into an audio track. True when a clip was added.
    bool ImportFile(const QString& path);
    void OnEditCut() { CutOrCopy(true); }
    void OnEditCopy() { CutOrCopy(false); }
    void OnEditPaste();
    void OnEditDelete();
    void OnSplit();
    void OnUndo();
    void OnRedo();
    void OnToStart();
    void OnToEnd();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomAll();

    // The preview: from the cursor, from the start, stop, pause (again:
    // on). Space in the view starts and stops.
    void OnPlay();
    void OnPlayAll();
    void OnStop();
    void OnPause();
    bool IsPlaying();
    CPreviewPlayer& Player() { return *player_; }
    const std::shared_ptr<CPreviewPlayer>& PlayerPointer() const { return player_; }

    // Export: the dialog, then the file under the progress dialog. Only
    // with something on the timeline and no preview running.
    void OnExport();
    bool CanExport();
    // True when the file was written; a start failure shows a message.
    bool ExportTo(const QString& path, int handler, int profile, int width, int height,
                  int frameRate);

    // F6 and Shift+F6: the keyboard focus to the next or previous pane
    // (editor, media browser when there is one, time ruler, mixer rack),
    // round and round.
    void FocusPane(bool next);
    // The panes in the order F6 visits them.
    QList<QWidget*> Panes() const;

    bool CanCutOrCopy() const;
    bool CanPaste() const { return !clipboard_.empty(); }
    bool CanSplit() const;
    std::size_t ClipboardSize() const { return clipboard_.size(); }

    // The file chooser of the import command (a dialog unless replaced):
    // the filter in the "Name (*.a)|*.a|" form, the chosen path or nothing.
    using FileChooser = std::function<QString(const QString& filter)>;
    void SetImportChooser(FileChooser chooser) { chooseImport_ = std::move(chooser); }

    // Runs the record flow, the effects dialog and the transitions dialog
    // for the editor's reports (replaceable for tests).
    using TrackAction = std::function<void(int track)>;
    using ClipAction = std::function<void(int track, std::uint64_t clip)>;
    void SetRecordAction(TrackAction a) { record_ = std::move(a); }
    void SetEffectsAction(TrackAction a) { effects_ = std::move(a); }
    void SetTransitionsAction(ClipAction a) { transitions_ = std::move(a); }

signals:
    // The document or the editor's selection, cursor or clipboard changed:
    // the commands' states may be different.
    void CommandsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Keys and the wheel over the view's own surface or a pane that does not
    // use them go on to the editor (Ctrl+wheel zooms it from anywhere).
    void wheelEvent(QWheelEvent* event) override;
    // The view itself takes no keys: focus it gets (the window activated,
    // a click on the background) goes on to the editor.
    void focusInEvent(QFocusEvent* event) override;

private:
    struct ClipEntry {
        std::shared_ptr<edit::ITimelineClip> clip; // a clone of the cut or copied clip
        std::int64_t mediaStart = 0;
        std::int64_t mediaStop = 0;
        std::int64_t start = 0;
        std::int64_t stop = 0;
        int track = 0;
    };
    class Listener;

    std::shared_ptr<edit::ITimelineTrack> Track(int index) const;
    void CutOrCopy(bool cut);
    void OnEditorNotify(int code, int track, qint64 clip);
    void OnClipEdited(qint64 handle);
    void OnTrackLevelChanged(int track, float level);
    void ScheduleRefresh();
    void PlayFrom(std::int64_t start);
    void OnPlayTimer();
    void DefaultRecord(int track);
    void DefaultEffects(int track);
    void DefaultTransitions(int track, std::uint64_t clip);

    CVideoDoc& doc_;
    CMultitrackCtrl* editor_ = nullptr;
    CTimelineCtrl* ruler_ = nullptr;
    CRackCtrl* rack_ = nullptr;
    CBrowserWnd* browser_ = nullptr;
    QRect videoRect_;
    std::shared_ptr<CPreviewPlayer> player_;
    QTimer* playTimer_ = nullptr;
    std::shared_ptr<Listener> listener_;
    std::vector<ClipEntry> clipboard_;
    CClipPeaks peaks_;                      // the wave forms on sound clips
    CClipFilmstrips* filmstrips_ = nullptr; // the pictures on video clips
    std::int64_t originTime_ = 0;
    int originTrack_ = 0;
    bool refreshing_ = false;
    bool relaying_ = false;
    bool refreshPending_ = false;
    FileChooser chooseImport_;
    TrackAction record_;
    TrackAction effects_;
    ClipAction transitions_;
};

// A file-dialog filter in the "Name (*.a;*.b)|*.a;*.b|" form as Qt's
// "Name (*.a *.b);;..." form.
QString QtFileFilter(const QString& filter);

} // namespace zevlo::cutbay
