/*
 * Plays the edit timeline in a preview window, and exports it to a file through one of five target
 * handlers. The handlers' order here is the handler index used by GetHandlerInfo, GetProfileName
 * and StartExport. SetupRender must come first: it writes size, rate and sound format into the
 * timeline's groups and keeps the timeline that Play and StartExport need. Play and StartExport
 * each call Stop, then build a render engine and its filter graph, held in engine_, graph_ and
 * seeking_. An export is driven by polling GetExportProgress, which finishes it by moving the part
 * file over the target; Stop and CancelExport drop it.
 */
#include "cutbay/app/PreviewPlayer.h"

#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "platform/ObjectFactory.h"
#include "platform/PartFile.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

#include <limits>

namespace zevlo::cutbay {

namespace {
constexpr long kChildWindowStyle = 0x46000000;
}

CPreviewPlayer::CPreviewPlayer() {
    handlers_.push_back(std::make_unique<CMPEG4TargetHandler>());
    handlers_.push_back(std::make_unique<CWMVTargetHandler>());
    handlers_.push_back(std::make_unique<CWaveTargetHandler>());
    handlers_.push_back(std::make_unique<CLAMETargetHandler>());
    handlers_.push_back(std::make_unique<CM4ATargetHandler>());
}

CPreviewPlayer::~CPreviewPlayer() {
    // Destroying the player ends a preview or cancels a running export.
    Stop();
}

HRESULT CPreviewPlayer::SetupRender(const edit::TimelinePtr& timeline, int width, int height,
                                    int frameRate, int sampleRate, int channels, int, int) {
    // A missing timeline or any non-positive value is refused before anything changes.
    if (!timeline || width <= 0 || height <= 0 || frameRate <= 0 || sampleRate <= 0 ||
        channels <= 0)
        return E_INVALIDARG;
    // Any running preview or export ends before the groups change.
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
    // A negative start plays from 0. start_ is also the offset that GetPosition adds to the
    // graph's position.
    start_ = std::max<std::int64_t>(start, 0);
    lastPosition_ = start_;
    videoRect_ = videoRect;
    finished_ = false;
    auto engine = std::make_shared<edit::CRenderEngine>();
    HRESULT hr = S_OK;
    // The largest int64 stop means "play to the end" and is passed to the engine as -1.
    const std::int64_t end = stop == std::numeric_limits<std::int64_t>::max() ? -1 : stop;
    if (FAILED(hr = engine->SetTimelineObject(timeline_)) ||
        FAILED(hr = engine->SetRenderRange(start_, end)) || FAILED(hr = engine->ConnectFrontEnd()))
        return hr;
    std::shared_ptr<IGraphBuilder> graph;
    if (FAILED(hr = engine->GetFilterGraph(graph)) || !graph)
        return FAILED(hr) ? hr : E_FAIL;
    PinPtr first;
    bool any = false;
    // Each group's output is rendered on its own. A group without a pin, or whose render fails, is
    // skipped; Play fails only when none renders.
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
    // Only a graph that offers a video window is placed into owner at videoRect.
    if (auto window = query<IVideoWindow>(graph)) {
        window->put_Owner(static_cast<void*>(owner));
        window->put_WindowStyle(kChildWindowStyle);
        window->SetWindowPosition(videoRect.x(), videoRect.y(), videoRect.width(),
                                  videoRect.height());
        window->put_Visible(true);
    }
    // The graph is kept before Run, so Stop can take it down when Run fails.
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
    // While an export runs, Stop cancels it, and its part file goes with it.
    if (exporting_)
        return CancelExport();
    DropGraph();
    return S_OK;
}

void CPreviewPlayer::DropGraph() {
    // Stops the graph, then releases seeking, graph and engine. ScrapIt runs on the engine before
    // this reference to it is dropped.
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    seeking_.reset();
    graph_.reset();
    if (engine_)
        engine_->ScrapIt();
    engine_.reset();
}

HRESULT CPreviewPlayer::Pause() {
    auto control = query<IMediaControl>(graph_);
    if (!control)
        return E_UNEXPECTED;
    FilterState state = FilterState::Stopped;
    control->GetState(0, state);
    // This toggles: a paused graph runs again, and any other state pauses. GetState is asked with
    // a 0 ms wait.
    return state == FilterState::Paused ? control->Run() : control->Pause();
}

void CPreviewPlayer::PollEvents() {
    auto events = query<IMediaEvent>(graph_);
    if (!events)
        return;
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    // Reads with a 0 ms wait until the queue is empty, freeing each event's parameters. Completion
    // or either abort marks the preview finished.
    while (events->GetEvent(code, p1, p2, 0) == S_OK) {
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT)
            finished_ = true;
    }
}

