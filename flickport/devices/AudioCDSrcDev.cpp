/*
 * Keeps the Audio CD source's model and turns it into tasks and graph pieces. EnumerateDrives and
 * RefreshDrives fill the parallel lists drives and drivePaths, selectedDrive indexes both, and
 * ReadTracks fills trackTexts and trackSectors for the selected entry through cdReader. A track is
 * named everywhere by a source path "<drive>:<index>", built by TrackSourcePath and taken apart by
 * SplitSourcePath. CreateTasks makes one audio-only task per such path, and BuildAudioSource later
 * feeds that track into the task's graph. Device commands, the terminal (SetDrive, UseDrive) and
 * the page all change the selection through these same members.
 */
#include "AudioCDSrcDev.h"

#include "Reporter.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/filters/CddaSource.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QFile>
#include <QFileInfo>

namespace zevlo {

namespace {

// The document's device commands (the device model does not know the document).
constexpr int kDeviceArrived = 102;
constexpr int kDeviceRemoved = 103;

// A disc without a CD-Text title is shown under the same string the constructor uses as the
// device's name.
QString discName(const QString& title) {
    return title.isEmpty() ? LoadStr(229) : title;
}

} // namespace

CAudioCDSrcDev::CAudioCDSrcDev() {
    name = LoadStr(229);
    bitmapId = 352;
    id = DEVICEID_AudioCD;
    direction = 0;
}

// Closing unlocks the tray if a read was left open.
CAudioCDSrcDev::~CAudioCDSrcDev() {
    cdReader.Close();
}

// The second argument is not used.
void CAudioCDSrcDev::OnDeviceCommand(int command, int) {
    // A disc or drive came or went: the list shows what is there now. An
    // opened image stays listed and is read again (it may have gone with
    // the drive that held it).
    if (command == kDeviceArrived || command == kDeviceRemoved) {
        RefreshDrives();
        ReadTracks();
    }
}

void CAudioCDSrcDev::EnumerateDrives(QStringList& entries, QStringList& paths) const {
    entries.clear();
    paths.clear();
    for (const std::string& drive : EnumerateOpticalDrives()) {
        const QString path = QFile::decodeName(drive.c_str());
        // The disc's name without locking the tray: only its contents are read.
        std::unique_ptr<ICdDisc> disc;
        std::vector<CdTrackEntry> tracks;
        std::string why;
        // Short-circuiting means disc->Title() is only reached when the disc opened and has at
        // least one track. A drive whose disc has an empty table of contents is listed as having
        // no disc.
        const bool hasDisc = SUCCEEDED(OpenCdDisc(drive, disc, why)) &&
                             SUCCEEDED(disc->ReadToc(tracks, why)) && !tracks.empty();
        entries << (hasDisc ? FormatStr(resources::IDS_CD_DRIVE, path,
                                        discName(QString::fromStdString(disc->Title())))
                            : FormatStr(resources::IDS_CD_NO_DISC, path));
        paths << path;
    }
    // The opened image is listed even when it cannot be opened now, under the fallback name, so
    // its entry and its index stay put.
    if (!imagePath.isEmpty()) {
        QString title;
        std::unique_ptr<ICdDisc> disc;
        std::string why;
        if (SUCCEEDED(OpenCdDisc(QFile::encodeName(imagePath).toStdString(), disc, why)))
            title = QString::fromStdString(disc->Title());
        entries << FormatStr(resources::IDS_CD_IMAGE_ENTRY, QFileInfo(imagePath).fileName(),
                             discName(title));
        paths << imagePath;
    }
}

// The selection follows its path, not its index. For example, if /dev/sr1 was entry 1 and /dev/sr0
// goes away, /dev/sr1 becomes entry 0 and stays selected. A path that is gone falls back to entry
// 0.
void CAudioCDSrcDev::RefreshDrives() {
    const QString previous = GetDriveRoot();
    EnumerateDrives(drives, drivePaths);
    const int again = drivePaths.indexOf(previous);
    selectedDrive = again >= 0 ? again : 0;
}

QString CAudioCDSrcDev::GetDriveRoot() const {
    // A selectedDrive of -1 or past the end gives an empty root, which ReadTracks treats as a
    // failure.
    return selectedDrive >= 0 && selectedDrive < drivePaths.size() ? drivePaths[selectedDrive]
                                                                   : QString();
}

bool CAudioCDSrcDev::ReadTracks() {
    // Clearing before the read means a failure leaves no stale tracks from the previous disc.
    trackTexts.clear();
    trackSectors.clear();
    lastError.clear();
    const QString root = GetDriveRoot();
    if (root.isEmpty() || !cdReader.Open(root)) {
        lastError = cdReader.LastError();
        return false;
    }
    for (std::size_t i = 0; i < cdReader.Tracks().size(); ++i) {
        const std::int32_t sectors = cdReader.Tracks()[i].sectorCount;
        // Whole seconds, truncated, then split for display. A track of 200 seconds shows as 3
        // minutes and 20 seconds.
        const int seconds = sectors / kCdSectorsPerSecond;
        trackTexts << FormatStr(299, static_cast<int>(i) + 1, seconds / 60, seconds % 60);
        trackSectors.push_back(sectors);
    }
    // The tray is locked only while the table of contents is read.
    cdReader.Close();
    return true;
}

bool CAudioCDSrcDev::SelectDrive(int index) {
    // The index is not range-checked here. An index outside the list gives an empty root, so
    // ReadTracks returns false.
    selectedDrive = index;
    return ReadTracks();
}

bool CAudioCDSrcDev::OpenImage(const QString& path) {
    QString why;
    if (!OpenImageQuietly(path, why)) {
        Reporter().ShowError(why);
        return false;
    }
    return true;
}

bool CAudioCDSrcDev::OpenImageQuietly(const QString& path, QString& why) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The image is checked with a separate reader before imagePath changes, so a bad image leaves
    // the previous image entry in place.
    CCdDrive probe;
    if (!probe.Open(absolute)) {
        why = FormatStr(resources::IDS_CD_IMAGE_UNREADABLE, path, probe.LastError());
        return false;
    }
    probe.Close();
    imagePath = absolute;
    // Re-enumerating lists the new image as the last entry. That entry is then found by its
    // absolute path and selected.
    EnumerateDrives(drives, drivePaths);
    if (SelectDrive(static_cast<int>(drivePaths.indexOf(absolute))))
        return true;
    why = FormatStr(resources::IDS_CD_IMAGE_UNREADABLE, path, lastError);
    return false;
}

