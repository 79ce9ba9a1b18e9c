#pragma once
// The preview player: plays the document's timeline through the render
// engine into a picture renderer placed in a window's rectangle, with
// sound. Times are in 100-nanosecond units.

#include "cutbay/doc/ProgressDlg.h"
#include "editlib/RenderEngine.h"
#include "encoding/TargetHandler.h"
#include "mediagraph/Interfaces.h"
#include "platform/PartFile.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace zevlo::cutbay {

class CPreviewPlayer : public IExportProgress {
public:
    CPreviewPlayer();
    ~CPreviewPlayer() override;
    CPreviewPlayer(const CPreviewPlayer&) = delete;
    CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

    // The timeline (a model of the engine) and the formats it is played in;
    // mode -1 previews.
    HRESULT SetupRender(const edit::TimelinePtr& timeline, int width, int height, int frameRate,
                        int sampleRate, int channels, int bitsPerSample, int mode);
    // Plays from start to stop (the largest value: to the end) into the
    // owner's rectangle.
    HRESULT Play(QWidget* owner, std::int64_t start, std::int64_t stop, const QRect& videoRect);
    // Always returns; the graph is gone afterwards.
    HRESULT Stop();
    HRESULT Pause();
    // -1 while playing (or paused), 0 otherwise; a preview that played to
    // its end counts as stopped.
    std::int32_t GetState();
    // The timeline time shown.
    HRESULT GetPosition(std::int64_t& time);
    HRESULT SetVideoRect(const QRect& rect);

    // Export (after SetupRender with mode 0): the timeline into a file
    // through one of the target handlers (MP4, WMV, WAV, MP3, M4A) with one
    // of its profiles. Runs in the background; the progress is polled.
    HRESULT StartExport(const QString& path, int handler, int profile);
    HRESULT GetExportProgress(double& fraction, std::int16_t& done) override;
    HRESULT CancelExport() override;
    int GetHandlerCount() const { return static_cast<int>(handlers_.size()); }
    HRESULT GetHandlerInfo(int handler, QString& name, QString& extension, int& profileCount) const;
    HRESULT GetProfileName(int handler, int profile, QString& name) const;
    // Why the last export failed, empty when it did not.
    const QString& ExportError() const { return exportError_; }

private:
    struct ExportFile {
        PartFile part;
        QString target;
    };
    void PollEvents();
    void DropGraph();

    edit::TimelinePtr timeline_;
    std::shared_ptr<edit::CRenderEngine> engine_;
    std::shared_ptr<IGraphBuilder> graph_;
    std::shared_ptr<IMediaSeeking> seeking_;
    std::int64_t start_ = 0;
    std::int64_t lastPosition_ = 0;
    QRect videoRect_;
    bool finished_ = false;
    bool exporting_ = false;
    std::int64_t exportLength_ = 0;
    QString exportError_;
    std::unique_ptr<ExportFile> exportFile_;
    std::vector<std::unique_ptr<CTargetHandler>> handlers_;
};

} // namespace zevlo::cutbay
