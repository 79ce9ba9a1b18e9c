/*
 * Runs the computer target: five target handlers, one of them current, and an output folder. The
 * constructor sets defaults, then LoadChoices lays over them what is stored under the current
 * user's Devices key. SaveChoices writes the folder, the format, and only the current handler's
 * profile and settings text. For a transfer, BuildTarget prepares the output file and has the
 * current handler add its encoders to the task's graph, leaving the pins and encoder half on the
 * task. FinishGraph must follow it, completing the graph from that stored half before adding the
 * time grabber.
 */
#include "ComputerTarget.h"

#include "TranscodeTask.h"
#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"

#include <QFileInfo>

#include <algorithm>

namespace zevlo {

namespace {

// The choices are values of their own beside the devices' show/hide values.
const QString kDevicesKey = QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Devices");
const QString kFolderValue = QStringLiteral("ComputerTarget.Folder");
const QString kFormatValue = QStringLiteral("ComputerTarget.Format");
// Profile and settings are kept per handler, keyed by its extension, so each format remembers its
// own.
QString profileValue(const CTargetHandler& h) {
    return QStringLiteral("ComputerTarget.%1.Profile").arg(h.GetExtension());
}
QString settingsValue(const CTargetHandler& h) {
    return QStringLiteral("ComputerTarget.%1.Settings").arg(h.GetExtension());
}

// "video-encoder scale width height rate bitrate audio-encoder rate bitrate channels"
QString settingsText(const CTargetHandler& h) {
    // Fields are separated by single spaces in the order applySettingsText reads them back:
    // indices 0 and 6 are the encoder GUIDs, and the rest are integers.
    const VideoSettings& v = h.videoSettings();
    const AudioSettings& a = h.audioSettings();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(QString::fromStdString(v.encoderClsid.toString()))
        .arg(v.scaleMode)
        .arg(v.width)
        .arg(v.height)
        .arg(v.frameRate)
        .arg(v.bitrate)
        .arg(QString::fromStdString(a.encoderClsid.toString()))
        .arg(a.sampleRate)
        .arg(a.bitrate)
        .arg(a.channels);
}

bool knownEncoder(const CTargetHandler& h, bool video, const Guid& clsid, const Guid& profiles) {
    // The profile's own encoder is accepted even when the handler does not list it.
    if (clsid == profiles)
        return true;
    const int count = video ? h.GetVideoEncoderCount() : h.GetAudioEncoderCount();
    for (int i = 0; i < count; ++i) {
        QString name;
        Guid c;
        if (video)
            h.GetVideoEncoder(i, name, c);
        else
            h.GetAudioEncoder(i, name, c);
        if (c == clsid)
            return true;
    }
    return false;
}

// Stored settings over the selected profile's; anything unreadable or out
// of the handler's range leaves the profile's settings alone.
void applySettingsText(CTargetHandler& h, const QString& text) {
    const QStringList f = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() != 10)
        return;
    std::int32_t n[10] = {};
    // Every integer field must parse or nothing is applied; n stays indexed by field, so n[5] is
    // the video bitrate written sixth.
    for (int i : {1, 2, 3, 4, 5, 7, 8, 9}) {
        bool ok = false;
        n[i] = f[i].toInt(&ok);
        if (!ok)
            return;
    }
    const auto videoEncoder = Guid::parse(f[0].toStdString());
    const auto audioEncoder = Guid::parse(f[6].toStdString());
    if (!videoEncoder || !audioEncoder)
        return;
    // Values are checked against the current profile, which LoadChoices selects just before; a
    // value equal to the profile's own passes even when the handler's lists leave it out.
    const VideoSettings& profileVideo = h.profile(h.currentProfile()).video();
    const AudioSettings& profileAudio = h.profile(h.currentProfile()).audio();
    if (!knownEncoder(h, true, *videoEncoder, profileVideo.encoderClsid) ||
        !knownEncoder(h, false, *audioEncoder, profileAudio.encoderClsid))
        return;
    int lowest = 0, highest = 0;
    h.GetVideoBitrateRange(lowest, highest);
    std::vector<std::int32_t> frameRates, sampleRates, audioBitrates;
    h.GetFrameRates(frameRates);
    h.GetSampleRates(sampleRates);
    h.GetAudioBitrates(audioBitrates);
    auto offered = [](const std::vector<std::int32_t>& list, std::int32_t v, std::int32_t own) {
        return v == own || std::find(list.begin(), list.end(), v) != list.end();
    };
    // Scale mode must be 0 to 2 and each dimension 0 to 8192, and a nonzero mode needs both
    // dimensions: mode 1 with width 0 fails, while 0 0 0 passes.
    const bool sizeOk = n[1] >= 0 && n[1] <= 2 && n[2] >= 0 && n[2] <= 8192 && n[3] >= 0 &&
                        n[3] <= 8192 && (n[1] == 0 || (n[2] > 0 && n[3] > 0));
    const bool bitrateOk = n[5] == profileVideo.bitrate || (n[5] >= lowest && n[5] <= highest);
    // Channels must lie in 0..8; every check runs before either settings struct is assigned, so
    // video and audio are never applied one without the other.
    if (!sizeOk || !bitrateOk || !offered(frameRates, n[4], profileVideo.frameRate) ||
        !offered(sampleRates, n[7], profileAudio.sampleRate) ||
        !offered(audioBitrates, n[8], profileAudio.bitrate) || n[9] < 0 || n[9] > 8)
        return;
    h.videoSettings() = {*videoEncoder, n[1], n[2], n[3], n[4], n[5]};
    h.audioSettings() = {*audioEncoder, n[7], n[8], n[9]};
}

} // namespace

