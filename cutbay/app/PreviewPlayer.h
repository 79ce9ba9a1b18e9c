#pragma once
// The preview player: plays the document's timeline through the render
// engine into a picture renderer placed in a window's rectangle, with
// sound. Times are in 100-nanosecond units.

#include "editlib/RenderEngine.h"
#include "mediagraph/Interfaces.h"

#include <QRect>

#include <cstdint>
#include <memory>

class QWidget;

namespace zevlo::cutbay {

class CPreviewPlayer {
public:
    CPreviewPlayer() = default;
    ~CPreviewPlayer();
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

private:
    void PollEvents();

    edit::TimelinePtr timeline_;
    std::shared_ptr<edit::CRenderEngine> engine_;
    std::shared_ptr<IGraphBuilder> graph_;
    std::shared_ptr<IMediaSeeking> seeking_;
    std::int64_t start_ = 0;
    std::int64_t lastPosition_ = 0;
    QRect videoRect_;
    bool finished_ = false;
};

} // namespace zevlo::cutbay