std::int32_t CPreviewPlayer::GetState() {
    if (!graph_)
        return 0;
    // An export reads its own events (GetExportProgress).
    if (exporting_)
        return -1;
    PollEvents();
    // 0 means no graph or a finished preview; -1 means still playing.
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
    // The rectangle is stored even when there is no graph or video window.
    videoRect_ = rect;
    if (auto window = query<IVideoWindow>(graph_))
        window->SetWindowPosition(rect.x(), rect.y(), rect.width(), rect.height());
    return S_OK;
}

// ---------------------------------------------------------------- export

HRESULT CPreviewPlayer::GetHandlerInfo(int handler, QString& name, QString& extension,
                                       int& profileCount) const {
    // Outside 0 to the handler count, the output arguments are left untouched.
    if (handler < 0 || handler >= GetHandlerCount())
        return E_INVALIDARG;
    const auto& h = *handlers_[static_cast<std::size_t>(handler)];
    name = h.GetDescription();
    extension = h.GetExtension();
    profileCount = h.profileCount();
    return S_OK;
}

HRESULT CPreviewPlayer::GetProfileName(int handler, int profile, QString& name) const {
    if (handler < 0 || handler >= GetHandlerCount())
        return E_INVALIDARG;
    const QStringList names = handlers_[static_cast<std::size_t>(handler)]->profileNames();
    if (profile < 0 || profile >= names.size())
        return E_INVALIDARG;
    name = names[profile];
    return S_OK;
}

HRESULT CPreviewPlayer::StartExport(const QString& path, int handler, int profile) {
    if (!timeline_ || handler < 0 || handler >= GetHandlerCount())
        return E_INVALIDARG;
    Stop();
    exportError_.clear();
    auto& h = *handlers_[static_cast<std::size_t>(handler)];
    // The profile is checked after Stop, so a bad profile still ends a running preview.
    if (profile < 0 || profile >= h.profileCount())
        return E_INVALIDARG;
    h.SelectProfile(profile);
    // The picture size and rate chosen for the export win over the
    // profile's own, so that the file has what the user asked for.
    if (h.GetVideoEncoderCount() > 0) {
        for (const auto& group : timeline_->groups()) {
            if (group->kind() != edit::CGroup::Kind::Video)
                continue;
            auto& video = h.videoSettings();
            video.width = group->video.width;
            video.height = group->video.height;
            const AVRational rate = group->video.frameRate;
            // The rate is stored in hundredths, rounded: 25/1 gives 2500, and 30000/1001 gives
            // (3000000 + 500) / 1001 = 2997. With several video groups, the last group's values
            // stay.
            if (rate.num > 0 && rate.den > 0)
                video.frameRate = static_cast<std::int32_t>(
                    (static_cast<std::int64_t>(rate.num) * 100 + rate.den / 2) / rate.den);
        }
    }

    exportLength_ = 0;
    // The export runs as long as the longest group. An empty timeline gives 0 and is refused.
    for (const auto& group : timeline_->groups())
        exportLength_ = std::max<std::int64_t>(exportLength_, group->Duration());
    if (exportLength_ <= 0)
        return E_INVALIDARG;

    // The file is written under a temporary name beside the target and
    // moved over it once complete.
    auto file = std::make_unique<ExportFile>();
    file->target = QFileInfo(path).absoluteFilePath();
    HRESULT hr = file->part.Create(QFileInfo(file->target).absolutePath(),
                                   QFileInfo(file->target).fileName());
    if (FAILED(hr))
        return hr;

    auto engine = std::make_shared<edit::CRenderEngine>();
    if (FAILED(hr = engine->SetTimelineObject(timeline_)) ||
        FAILED(hr = engine->SetRenderRange(0, exportLength_)) ||
        FAILED(hr = engine->ConnectFrontEnd()))
        return hr;
    std::shared_ptr<IGraphBuilder> graph;
    if (FAILED(hr = engine->GetFilterGraph(graph)) || !graph)
        return FAILED(hr) ? hr : E_FAIL;
    PinPtr vin, ain;
    std::unique_ptr<CEncoderHalf> half;
    // The handler adds encoders that write to the part file and returns their video and sound
    // inputs in vin and ain.
    if (FAILED(hr = h.AddEncoders({file->part.path(), graph, &vin, &ain}, half)) || !half)
        return FAILED(hr) ? hr : E_FAIL;
    bool any = false;
    for (int g = 0; g < static_cast<int>(timeline_->groups().size()); ++g) {
        const bool video =
            timeline_->groups()[static_cast<std::size_t>(g)]->kind() == edit::CGroup::Kind::Video;
        PinPtr& in = video ? vin : ain;
        PinPtr pin;
        // A group whose kind has no encoder input is skipped, while a failed connection ends the
        // start with its error.
        if (!in || FAILED(engine->GetGroupOutputPin(g, pin)) || !pin)
            continue;
        if (FAILED(hr = graph->Connect(pin, in)))
            return hr;
        any = true;
        // Stop has cleared seeking_, so the first connected group's output pin supplies the
        // position that progress is read from.
        if (!seeking_)
            seeking_ = query<IMediaSeeking>(pin);
    }
    if (!any)
        return E_FAIL;
    if (FAILED(hr = half->CompleteGraph()))
        return hr;
    auto control = query<IMediaControl>(graph);
    if (!control)
        return E_NOINTERFACE;
    // These are kept before Run, so DropGraph can stop them if Run fails. The part file and
    // exporting_ are set only after Run has succeeded.
    engine_ = engine;
    graph_ = graph;
    start_ = 0;
    finished_ = false;
    if (FAILED(hr = control->Run())) {
        DropGraph();
        return hr;
    }
    exportFile_ = std::move(file);
    exporting_ = true;
    return S_OK;
}