CComputerTgtDev::CComputerTgtDev() {
    name = LoadStr(197);
    id = DEVICEID_Computer;
    bitmapId = 312;
    direction = 1;
    handlers_.push_back(std::make_unique<CMPEG4TargetHandler>());
    handlers_.push_back(std::make_unique<CWMVTargetHandler>());
    handlers_.push_back(std::make_unique<CWaveTargetHandler>());
    handlers_.push_back(std::make_unique<CM4ATargetHandler>());
    handlers_.push_back(std::make_unique<CLAMETargetHandler>());
    current_ = handlers_.front().get();
    // The videos folder is the default; a stored folder replaces it only while it still is a
    // directory.
    outputFolder_ = SpecialFolderPath(SpecialFolder::Videos);
    LoadChoices();
}

void CComputerTgtDev::LoadChoices() {
    const RegKey key(Hive::CurrentUser, kDevicesKey);
    const QString folder = key.readString(kFolderValue);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        outputFolder_ = folder;
    if (CTargetHandler* h = handlerForExtension(key.readString(kFormatValue)))
        current_ = h;
    for (const auto& h : handlers_) {
        // A missing value reads as 0, the first profile.
        const auto profile = key.readDword(profileValue(*h), 0);
        // This also skips every handler with no profiles, since the unsigned stored value is never
        // below 0.
        if (profile >= static_cast<std::uint32_t>(h->profileCount()))
            continue; // a profile this version does not have
        h->SelectProfile(static_cast<int>(profile));
        // Stored settings are applied only over a profile this loop selected; a handler skipped
        // above keeps its defaults.
        applySettingsText(*h, key.readString(settingsValue(*h)));
    }
}

void CComputerTgtDev::SaveChoices() const {
    RegKey key(Hive::CurrentUser, kDevicesKey);
    // "Computer" is no folder: the last real one stays stored.
    if (!outputFolder_.isEmpty())
        key.writeString(kFolderValue, outputFolder_);
    // Without a current handler only the folder is stored.
    if (!current_)
        return;
    key.writeString(kFormatValue, current_->GetExtension());
    // Other handlers' stored profiles and settings stay as they were last written.
    key.writeDword(profileValue(*current_), static_cast<std::uint32_t>(current_->currentProfile()));
    key.writeString(settingsValue(*current_), settingsText(*current_));
}

CComputerTgtDev::~CComputerTgtDev() = default;

void CComputerTgtDev::setCurrentHandler(int index) {
    // An index out of range leaves the current handler unchanged.
    if (index >= 0 && index < static_cast<int>(handlers_.size()))
        current_ = handlers_[static_cast<std::size_t>(index)].get();
}

CTargetHandler* CComputerTgtDev::handlerForExtension(const QString& ext) const {
    for (const auto& h : handlers_)
        if (h->GetExtension().compare(ext, Qt::CaseInsensitive) == 0)
            return h.get();
    return nullptr;
}

QStringList CComputerTgtDev::formatDescriptions() const {
    QStringList list;
    for (const auto& h : handlers_)
        list << h->GetDescription();
    return list;
}

QString CComputerTgtDev::TransferBlockedReason() const {
    // An empty string means a transfer may go ahead.
    return outputFolder_.isEmpty() ? LoadStr(13002) : QString();
}

HRESULT CComputerTgtDev::BuildTarget(CSourceDevice*, CTranscodeTask* task) {
    // Each missing piece, including an empty output folder, fails with E_FAIL before any output
    // file is prepared.
    if (!current_ || !task || outputFolder_.isEmpty())
        return E_FAIL;
    auto graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    // The writers fill a temporary file; the task gives it its name when done.
    QString path;
    HRESULT hr = PrepareOutputFile(outputFolder_, task, current_->GetExtension(), path);
    if (FAILED(hr))
        return hr;
    // The task learns which inputs this format has: a handler with no video encoders takes no
    // video.
    task->SetStoredInputs(current_->GetVideoEncoderCount() > 0,
                          current_->GetAudioEncoderCount() > 0);
    PinPtr video, audio;
    std::unique_ptr<CEncoderHalf> half;
    // The handler fills video and audio with its encoders' input pins, which go to the task
    // together with the half.
    hr = current_->AddEncoders({path, graph, &video, &audio}, half);
    if (FAILED(hr))
        return hr;
    task->SetEncoderInputs(video, audio);
    task->SetEncoderHalf(std::move(half));
    return S_OK;
}

HRESULT CComputerTgtDev::FinishGraph(CSourceDevice*, CTranscodeTask* task) {
    // The half this task's graph was begun with, whatever the current
    // handler and its settings are now.
    auto half = task ? task->TakeEncoderHalf() : nullptr;
    if (!half)
        return E_FAIL;
    // A failure here skips the time grabber and is returned unchanged.
    const HRESULT hr = half->CompleteGraph();
    if (FAILED(hr))
        return hr;
    return InsertTimeGrabber(task);
}

} // namespace zevlo
