#include "TranscodeTask.h"

#include "encoding/TargetHandler.h"
#include "flickport/devices/Device.h"
#include "flickport/devices/Reporter.h"
#include "platform/PowerService.h"
#include "platform/StringTable.h"

#include <QFile>

namespace zevlo {

CTranscodeTask::CTranscodeTask(CSourceDevice* source, CTargetDevice* target, QString titleName,
                               QString sourcePath, bool audioOnly,
                               std::shared_ptr<IGraphBuilder> graph)
    : graph_(std::move(graph)), titleName_(std::move(titleName)),
      sourcePath_(std::move(sourcePath)), audioOnly_(audioOnly), source_(source), target_(target) {
    if (!graph_)
        CoCreateInstance(CLSID_FilterGraph, graph_);
}

CTranscodeTask::~CTranscodeTask() {
    setAwake(false);
    // Pins and interfaces before the graph that owns their filters.
    encoderHalf_.reset();
    timeGrabber_.reset();
    seeking_.reset();
    videoInput_.reset();
    audioInput_.reset();
    graph_.reset();
}

void CTranscodeTask::setAwake(bool on) {
    if (on == awake_)
        return;
    awake_ = on;
    PowerService()->KeepAwake(on, GetDescription());
}

void CTranscodeTask::SetEncoderInputs(PinPtr video, PinPtr audio) {
    videoInput_ = std::move(video);
    audioInput_ = std::move(audio);
}

void CTranscodeTask::SetEncoderHalf(std::unique_ptr<CEncoderHalf> half) {
    encoderHalf_ = std::move(half);
}

std::unique_ptr<CEncoderHalf> CTranscodeTask::TakeEncoderHalf() {
    return std::move(encoderHalf_);
}

HRESULT CTranscodeTask::GetAudioInput(PinPtr& pin) const {
    pin = audioInput_;
    return pin ? S_OK : E_FAIL;
}

void CTranscodeTask::SetSeeking(std::shared_ptr<IMediaSeeking> seeking) {
    seeking_ = std::move(seeking);
}

bool CTranscodeTask::Start() {
    HRESULT hr = graph_ && source_ && target_ ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = target_->BuildTarget(source_, this);
    if (SUCCEEDED(hr))
        hr = audioOnly_ ? source_->BuildAudioSource(target_, this)
                        : source_->BuildVideoSource(target_, this);
    if (SUCCEEDED(hr))
        hr = target_->FinishGraph(source_, this);
    if (SUCCEEDED(hr))
        hr = source_->FinishGraph(target_, this);
    auto filter = query<IMediaFilter>(graph_);
    auto control = query<IMediaControl>(graph_);
    if (SUCCEEDED(hr) && (!filter || !control))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = filter->SetSyncSource(nullptr); // as fast as the filters go
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr)) {
        fail();
        return false;
    }
    setAwake(true);
    return true;
}

void CTranscodeTask::fail() {
    // A failed conversion leaves nothing half-written behind.
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    if (!outputFile_.isEmpty())
        QFile::remove(outputFile_);
    failed_ = true;
    setAwake(false);
    Reporter().ShowTransferError(LoadStr(219));
}

void CTranscodeTask::Cancel() {
    auto control = query<IMediaControl>(graph_);
    if (!control)
        return;
    control->Stop();
    encoderHalf_.reset();
    timeGrabber_.reset();
    seeking_.reset();
    videoInput_.reset();
    audioInput_.reset();
    graph_.reset();
    setAwake(false);
    if (!outputFile_.isEmpty())
        QFile::remove(outputFile_);
}

bool CTranscodeTask::IsRunning() {
    auto control = query<IMediaControl>(graph_);
    if (!control || failed_)
        return false;
    FilterState state = FilterState::Stopped;
    control->GetState(10, state);
    if (state == FilterState::Stopped) {
        setAwake(false);
        return false;
    }
    auto events = query<IMediaEvent>(graph_);
    if (!events)
        return true;
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    while (SUCCEEDED(events->GetEvent(code, p1, p2, 0))) {
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE) {
            control->StopWhenReady();
            setAwake(false);
            return false;
        }
        if (code == EC_ERRORABORT) {
            // A streaming error (a damaged or cut-off source, a full disk)
            // ends the task as a failure instead of leaving it running.
            fail();
            return false;
        }
    }
    return true;
}

float CTranscodeTask::GetProgress() {
    std::shared_ptr<IMediaSeeking> seeking = seeking_ ? seeking_ : query<IMediaSeeking>(graph_);
    if (!seeking)
        return 0.0f;
    if (duration_ == -1 && FAILED(seeking->GetDuration(duration_))) {
        duration_ = -1;
        return 0.0f;
    }
    std::uint32_t caps = 0;
    seeking->GetCapabilities(caps);
    REFERENCE_TIME current = 0;
    if (timeGrabber_) {
        timeGrabber_->GetCurrentTime(current);
    } else {
        if (!(caps & AM_SEEKING_CanGetCurrentPos))
            return 0.0f;
        seeking->GetCurrentPosition(current);
        REFERENCE_TIME stop = 0;
        if ((caps & AM_SEEKING_CanGetStopPos) && SUCCEEDED(seeking->GetStopPosition(stop)) &&
            current >= stop) {
            if (auto control = query<IMediaControl>(graph_))
                control->StopWhenReady();
        }
    }
    const double divisor = duration_ > 0 ? static_cast<double>(duration_) : 1.0;
    return static_cast<float>(static_cast<double>(current) / divisor);
}

QString CTranscodeTask::GetDescription() {
    return FormatStr(294, titleName_);
}

} // namespace zevlo