HRESULT CPreviewPlayer::GetExportProgress(double& fraction, std::int16_t& done) {
    fraction = 0;
    done = 0;
    // With no export running, done is 1 and fraction stays 0.
    if (!exporting_) {
        done = 1;
        return S_OK;
    }
    auto events = query<IMediaEvent>(graph_);
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    bool complete = false, failed = false;
    // All queued events are drained without waiting; completion and aborts are noted and acted on
    // after the position is read.
    while (events && events->GetEvent(code, p1, p2, 0) == S_OK) {
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE)
            complete = true;
        else if (code == EC_ERRORABORT || code == EC_USERABORT)
            failed = true;
    }
    REFERENCE_TIME at = 0;
    // For example, position 30 s of a 60 s export gives 0.5. Values outside 0 to 1 are clamped.
    if (seeking_ && SUCCEEDED(seeking_->GetCurrentPosition(at)) && exportLength_ > 0)
        fraction =
            std::clamp(static_cast<double>(at) / static_cast<double>(exportLength_), 0.0, 1.0);
    if (!complete && !failed)
        return S_OK;
    // A failed export still returns S_OK with done set to 1, and its reason is kept in
    // exportError_.
    if (failed && events) {
        std::string why;
        events->GetErrorText(why);
        exportError_ = QString::fromStdString(why);
    }
    DropGraph();
    exporting_ = false;
    done = 1;
    // The part file is taken out of the player here, so it is released on return whichever way the
    // export ended.
    auto file = std::move(exportFile_);
    if (complete && file) {
        // The finished file replaces the target in one step.
        if (std::rename(QFile::encodeName(file->part.path()).constData(),
                        QFile::encodeName(file->target).constData()) != 0) {
            // A failed rename sets exportError_ to "rename" and returns E_FAIL, with done already
            // 1.
            exportError_ = QStringLiteral("rename");
            return E_FAIL;
        }
        fraction = 1.0;
    }
    return S_OK;
}

HRESULT CPreviewPlayer::CancelExport() {
    // S_FALSE reports that no export was running, and Stop passes it on.
    if (!exporting_)
        return S_FALSE;
    exporting_ = false;
    DropGraph();
    exportFile_.reset(); // the part file goes
    return S_OK;
}

} // namespace zevlo::cutbay
