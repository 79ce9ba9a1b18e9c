#include "cutbay/app/PreviewPlayer.h"

#include "platform/ObjectFactory.h"

#include <QWidget>

#include <limits>

namespace zevlo::cutbay {

namespace {
constexpr long kChildWindowStyle = 0x46000000;
}

CPreviewPlayer::~CPreviewPlayer() {
    Stop();
}

HRESULT CPreviewPlayer::SetupRender(const edit::TimelinePtr& timeline, int width, int height,
                                    int frameRate, int sampleRate, int channels, int, int) {
    if (!timeline || width <= 0 || height <= 0 || frameRate <= 0 || sampleRate <= 0 ||
        channels <= 0)
        return E_INVALIDARG;
    Stop();
    for (const auto& group : timeline->groups()) {
        if (group->kind() == edit::CGroup::Kind::Video) {
            group->video.width = width;
            group->video.height = height;
            group->video.frameRate = AVRational{frameRate, 1};
        } else {
            group->audio.sampleRate = sampleRate;
            group->audio.channels = channels;
        }
    }
    timeline_ = timeline;
    return S_OK;
}

HRESULT CPreviewPlayer::Play(QWidget* owner, std::int64_t start, std::int64_t stop,
                             const QRect& videoRect) {
    if (!timeline_)
        return E_UNEXPECTED;
    Stop();
    start_ = std::max<std::int64_t>(start, 0);
    lastPosition_ = start_;
    videoRect_ = videoRect;
    finished_ = false;
    auto engine = std::make_shared<edit::CRenderEngine>();
    HRESULT hr = S_OK;
    const std::int64_t end = stop == std::numeric_limits<std::int64_t>::max() ? -1 : stop;
    if (FAILED(hr = engine->SetTimelineObject(timeline_)) ||
        FAILED(hr = engine->SetRenderRange(start_, end)) || FAILED(hr = engine->ConnectFrontEnd()))
        return hr;
    std::shared_ptr<IGraphBuilder> graph;
    if (FAILED(hr = engine->GetFilterGraph(graph)) || !graph)
        return FAILED(hr) ? hr : E_FAIL;
    PinPtr first;
    bool any = false;
    for (int g = 0; g < static_cast<int>(timeline_->groups().size()); ++g) {
        PinPtr pin;
        if (FAILED(engine->GetGroupOutputPin(g, pin)) || !pin)
            continue;
        // A machine without sound still shows the pictures.
        if (SUCCEEDED(graph->Render(pin))) {
            any = true;
            if (!first)
                first = pin;
        }
    }
    if (!any)
        return E_FAIL;
    if (auto window = query<IVideoWindow>(graph)) {
        window->put_Owner(static_cast<void*>(owner));
        window->put_WindowStyle(kChildWindowStyle);
        window->SetWindowPosition(videoRect.x(), videoRect.y(), videoRect.width(),
                                  videoRect.height());
        window->put_Visible(true);
    }
    engine_ = engine;
    graph_ = graph;
    seeking_ = query<IMediaSeeking>(graph);
    auto control = query<IMediaControl>(graph);
    if (!control || FAILED(hr = control->Run())) {
        Stop();
        return control ? hr : E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CPreviewPlayer::Stop() {
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    seeking_.reset();
    graph_.reset();
    if (engine_)
        engine_->ScrapIt();
    engine_.reset();
    return S_OK;
}

HRESULT CPreviewPlayer::Pause() {
    auto control = query<IMediaControl>(graph_);
    if (!control)
        return E_UNEXPECTED;
    FilterState state = FilterState::Stopped;
    control->GetState(0, state);
    return state == FilterState::Paused ? control->Run() : control->Pause();
}

void CPreviewPlayer::PollEvents() {
    auto events = query<IMediaEvent>(graph_);
    if (!events)
        return;
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    while (events->GetEvent(code, p1, p2, 0) == S_OK) {
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT)
            finished_ = true;
    }
}

std::int32_t CPreviewPlayer::GetState() {
    if (!graph_)
        return 0;
    PollEvents();
    return finished_ ? 0 : -1;
}

HRESULT CPreviewPlayer::GetPosition(std::int64_t& time) {
    if (seeking_) {
        REFERENCE_TIME at = 0;
        if (SUCCEEDED(seeking_->GetCurrentPosition(at)))
            lastPosition_ = start_ + at;
    }
    time = lastPosition_;
    return S_OK;
}

HRESULT CPreviewPlayer::SetVideoRect(const QRect& rect) {
    videoRect_ = rect;
    if (auto window = query<IVideoWindow>(graph_))
        window->SetWindowPosition(rect.x(), rect.y(), rect.width(), rect.height());
    return S_OK;
}

} // namespace zevlo::cutbay
