/*
 * Builds the encoding half of a conversion onto a connected Sony handheld. Each device holds a
 * movie handler fixed to the PSP profile and a Wave handler, finds the handheld's folders on each
 * scan, and refuses tasks while none is found. BuildTarget adds the encoders and leaves the pins
 * and the encoder half with the task; FinishGraph takes that half back to complete the graph.
 */
#include "SonyPSPTarget.h"

#include "TranscodeTask.h"
#include "flickport/devices/Handheld.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFileInfo>

namespace zevlo {

namespace {
enum { CMD_DEVICE_ARRIVED = 102, CMD_DEVICE_REMOVED = 103 };
constexpr int kPspProfile = 0; // "Sony PSP", the first profile of the MPEG-4 handler
constexpr int kWaveAsIs = 0;   // "Wiedergabe auf dem Rechner": the source's rate
} // namespace

CSonyPSPTgtDev::CSonyPSPTgtDev() : CSonyPSPTgtDev(220, 340, DEVICEID_PSPTarget) {}

CSonyPSPTgtDev::CSonyPSPTgtDev(int nameId, int bitmap, const Guid& deviceId) {
    name = LoadStr(nameId);
    id = deviceId;
    bitmapId = bitmap;
    direction = 1;
    movieHandler_.SelectProfile(kPspProfile);
    audioHandler_.SelectProfile(kWaveAsIs);
    // The scan runs at once, so IsAvailable is right from construction on.
    Scan();
}

CSonyPSPGoTgtDev::CSonyPSPGoTgtDev() : CSonyPSPTgtDev(405, 406, DEVICEID_PSPGoTarget) {}

void CSonyPSPTgtDev::Scan() {
    const QString root = FindHandheldRoot();
    present_ = !root.isEmpty();
    if (present_) {
        videoFolder_ = HandheldVideoFolder(root);
        musicFolder_ = HandheldMusicFolder(root);
    }
}

// Any other command leaves the device's state as it was.
void CSonyPSPTgtDev::OnDeviceCommand(int command, int) {
    if (command == CMD_DEVICE_ARRIVED || command == CMD_DEVICE_REMOVED)
        Scan();
}

QString CSonyPSPTgtDev::TransferBlockedReason() const {
    return present_ ? QString() : FormatStr(resources::IDS_HANDHELD_MISSING, name);
}

HRESULT CSonyPSPTgtDev::BuildTarget(CSourceDevice*, CTranscodeTask* task) {
    if (!task)
        return E_POINTER;
    if (!present_) {
        task->SetFailureReason(FormatStr(resources::IDS_HANDHELD_MISSING, name));
        return E_FAIL;
    }
    const bool audio = task->IsAudioOnly();
    // The cast gives both branches of the conditional one common type.
    CTargetHandler& handler = audio ? static_cast<CTargetHandler&>(audioHandler_) : movieHandler_;
    const QString& folder = audio ? musicFolder_ : videoFolder_;
    // The handheld makes its own folders; a missing one is said as such
    // rather than as a file that cannot be made.
    if (!QFileInfo(folder).isDir()) {
        task->SetFailureReason(
            FormatStr(resources::IDS_HANDHELD_FOLDER_MISSING, QDir::toNativeSeparators(folder)));
        return E_FAIL;
    }
    auto graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    QString path;
    HRESULT hr = PrepareOutputFile(folder, task, handler.GetExtension(), path);
    if (FAILED(hr))
        return hr;
    // The task learns what the chosen format stores before the encoders exist; once the graph is
    // built it weighs this against the inputs that got connected.
    task->SetStoredInputs(handler.GetVideoEncoderCount() > 0, handler.GetAudioEncoderCount() > 0);
    PinPtr video, audioIn;
    std::unique_ptr<CEncoderHalf> half;
    // This fills the video and sound input pins and the encoder half; on failure the task is given
    // none of them.
    hr = handler.AddEncoders({path, graph, &video, &audioIn}, half);
    if (FAILED(hr))
        return hr;
    task->SetEncoderInputs(video, audioIn);
    task->SetEncoderHalf(std::move(half));
    return S_OK;
}

HRESULT CSonyPSPTgtDev::FinishGraph(CSourceDevice*, CTranscodeTask* task) {
    // Taking the half moves it out of the task, so a second call finds nothing and fails.
    auto half = task ? task->TakeEncoderHalf() : nullptr;
    if (!half)
        return E_FAIL;
    const HRESULT hr = half->CompleteGraph();
    if (FAILED(hr))
        return hr;
    return InsertTimeGrabber(task);
}

} // namespace zevlo
