/*
 * Finds Video DVDs on mounted volumes, in VIDEO_TS folders and in disc images, and lists their
 * titles for the page and the terminal. EnumerateDrives fills three lists kept in step: display
 * text, path and label. SelectDrive or ReadDisc then reads the title sets of the entry at
 * selectedDrive into titles. CreateTasks makes one transcode task per checked title; for each
 * task, BuildVideoSource assembles reader, demultiplexer and decoders and joins them to the task's
 * inputs. FinishGraph then seeks to the chosen part of the title and sets the task's length to
 * that part.
 */
#include "VideoDVDSrcDev.h"

#include "Reporter.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/dvd/VideoTs.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/filters/DvdFilters.h"
#include "mediagraph/filters/DvdImage.h"
#include "mediagraph/filters/FilterIds.h"
#include "platform/StringTable.h"
#include "platform/Volumes.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zevlo {

namespace {

constexpr int kDeviceArrived = 102;
constexpr int kDeviceRemoved = 103;

// The demultiplexer's settings for disc titles, in the order they are sent.
const std::pair<Guid, std::int32_t> kDemuxSettings[] = {
    {KEY_DemuxDiscTiming, 1}, {KEY_DemuxProbeBytes, 0x1000000}, {KEY_DemuxAudioOffset, 0},
    {KEY_DemuxProgram, 0},    {KEY_DemuxSubpictures, 1},        {KEY_DemuxSubpictureClock, 1},
};

// Creates the filter and adds it to graph under an empty name; a failed creation returns before
// anything is added.
HRESULT CreateFilter(const Guid& clsid, IGraphBuilder& graph, FilterPtr& filter) {
    HRESULT hr = CoCreateInstance(clsid, filter);
    if (FAILED(hr))
        return hr;
    return graph.AddFilter(filter, {});
}

// Exact, case-sensitive match on the pin's name; the first match wins, and pin is left untouched
// when nothing matches.
HRESULT PinByName(const FilterPtr& filter, const std::string& name, PinPtr& pin) {
    for (const auto& p : filter->pins())
        if (p->name() == name) {
            pin = p;
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

} // namespace

// Examples: "/m/x/VIDEO_TS/VIDEO_TS.IFO" is a file but not an image, so dir becomes
// "/m/x/VIDEO_TS", whose name matches, and "/m/x" is returned; "/m/x" itself returns "/m/x"
// through the VIDEO_TS/VIDEO_TS.IFO test. An image file is returned as its own root.
QString DvdRootOf(const QString& path) {
    if (path.isEmpty())
        return {};
    QFileInfo info(path);
    if (info.isFile() && IsDvdImage(QFile::encodeName(info.absoluteFilePath()).toStdString()))
        return info.absoluteFilePath();
    QString dir = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // The folder's name is compared without regard to case, but the information file is looked for
    // under its exact spelling.
    if (QFileInfo(dir).fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0 &&
        QFileInfo::exists(dir + QStringLiteral("/VIDEO_TS.IFO")))
        return QFileInfo(dir).absolutePath();
    if (QFileInfo::exists(dir + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")))
        return dir;
    return {};
}

// Drives are listed right away, so IsAvailable has an answer before the page is ever shown.
CVideoDVDSrcDev::CVideoDVDSrcDev() {
    name = LoadStr(198);
    bitmapId = 353;
    id = DEVICEID_VideoDVD;
    direction = 0;
    EnumerateDrives();
}

CVideoDVDSrcDev::~CVideoDVDSrcDev() = default;

// Arrival and removal both list the drives again, keeping the selection if its path still exists,
// and then read the disc; param is not used.
void CVideoDVDSrcDev::OnDeviceCommand(int command, int) {
    if (command == kDeviceArrived || command == kDeviceRemoved) {
        RefreshDrives();
        ReadDisc();
    }
}

void CVideoDVDSrcDev::EnumerateDrives() {
    drives.clear();
    drivePaths.clear();
    driveLabels.clear();
    for (const VolumeInfo& v : ListVolumes()) {
        // DvdRootOf is only tried on volumes with a mount point.
        const QString root = v.mountPoint.isEmpty() ? QString() : DvdRootOf(v.mountPoint);
        // Optical drives always get an entry, disc or not; drivePaths holds the DVD root when one
        // was found, else the device node.
        if (v.kind == VolumeInfo::Kind::Optical) {
            const bool disc = v.hasMedium && !v.mountPoint.isEmpty();
            const QString label = v.label.isEmpty() ? QFileInfo(v.mountPoint).fileName() : v.label;
            drives << (disc ? FormatStr(resources::IDS_CD_DRIVE, v.device, label)
                            : FormatStr(resources::IDS_CD_NO_DISC, v.device));
            drivePaths << (root.isEmpty() ? v.device : root);
            driveLabels << label;
        } else if (!root.isEmpty()) {
            // Any other volume that carries a Video DVD on its root.
            const QString label = v.label.isEmpty() ? QFileInfo(root).fileName() : v.label;
            drives << FormatStr(resources::IDS_CD_DRIVE, v.device, label);
            drivePaths << root;
            driveLabels << label;
        }
    }
    // The opened folder is added only when no volume already lists the same root, so one DVD never
    // shows twice.
    if (!openedFolder.isEmpty() && !drivePaths.contains(openedFolder)) {
        const QFileInfo info(openedFolder);
        const QString label = info.isFile() ? info.completeBaseName() : info.fileName();
        drives << FormatStr(resources::IDS_CD_DRIVE, openedFolder, label);
        drivePaths << openedFolder;
        driveLabels << label;
    }
}

void CVideoDVDSrcDev::RefreshDrives() {
    // The selection is remembered by path, not by index, because entries can appear or vanish in
    // front of it; when it is gone, the first entry is chosen.
    const QString previous = selectedDrive >= 0 && selectedDrive < drivePaths.size()
                                 ? drivePaths[selectedDrive]
                                 : QString();
    EnumerateDrives();
    const int again = static_cast<int>(drivePaths.indexOf(previous));
    selectedDrive = again >= 0 ? again : 0;
}

// The root is derived again from the stored path on each call, so a disc that has been swapped or
// removed is seen at once.
QString CVideoDVDSrcDev::GetDriveRoot() const {
    if (selectedDrive < 0 || selectedDrive >= drivePaths.size())
        return {};
    return DvdRootOf(drivePaths[selectedDrive]);
}

QString CVideoDVDSrcDev::GetVolumeName() const {
    if (selectedDrive < 0 || selectedDrive >= driveLabels.size())
        return {};
    return driveLabels[selectedDrive];
}

// Title sets, titles and videoTsFolder are emptied first, so an invalid selection leaves an empty
// model instead of the previous disc.
bool CVideoDVDSrcDev::ReadDisc() {
    titles.clear();
    titleSets.clear();
    videoTsFolder.clear();
    const bool hasEntry = selectedDrive >= 0 && selectedDrive < drivePaths.size();
    if (hasEntry) {
        const QString root = GetDriveRoot();
        // A drive without a readable disc lists nothing.
        videoTsFolder =
            (root.isEmpty() ? drivePaths[selectedDrive] : root) + QStringLiteral("/VIDEO_TS");
        const std::string image = QFile::encodeName(root).toStdString();
        if (!root.isEmpty() && QFileInfo(root).isFile()) {
            // An image: the information files are read from inside it, and
            // the titles' VOB files are named inside it too.
            for (int n = 1; n <= 99; ++n) {
                const QString inner =
                    QStringLiteral("/VIDEO_TS/VTS_%1_0.IFO").arg(n, 2, 10, QLatin1Char('0'));
                std::string bytes;
                if (!ReadImageFile(image, inner.toStdString(), bytes, 4 << 20))
                    break;
                auto set = std::make_unique<CTitleSetInfo>(root + inner);
                const bool whole = ReadTitleSet(
                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), *set, titles);
                titleSets.push_back(std::move(set));
                if (!whole)
                    break;
            }
        } else {
            ReadVideoTs(videoTsFolder, titleSets, titles);
        }
    }
    return hasEntry;
}

// No range check here: ReadDisc returns false for an index outside drivePaths and leaves the model
// empty.
bool CVideoDVDSrcDev::SelectDrive(int index) {
    selectedDrive = index;
    return ReadDisc();
}

// A root already in the list keeps openedFolder unchanged. After listing again, indexOf finds the
// entry; if it has vanished meanwhile, -1 makes ReadDisc return false.
bool CVideoDVDSrcDev::OpenFolder(const QString& path, QString* reason) {
    const QString root = DvdRootOf(path);
    if (root.isEmpty()) {
        if (reason)
            *reason = FormatStr(resources::IDS_DVD_NOT_A_DVD, path);
        return false;
    }
    if (!drivePaths.contains(root))
        openedFolder = root;
    EnumerateDrives();
    return SelectDrive(static_cast<int>(drivePaths.indexOf(root)));
}

// index must be valid, because titles is not checked. Example: 125 seconds gives minutes 2 and
// seconds 5. Without a title set, the sound and subtitle names are empty.
QString CVideoDVDSrcDev::TitleText(int index) const {
    const CTitleInfo& t = *titles[static_cast<std::size_t>(index)];
    const QString audio = t.titleSet ? t.titleSet->GetAudioName(t.audioStream) : QString();
    const QString subtitle = t.titleSet ? t.titleSet->GetSubtitleName(t.subtitleStream) : QString();
    return FormatStr(239, index + 1, t.durationSeconds / 60, t.durationSeconds % 60, audio,
                     subtitle);
}

// An entry matches by its stored path, by the DVD root the argument leads to, or by its display
// text: "/dev/sr0" matches "/dev/sr0 (FILME)". Anything else is tried as a folder or image to
// open.
HRESULT CVideoDVDSrcDev::SetDrive(const QString& drive, QString* reason) {
    EnumerateDrives();
    const QString root = DvdRootOf(drive);
    // A drive named by its device node.
    for (int i = 0; i < drives.size(); ++i)
        if (drivePaths[i] == drive || (!root.isEmpty() && drivePaths[i] == root) ||
            drives[i].startsWith(drive + QStringLiteral(" ("))) {
            SelectDrive(i);
            return S_OK;
        }
    QString why;
    if (OpenFolder(drive, &why))
        return S_OK;
    if (reason)
        *reason = why;
    return E_INVALIDARG;
}

// The disc is read again on every call; each title's key is its number counted from 1, the same
// numbers CreateTasks accepts.
bool CVideoDVDSrcDev::ListTitles(std::vector<SourceTitle>& list, QString& reason) {
    list.clear();
    if (!ReadDisc()) {
        reason = LoadStr(resources::IDS_DVD_NO_DRIVE);
        return false;
    }
    for (int i = 0; i < static_cast<int>(titles.size()); ++i)
        list.push_back({QString::number(i + 1), TitleText(i)});
    return true;
}

bool CVideoDVDSrcDev::CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList*) {
    if (!target)
        return false;
    // The page answers the checked rows' numbers (counted from 1) and
    // clears its checks.
    QStringList numbers;
    // Without a page, no numbers are collected and the call still succeeds with no tasks.
    if (page)
        page->GetSelectedTitles(numbers);
    const QString volume = GetVolumeName();
    for (const QString& n : numbers) {
        bool ok = false;
        const int i = n.toInt(&ok) - 1;
        // Numbers that do not parse or fall outside the titles read are skipped silently.
        if (!ok || i < 0 || i >= static_cast<int>(titles.size()))
            continue;
        tasks.push_back(std::make_unique<CTranscodeTask>(
            this, target, FormatStr(242, volume, i + 1),
            titles[static_cast<std::size_t>(i)]->GetSourceString(), false));
    }
    return true;
}

// The title is built again from the task's source path, the string that GetSourceString produced
// when the task was made.
HRESULT CVideoDVDSrcDev::BuildVideoSource(CTargetDevice*, CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    if (!graph)
        return E_POINTER;
    const CTitleInfo title(task->GetSourcePath());
    PinPtr videoOut, audioOut;
    HRESULT hr = BuildTitleGraph(*graph, title, task, videoOut, audioOut);
    if (FAILED(hr))
        return hr;
    PinPtr audioIn;
    // Sound is connected first, and only when the task offers an audio input; a failed audio
    // connection ends the build before the video connection is tried.
    if (SUCCEEDED(task->GetAudioInput(audioIn))) {
        hr = graph->Connect(audioOut, audioIn);
        if (FAILED(hr))
            return hr;
    }
    if (auto videoIn = task->GetVideoInput())
        return graph->Connect(videoOut, videoIn);
    return S_OK;
}

HRESULT CVideoDVDSrcDev::FinishGraph(CTargetDevice*, CTranscodeTask* task) {
    if (!task)
        return E_POINTER;
    const CTitleInfo title(task->GetSourcePath());
    // A stop time of -1 means no part was chosen: the whole title converts, with the length
    // BuildTitleGraph set.
    if (title.stopTime == -1)
        return S_OK;
    // Positions are taken while the graph stands: the reader starts there
    // when the task runs the graph.
    std::shared_ptr<IMediaSeeking> seeking = task->GetSeeking();
    // The task's own seeking comes first; the graph's is the fallback. The length is set even when
    // neither is there.
    if (!seeking)
        seeking = query<IMediaSeeking>(task->GetGraph());
    REFERENCE_TIME start = title.startTime, stop = title.stopTime;
    if (seeking)
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                              AM_SEEKING_AbsolutePositioning);
    // The converted length is the part between the two points.
    task->SetDuration(std::max<REFERENCE_TIME>(1, stop - std::max<REFERENCE_TIME>(0, start)));
    return S_OK;
}

HRESULT CVideoDVDSrcDev::BuildTitleGraph(IGraphBuilder& graph, const CTitleInfo& title,
                                         CTranscodeTask* task, PinPtr& videoOut, PinPtr& audioOut) {
    // The sector reader with the title's ranges.
    FilterPtr reader;
    // The reader is loaded with the VOB pattern and given every sector range before it joins the
    // graph; any failure returns before the graph is touched.
    HRESULT hr = CoCreateInstance(CLSID_DvdSectorReader, reader);
    if (FAILED(hr))
        return hr;
    auto source = query<IFileSourceFilter>(reader);
    auto ranges = query<IDvdSectorRanges>(reader);
    if (!source || !ranges)
        return E_NOINTERFACE;
    hr = source->Load(QFile::encodeName(title.vobPattern).toStdString(), nullptr);
    if (FAILED(hr))
        return hr;
    for (const CSectorRange& r : title.ranges) {
        hr = ranges->AddRange(r.firstSector, r.lastSector);
        if (FAILED(hr))
            return hr;
    }
    hr = graph.AddFilter(reader, {});
    if (FAILED(hr))
        return hr;
    // The demultiplexer, configured for disc titles.
    FilterPtr demux;
    hr = CoCreateInstance(CLSID_Demultiplexer2, demux);
    if (FAILED(hr))
        return hr;
    auto settings = query<IFilterSettings>(demux);
    if (!settings)
        return E_NOINTERFACE;
    for (const auto& [key, value] : kDemuxSettings) {
        hr = settings->SetValue(key, Variant::I4(value));
        if (FAILED(hr))
            return hr;
    }
    Variant reason;
    // The settings only take effect on Commit; the reason it fills in is not read.
    hr = settings->Commit(&reason);
    if (FAILED(hr))
        return hr;
    hr = graph.AddFilter(demux, {});
    if (FAILED(hr))
        return hr;
    // The decoders.
    FilterPtr audioDecoder, videoDecoder;
    // Both decoders join the graph before any connection, so their pins exist when they are looked
    // up by name.
    hr = CreateFilter(CLSID_AC3Decoder, graph, audioDecoder);
    if (FAILED(hr))
        return hr;
    hr = CreateFilter(CLSID_MPEG12Decoder, graph, videoDecoder);
    if (FAILED(hr))
        return hr;
    // Reader to demultiplexer.
    PinPtr readerOut, demuxIn;
    if (FAILED(hr = PinByName(reader, "Output", readerOut)) ||
        FAILED(hr = PinByName(demux, "Input", demuxIn)))
        return hr;
    hr = graph.ConnectDirect(readerOut, demuxIn, nullptr);
    if (FAILED(hr))
        return hr;
    // Progress and length.
    if (task) {
        FindSeeking(readerOut, task);
        // durationSeconds converted to 100 ns units: 90 s gives 900000000.
        task->SetDuration(REFERENCE_TIME(title.durationSeconds) * 10000000);
    }
    // Pictures.
    PinPtr demuxVideo, decoderIn;
    for (const auto& p : demux->pins())
        if (p->direction() == PinDirection::Output && p->name().rfind("Video", 0) == 0) {
            demuxVideo = p;
            break;
        }
    if (!demuxVideo)
        return VFW_E_NOT_FOUND;
    if (FAILED(hr = PinByName(videoDecoder, "In", decoderIn)))
        return hr;
    hr = graph.ConnectDirect(demuxVideo, decoderIn, nullptr);
    if (FAILED(hr))
        return hr;
    // Sound: AC-3 through its decoder, anything else as it is.
    PinPtr demuxAudio;
    // title.audioStream picks among the demultiplexer's audio outputs; a title without that stream
    // fails the whole build.
    hr = FindPin(demux, PinDirection::Output, MEDIATYPE_Audio, title.audioStream, demuxAudio);
    if (FAILED(hr))
        return hr;
    // Only an exact S_OK counts as AC-3; any other answer passes the demultiplexer's pin through
    // as the sound output.
    if (PinOffersType(demuxAudio, MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3) == S_OK) {
        PinPtr ac3In;
        if (FAILED(hr = PinByName(audioDecoder, "In", ac3In)))
            return hr;
        hr = graph.ConnectDirect(demuxAudio, ac3In, nullptr);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = PinByName(audioDecoder, "Out", audioOut)))
            return hr;
    } else {
        audioOut = demuxAudio;
    }
    // Subtitles: drawn into the pictures when their stream is there.
    if (title.subtitleStream >= 0) {
        char pinName[64];
        std::snprintf(pinName, sizeof pinName, "Subpicture (ID 189/%d @ Prog# 0)",
                      title.subtitleStream + 32);
        PinPtr subOut, subIn;
        if (SUCCEEDED(PinByName(demux, pinName, subOut)) &&
            SUCCEEDED(PinByName(videoDecoder, "SubPicture In", subIn)))
            graph.ConnectDirect(subOut, subIn, nullptr);
    }
    // The pictures, with any subtitles drawn in.
    return PinByName(videoDecoder, "Out", videoOut);
}

} // namespace zevlo