HRESULT CAudioCDSrcDev::SetDrive(const QString& drive, QString* reason) {
    QString why;
    // The three branches (folder, image file, device node) leave why set on failure. reason is
    // only written when it is non-null and the call fails.
    if (QFileInfo(drive).isDir()) {
        // Audio CDs are not mounted: a folder is never one.
        why = FormatStr(resources::IDS_CD_NOT_A_DRIVE, drive);
    } else if (IsCdImagePath(QFile::encodeName(drive).toStdString())) {
        if (OpenImageQuietly(drive, why))
            return S_OK;
    } else {
        // /dev/cdrom and /dev/sr0 are one drive.
        const QFileInfo info(drive);
        // canonicalFilePath follows symlinks, so a link to a drive matches the node that the drive
        // list holds. A path that does not exist is compared as given.
        const QString device = info.exists() ? info.canonicalFilePath() : drive;
        RefreshDrives();
        const int index = static_cast<int>(drivePaths.indexOf(device));
        if (index >= 0) {
            // This only selects the drive. Its tracks are read later, for example by ListTitles.
            selectedDrive = index;
            return S_OK;
        }
        why = FormatStr(resources::IDS_CD_NOT_A_DRIVE, drive);
    }
    if (reason)
        *reason = why;
    return E_FAIL;
}

bool CAudioCDSrcDev::SourceStillThere(const QString& sourcePath) const {
    QString drive;
    int index = 0;
    // The track index is parsed only to validate the path. Only the drive's or image's file is
    // checked for existence.
    return SplitSourcePath(sourcePath, drive, index) && QFileInfo::exists(drive);
}

