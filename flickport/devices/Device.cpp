/*
 * Implements the device model's shared steps: sorting files by extension, searching pins in a
 * filter graph, and the default source and target behaviour. A source turns given paths, or its
 * page's checked titles, into transcode tasks. For each task it then builds the source half of the
 * graph. That half is a sound source, or a video chain with the graph's own source filter as
 * fallback and a sound-only path for files without pictures. The target helpers pick a free output
 * name, give the task a temporary part file, and insert a time grabber before an input.
 */
#include "Device.h"

#include "Reporter.h"
#include "SourceHalf.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/Autoplug.h"
#include "mediagraph/FFmpeg.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/OpenInput.h"
#include "mediagraph/filters/FilterIds.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include "platform/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zevlo {

namespace {

// True when the file holds no picture stream at all (a cover picture is not
// a movie); a movie whose picture is damaged beyond use is not sound only.
bool holdsNoPictures(const QString& path) {
    // A file that cannot be opened answers false, so an unreadable file is never treated as sound
    // only.
    ff::InputPtr input;
    if (FAILED(OpenInput(QFile::encodeName(path).toStdString(), nullptr, nullptr, input)))
        return false;
    // A cover picture arrives as a video stream flagged as an attached picture; it is skipped, so
    // a music file with a cover still holds no pictures.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return false;
    }
    return true;
}

// Anything of that name, a dangling link included.
bool nameTaken(const QString& path) {
    // lstat does not follow a link, so a dangling link still counts as a taken name.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}
} // namespace

// ---------------------------------------------------------------- helpers

const QStringList& VideoExtensions() {
    // Built once on first call; entries are lower case because ClassifyFile lower-cases the
    // extension before looking it up.
    static const QStringList list = {"mpeg", "mpg", "mpv", "mp4", "m4v", "mov", "qt", "vob", "3gp",
                                     "f4v", "flv", "wmv", "avi", "ts",
                                     // Containers users meet today.
                                     "mkv", "webm", "ogv", "m2ts", "mts", "divx", "mxf"};
    return list;
}

const QStringList& AudioExtensions() {
    static const QStringList list = {"wav", "mp3", "mpa", "m4a", "wma", "aac",
                                     // Sound files users meet today.
                                     "flac", "ogg", "oga", "opus", "aif", "aiff", "ac3", "mka"};
    return list;
}

// Takes the text after the last dot, lower-cased: "Clip.MP4" gives "mp4" and so 1, "song.flac"
// gives 2, and a path without a dot gives 0. Video is checked first, so an extension in both lists
// would count as video.
int ClassifyFile(const QString& path, const QStringList& videoExts, const QStringList& audioExts) {
    const auto dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? path.mid(dot + 1).toLower() : QString();
    if (videoExts.contains(ext))
        return 1;
    if (audioExts.contains(ext))
        return 2;
    return 0;
}

HRESULT PinOffersType(const PinPtr& pin, const Guid& majortype, const Guid& subtype) {
    // A null major type asks for nothing, so every pin passes, even a null one; FindPin relies on
    // this to take any pin of a direction.
    if (majortype.isNull())
        return S_OK;
    if (!pin)
        return E_POINTER;
    for (const auto& mt : pin->mediaTypes())
        if (mt.matches(majortype, subtype))
            return S_OK;
    return S_FALSE;
}

