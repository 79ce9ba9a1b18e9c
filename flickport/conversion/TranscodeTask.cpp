#include "TranscodeTask.h"

#include "StreamCheck.h"
#include "encoding/TargetHandler.h"
#include "flickport/devices/Device.h"
#include "flickport/devices/Reporter.h"
#include "platform/PartFile.h"
#include "platform/PowerService.h"
#include "platform/StringTable.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zevlo {

namespace {

enum {
    IDS_DETAILS = 11200,
    IDS_NO_SOUND_TO_STORE = 11201,
    IDS_NOTHING_TO_CONVERT = 11202,
    IDS_NO_PICTURE_CAME = 11203,
    IDS_NO_SOUND_CAME = 11204,
    IDS_OUTPUT_UNREADABLE = 11205,
    IDS_FRAME_TOO_LARGE = 11206,
    IDS_CANNOT_NAME_OUTPUT = 11208,
    IDS_STREAM_ERROR = 11209,
    IDS_INCOMPLETE = 11210,
    IDS_BUILD_FAILED = 11211,
};

// The largest pictures the encoders and the scaler take (H.264 goes to
// 8192 x 4320; FFmpeg's scaler and MPEG-4 Part 2 stop near 8192 too).
constexpr int kMaxFrameSide = 8192;
// A source that ends more than this before its declared length is reported.
constexpr double kShortfallSeconds = 1.0;

} // namespace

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
    // A file never completed is removed with the task (PartFile's own end).
    releaseGraph();
}

void CTranscodeTask::releaseGraph() {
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

void CTranscodeTask::SetPartFile(std::unique_ptr<PartFile> part,
                                 std::function<QString(int)> nameFor) {
    partFile_ = std::move(part);
    nameFor_ = std::move(nameFor);
}

QString CTranscodeTask::GetWorkingFile() const {
    return partFile_ && partFile_->isOpen() ? partFile_->path() : outputFile_;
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
    if (SUCCEEDED(hr)) {
        const QString refused = checkBuiltGraph();
        if (!refused.isEmpty()) {
            fail(refused);
            return false;
        }
    }
    if (SUCCEEDED(hr))
        hr = filter->SetSyncSource(nullptr); // as fast as the filters go
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr)) {
        fail(failureReason_.isEmpty() ? graphReason(IDS_BUILD_FAILED, hr) : failureReason_);
        return false;
    }
    setAwake(true);
    return true;
}

QString CTranscodeTask::checkBuiltGraph() {
    // Pictures too large for the encoders would only give an empty file.
    for (const auto& f : graph_->EnumFilters())
        for (const auto& p : f->pins()) {
            MediaType mt;
            if (p->direction() != PinDirection::Output || FAILED(p->connectionMediaType(mt)))
                continue;
            if (mt.isVideo() && (mt.video.width > kMaxFrameSide || mt.video.height > kMaxFrameSide))
                return FormatStr(IDS_FRAME_TOO_LARGE, mt.video.width, mt.video.height,
                                 kMaxFrameSide, kMaxFrameSide);
        }
    // What the file will hold: the inputs that got a source and that the
    // format stores. Nothing at all is no conversion.
    expectVideo_ = storesVideo_ && videoInput_ && videoInput_->connectedTo();
    expectAudio_ = storesAudio_ && audioInput_ && audioInput_->connectedTo();
    if (!expectVideo_ && !expectAudio_)
        return LoadStr(storesVideo_ ? IDS_NOTHING_TO_CONVERT : IDS_NO_SOUND_TO_STORE);
    return {};
}

void CTranscodeTask::finishOutput() {
    const QString working = GetWorkingFile();
    const FileStreams out = ProbeFileStreams(working, true);
    if (!out.readable || (!out.video && !out.audio)) {
        fail(LoadStr(!storesVideo_ ? IDS_NO_SOUND_CAME : IDS_OUTPUT_UNREADABLE));
        return;
    }
    if (expectVideo_ && !out.video) {
        fail(LoadStr(IDS_NO_PICTURE_CAME));
        return;
    }
    if (expectAudio_ && !out.audio) {
        fail(LoadStr(IDS_NO_SOUND_CAME));
        return;
    }
    // A source that ends early converts to a shorter file: keep it, but say
    // so. Only a length the source's header declares counts (a guess from
    // the bitrate may be far off).
    double missing = cutShort_; // as the source itself found
    if (QFileInfo(sourcePath_).isFile() && out.duration >= 0) {
        const FileStreams src = ProbeFileStreams(sourcePath_, false);
        if (src.headerShortfall >= 0) {
            missing = std::max(missing, src.headerShortfall); // the header tells
        } else if (src.readable && !src.durationGuessed) {
            double declared = src.duration;
            // Sound alone from a movie: only the sound's own length counts
            // (the pictures may run longer).
            if (!expectVideo_ && src.video)
                declared = src.audioDuration;
            if (declared > 0)
                missing = std::max(missing, declared - out.duration);
        }
    }
    if (partFile_ && partFile_->isOpen()) {
        QString finalPath;
        const HRESULT hr = partFile_->Commit(nameFor_, finalPath);
        if (FAILED(hr)) {
            fail(FormatStr(IDS_CANNOT_NAME_OUTPUT, FileErrorText(hr)));
            return;
        }
        outputFile_ = finalPath;
    }
    if (missing > kShortfallSeconds) {
        warning_ = FormatStr(IDS_INCOMPLETE, QString::number(missing, 'f', 1).replace('.', ','),
                             outputFile_);
        Reporter().ShowTransferError(warning_);
    }
}

QString CTranscodeTask::graphReason(int fallbackId, HRESULT hr) const {
    // The engine keeps the first failure's cause in the words of the library
    // that failed (FFmpeg's, or the system's); the code only without one.
    std::string text;
    if (auto events = query<IMediaEvent>(graph_); events && events->GetErrorText(text) == S_OK)
        return QString::fromStdString(text);
    return FormatStr(fallbackId, static_cast<std::uint32_t>(hr));
}

void CTranscodeTask::fail(const QString& reason) {
    if (!reason.isEmpty())
        failureReason_ = reason;
    // A failed conversion leaves nothing half-written behind.
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    if (partFile_)
        partFile_->Discard();
    else if (!outputFile_.isEmpty())
        QFile::remove(outputFile_);
    failed_ = true;
    setAwake(false);
    // The message names the file that failed and, below, why.
    QString text = LoadStr(219) + QLatin1Char('\n') + FormatStr(13003, sourcePath_);
    if (!failureReason_.isEmpty())
        text += QLatin1Char('\n') + FormatStr(IDS_DETAILS, failureReason_);
    Reporter().ShowTransferError(text);
}

void CTranscodeTask::Cancel() {
    auto control = query<IMediaControl>(graph_);
    if (!control)
        return;
    control->Stop();
    releaseGraph();
    setAwake(false);
    if (partFile_)
        partFile_->Discard(); // only what this task wrote
    else if (!outputFile_.isEmpty())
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
        // However it ended, nothing passes as done without the check.
        if (partFile_ && partFile_->isOpen())
            finishOutput();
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
            finishOutput();
            return false;
        }
        if (code == EC_SOURCE_CUT_SHORT) {
            cutShort_ = std::max(cutShort_, static_cast<double>(p1) / 1000.0);
            continue;
        }
        if (code == EC_ERRORABORT) {
            // A streaming error (a damaged or cut-off source, a full disk)
            // ends the task as a failure instead of leaving it running.
            fail(graphReason(IDS_STREAM_ERROR, static_cast<HRESULT>(p1)));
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