bool CAudioCDSrcDev::ListTitles(std::vector<SourceTitle>& titles, QString& reason) {
    titles.clear();
    // The drives are listed only when none are known, so an earlier selection is kept. The tracks
    // are still read again on every call.
    if (drivePaths.isEmpty())
        RefreshDrives();
    if (drivePaths.isEmpty()) {
        reason = LoadStr(resources::IDS_CD_NO_DRIVES);
        return false;
    }
    if (!ReadTracks()) {
        reason = lastError;
        return false;
    }
    for (int i = 0; i < trackTexts.size(); ++i)
        titles.push_back({TrackSourcePath(i), trackTexts[i]});
    return true;
}

bool CAudioCDSrcDev::UseDrive(const QString& path) {
    if (drivePaths.isEmpty())
        RefreshDrives();
    const int index = static_cast<int>(drivePaths.indexOf(path));
    // An image path that is listed but is not the current imagePath falls through to OpenImage,
    // which replaces the image entry.
    if (index >= 0 && (!IsCdImagePath(QFile::encodeName(path).toStdString()) || path == imagePath))
        return SelectDrive(index);
    if (!IsCdImagePath(QFile::encodeName(path).toStdString())) {
        // A drive the list does not know (yet): listed like the others.
        RefreshDrives();
        const int again = static_cast<int>(drivePaths.indexOf(path));
        return again >= 0 && SelectDrive(again);
    }
    return OpenImage(path);
}

QString CAudioCDSrcDev::TrackSourcePath(int index) const {
    // For example, root "/dev/sr0" and index 2 give "/dev/sr0:2".
    return GetDriveRoot() + QLatin1Char(':') + QString::number(index);
}

bool CAudioCDSrcDev::SplitSourcePath(const QString& path, QString& drive, int& index) {
    // Splitting at the last colon keeps a drive part that contains colons intact. A colon at
    // position 0 (empty drive) or no colon rejects the path. For example, "/dev/sr0:2" gives drive
    // "/dev/sr0" and index 2. The 0xFFFF bound matches the 16-bit track number that
    // BuildAudioSource passes on.
    const auto colon = path.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    index = path.mid(colon + 1).toInt(&ok);
    drive = path.left(colon);
    return ok && index >= 0 && index <= 0xFFFF;
}

bool CAudioCDSrcDev::CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) {
    // Returns false only without a target. Explicit paths take precedence over the page's checks,
    // malformed paths are skipped, and an empty selection still returns true.
    if (!target)
        return false;
    QStringList titles;
    if (paths)
        titles = *paths;
    else if (page)
        page->GetSelectedTitles(titles); // the checks stay
    for (const QString& path : titles) {
        QString drive;
        int index = 0;
        if (!SplitSourcePath(path, drive, index))
            continue;
        tasks.push_back(
            std::make_unique<CTranscodeTask>(this, target, FormatStr(301, index + 1), path, true));
    }
    return true;
}

HRESULT CAudioCDSrcDev::BuildAudioSource(CTargetDevice*, CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    PinPtr audioIn;
    // The task must already hold its graph and its audio input pin, so the encoding side is set up
    // before this call.
    if (!graph || FAILED(task->GetAudioInput(audioIn)))
        return E_FAIL;
    FilterPtr source;
    HRESULT hr = CoCreateInstance(CLSID_CDDASource, source);
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(source, "CDDA Source");
    if (FAILED(hr))
        return hr;
    // The drive and track are set through the filter's track interface after the filter is in the
    // graph. Each step returns the first failing HRESULT unchanged.
    auto select = query<ICddaTrack>(source);
    if (!select)
        return E_FAIL;
    QString drive;
    int index = 0;
    if (!SplitSourcePath(task->GetSourcePath(), drive, index))
        return E_INVALIDARG;
    hr = select->SetDrive(QFile::encodeName(drive).toStdString());
    if (FAILED(hr))
        return hr;
    hr = select->SetTrack(static_cast<std::uint16_t>(index));
    if (FAILED(hr))
        return hr;
    PinPtr out;
    // Takes the filter's first audio output pin.
    hr = FindPin(source, PinDirection::Output, MEDIATYPE_Audio, 0, out);
    if (FAILED(hr))
        return hr;
    // Seeking is optional. Without it the task's seeking stays unset and the connection still goes
    // ahead.
    if (auto seeking = query<IMediaSeeking>(out))
        task->SetSeeking(seeking);
    return graph->Connect(out, audioIn);
}

} // namespace zevlo