HRESULT FindPin(const FilterPtr& filter, PinDirection dir, const Guid& majortype, int index,
                PinPtr& out) {
    out.reset();
    if (!filter)
        return E_POINTER;
    for (const auto& p : filter->pins()) {
        if (p->direction() != dir)
            continue;
        const HRESULT hr = PinOffersType(p, majortype, GUID_NULL);
        if (FAILED(hr))
            return hr;
        // Only matching pins count against index: 0 takes the first match, 1 the second. With
        // fewer matches the loop ends in E_FAIL, and out stays empty.
        if (hr == S_OK && index-- == 0) {
            out = p;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Tries the start pin first, then walks downstream from filter to filter until a pin answers
// seeking. That pin goes to the task. The walk ends with VFW_E_NOT_CONNECTED at an unconnected pin
// or S_FALSE at a filter without outputs. The guard of 64 steps bounds a loop in the graph.
HRESULT FindSeeking(const PinPtr& start, CTranscodeTask* task) {
    if (!start || !task)
        return E_POINTER;
    if (auto s = query<IMediaSeeking>(start)) {
        task->SetSeeking(s);
        return S_OK;
    }
    PinPtr current = start;
    for (int guard = 0; guard < 64; ++guard) {
        PinPtr peer = current->connectedTo();
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        FilterPtr filter = peer->owner();
        PinPtr next;
        // A video output is preferred; if it has no seeking, the walk still continues from it.
        if (SUCCEEDED(FindPin(filter, PinDirection::Output, MEDIATYPE_Video, 0, next)) && next) {
            if (auto s = query<IMediaSeeking>(next)) {
                task->SetSeeking(s);
                return S_OK;
            }
        } else if (FAILED(FindPin(filter, PinDirection::Output, GUID_NULL, 0, next)) || !next) {
            return S_FALSE; // the end of the chain: nothing found
        }
        current = next;
    }
    return S_FALSE;
}

// ---------------------------------------------------------------- CBaseDevice

CBaseDevice::CBaseDevice() = default;
CBaseDevice::~CBaseDevice() = default;

// ---------------------------------------------------------------- CSourceDevice

CSourceDevice::CSourceDevice() {
    direction = 0;
}

HRESULT CSourceDevice::FinishGraph(CTargetDevice*, CTranscodeTask*) {
    return S_OK;
}

HRESULT CSourceDevice::SetDrive(const QString& /*drive*/, QString* reason) {
    if (reason)
        *reason = FormatStr(resources::IDS_SOURCE_HAS_NO_DRIVES, name);
    return E_NOTIMPL;
}

bool CSourceDevice::SourceStillThere(const QString& sourcePath) const {
    return QFileInfo::exists(sourcePath);
}

// A null target, or one that refuses this source, gives false and no tasks. Given paths win over
// the page. The page's checks are cleared only after its selection was read. With neither paths
// nor page, nothing is queued and the call still returns true.
bool CSourceDevice::CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) {
    const QStringList& videoExts = VideoExtensions();
    const QStringList& audioExts = AudioExtensions();
    if (!target || !target->AcceptsSource(this))
        return false;
    QStringList titles;
    if (paths) {
        titles = *paths;
    } else if (page) {
        page->GetSelectedTitles(titles);
        page->OnTasksQueued();
    }
    for (const QString& path : titles) {
        const int kind = ClassifyFile(path, videoExts, audioExts);
        if (kind == 0) {
            Reporter().ShowError(FormatStr(300, path));
            continue;
        }
        // The title is the file name without its last extension: "/v/Trip.day1.mp4" gives
        // "Trip.day1.mp4", last dot at 9, title "Trip.day1". A name without a dot is kept whole.
        const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const auto dot = file.lastIndexOf(QLatin1Char('.'));
        const QString title = dot >= 0 ? file.left(dot) : file;
        tasks.push_back(std::make_unique<CTranscodeTask>(this, target, title, path, kind == 2));
    }
    return true;
}

// Connects the source filter's first audio output, or failing that its first stream output, to the
// task's audio input. A task or graph that is null gives E_FAIL before anything is added.
HRESULT CSourceDevice::BuildAudioSource(CTargetDevice*, CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    if (!graph)
        return E_FAIL;
    const QString path = task->GetSourcePath();
    FilterPtr source;
    HRESULT hr = CSourceHalf::For(path)->AddSource(*graph, path, source);
    if (FAILED(hr))
        return hr;
    PinPtr out;
    hr = FindPin(source, PinDirection::Output, MEDIATYPE_Audio, 0, out);
    if (FAILED(hr))
        hr = FindPin(source, PinDirection::Output, MEDIATYPE_Stream, 0, out);
    if (FAILED(hr))
        return hr;
    PinPtr audioIn;
    if (FAILED(task->GetAudioInput(audioIn)))
        return E_FAIL;
    hr = graph->Connect(out, audioIn);
    if (FAILED(hr))
        return hr;
    FindSeeking(out, task);
    return S_OK;
}

HRESULT CSourceDevice::BuildVideoChain(CTranscodeTask* task, PinPtr& videoOut) {
    auto graph = task->GetGraph();
    const QString path = task->GetSourcePath();
    const auto half = CSourceHalf::For(path);
    FilterPtr reader;
    HRESULT hr = half->AddReader(*graph, path, reader);
    if (FAILED(hr))
        return hr;
    // The reader's bytes to pictures by intelligent connect: a
    // demultiplexer, then the decoder the preferences or merit choose.
    PinPtr stream;
    // Both the stream pin and the decoding must succeed; a failure in either falls back to the
    // graph's own source filter.
    if (SUCCEEDED(FindPin(reader, PinDirection::Output, MEDIATYPE_Stream, 0, stream)) &&
        SUCCEEDED(CAutoPlugger(*graph).decode(stream, MEDIATYPE_Video, videoOut)))
        return S_OK;

    // Fallback: the graph's own source filter for the path.
    FilterPtr source;
    hr = graph->AddSourceFilter(path.toStdString(), path.toStdString(), source);
    if (FAILED(hr))
        return hr;
    hr = FindPin(source, PinDirection::Output, MEDIATYPE_Video, 0, videoOut);
    if (FAILED(hr))
        hr = FindPin(source, PinDirection::Output, MEDIATYPE_Stream, 0, videoOut);
    return hr;
}

// A file named like a movie whose source filter offers sound and no
// picture (an ".mp4" of a voice recorder) is converted as an audio-only
// task, through the source filter the video chain left in the graph.
HRESULT CSourceDevice::BuildSoundOnly(CTranscodeTask* task) {
    auto graph = task->GetGraph();
    PinPtr audioIn;
    // The task needs an audio input, a local file and no picture stream; any one missing gives
    // E_FAIL before the graph is searched.
    if (FAILED(task->GetAudioInput(audioIn)) ||
        !CSourceHalf::For(task->GetSourcePath())->IsLocalFile() ||
        !holdsNoPictures(task->GetSourcePath()))
        return E_FAIL;
    // Looks for a filter with a free audio output and no video output at all; a filter that has a
    // video output is passed over.
    for (const auto& f : graph->EnumFilters()) {
        PinPtr audioOut, videoOut;
        if (FAILED(FindPin(f, PinDirection::Output, MEDIATYPE_Audio, 0, audioOut)) || !audioOut ||
            audioOut->connectedTo() ||
            SUCCEEDED(FindPin(f, PinDirection::Output, MEDIATYPE_Video, 0, videoOut)))
            continue;
        const HRESULT hr = graph->Connect(audioOut, audioIn);
        if (FAILED(hr))
            return hr;
        // Set only after the connection succeeds; InsertTimeGrabber then picks the audio input for
        // this task.
        task->SetAudioOnly(true);
        FindSeeking(audioOut, task);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CSourceDevice::BuildVideoSource(CTargetDevice*, CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    if (!graph)
        return E_FAIL;
    PinPtr videoOut;
    HRESULT hr = BuildVideoChain(task, videoOut);
    if (FAILED(hr))
        return SUCCEEDED(BuildSoundOnly(task)) ? S_OK : hr;
    PinPtr videoIn = task->GetVideoInput();
    PinPtr audioIn;
    if (!videoIn || FAILED(task->GetAudioInput(audioIn)))
        return E_FAIL;
    hr = graph->Connect(videoOut, videoIn);
    if (FAILED(hr))
        return hr;
    FindSeeking(videoOut, task);
    // The first filter with an audio output that connects gives the sound;
    // a movie without sound converts without it.
    for (const auto& f : graph->EnumFilters()) {
        PinPtr audioOut;
        if (FAILED(FindPin(f, PinDirection::Output, MEDIATYPE_Audio, 0, audioOut)) || !audioOut)
            continue;
        if (audioOut->connectedTo())
            continue;
        if (SUCCEEDED(graph->Connect(audioOut, audioIn)))
            break;
    }
    return S_OK;
}

// ---------------------------------------------------------------- CTargetDevice

CTargetDevice::CTargetDevice() {
    direction = 1;
}

HRESULT CTargetDevice::FinishGraph(CSourceDevice*, CTranscodeTask*) {
    return S_OK;
}

// Example: folder "/out", title "Clip", extension "mp4" tries "/out/Clip.mp4", then "/out/Clip
// (2).mp4", "/out/Clip (3).mp4", and so on. task must not be null.
QString CTargetDevice::MakeUniqueOutputPath(const QString& folder, const CTranscodeTask* task,
                                            const QString& extension) {
    const QString title = task->GetTitleName();
    QString path = Format(QStringLiteral("%s/%s.%s"), folder, title, extension);
    for (int n = 2; nameTaken(path); ++n)
        path = Format(QStringLiteral("%s/%s (%d).%s"), folder, title, n, extension);
    return path;
}

HRESULT CTargetDevice::PrepareOutputFile(const QString& folder, CTranscodeTask* task,
                                         const QString& extension, QString& writePath) {
    if (!task)
        return E_POINTER;
    PartFile::RemoveStaleParts(folder);
    const QString expected = MakeUniqueOutputPath(folder, task, extension);
    task->SetOutputFile(expected);
    auto part = std::make_unique<PartFile>();
    const HRESULT hr = part->Create(folder, QFileInfo(expected).fileName());
    if (FAILED(hr)) {
        // The task keeps a reason built from message 11207 and the file error text; hr is returned
        // as well.
        task->SetFailureReason(FormatStr(11207, FileErrorText(hr)));
        return hr;
    }
    writePath = part->path();
    const QString title = task->GetTitleName();
    // The task takes the part file together with a namer. For n 1 the namer gives the plain name,
    // for any other n a numbered one. The lambda copies folder, title and extension, so it stays
    // valid after this call.
    task->SetPartFile(std::move(part), [folder, title, extension](int n) {
        return n == 1 ? Format(QStringLiteral("%s/%s.%s"), folder, title, extension)
                      : Format(QStringLiteral("%s/%s (%d).%s"), folder, title, n, extension);
    });
    return S_OK;
}

// Sound-only tasks get the grabber before the audio input, the others before the video input. A
// null task, graph or pin gives E_FAIL. The task gets the control only after the insertion
// succeeded.
HRESULT CTargetDevice::InsertTimeGrabber(CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    PinPtr input =
        task ? (task->IsAudioOnly() ? task->GetAudioInputPin() : task->GetVideoInput()) : nullptr;
    if (!graph || !input)
        return E_FAIL;
    FilterPtr grabber;
    std::shared_ptr<ITimeGrabber> control;
    HRESULT hr = CreateFilterWith(CLSID_TimeGrabber, grabber, control);
    if (SUCCEEDED(hr))
        hr = InsertFilterBefore(graph, grabber, input, "Time Grabber", true);
    if (FAILED(hr))
        return hr;
    task->SetTimeGrabber(control);
    return S_OK;
}

void CTargetDevice::DeleteFolderFiles(const QString& folder) {
    // Removes plain files, hidden and system ones included; subfolders and their contents stay.
    QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(f);
}

} // namespace zevlo
