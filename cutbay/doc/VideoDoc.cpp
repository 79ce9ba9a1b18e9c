/*
 * Holds one editing project in a timeline object that lives for the whole run, and moves it
 * between that timeline, the plain Project data and the project file. New, Open and LoadProject
 * refill the timeline through ClearContent and Apply, and Save turns it back into data with
 * Snapshot and writes it through a QSaveFile. On import, a movie whose name does not end in "wmv"
 * is first converted beside its source by a filter graph that BuildConversion builds, and a sound
 * file is decoded by the best-scoring import filter listed in the settings. Undo and redo keep
 * whole copies of the timeline and copy them back into the same object.
 */
#include "cutbay/doc/VideoDoc.h"

#include "cutbay/doc/ProgressDlg.h"
#include "encoding/WMVTargetHandler.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/filters/FilterIds.h"
#include "platform/MessageBox.h"
#include "platform/PartFile.h"
#include "platform/SettingsStore.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace zevlo::cutbay {

using namespace zevlo::edit;
using namespace zevlo::resources;

namespace {

std::string Std(const QString& s) {
    return s.toStdString();
}

void Message(const QString& text) {
    ShowMessage(nullptr, text, MsgButtons::Ok, MsgIcon::Warning);
}

// True when any of the pin's media types has this major type; a pin with no types gives false.
bool OffersType(const PinPtr& pin, const Guid& major) {
    for (const auto& mt : pin->mediaTypes())
        if (mt.majortype == major)
            return true;
    return false;
}

// Gives the first output pin, in the filter's pin order, that offers the major type, or null.
PinPtr OutputOffering(const FilterPtr& filter, const Guid& major) {
    for (const auto& p : filter->pins())
        if (p->direction() == PinDirection::Output && OffersType(p, major))
            return p;
    return nullptr;
}

// Everything of one conversion graph, built and run by ConvertToWmv.
HRESULT BuildConversion(const std::shared_ptr<IGraphBuilder>& graph, const QString& source,
                        const QString& output, std::shared_ptr<ITimeGrabber>& grabberControl) {
    FilterPtr src;
    // The source filter is named after the file name alone, without its folder.
    HRESULT hr = graph->AddSourceFilter(Std(source), Std(QFileInfo(source).fileName()), src);
    if (FAILED(hr))
        return hr;
    // A video output is preferred and a source that only offers a raw stream is tried next; with
    // neither, the graph cannot be built.
    PinPtr srcPin = OutputOffering(src, MEDIATYPE_Video);
    if (!srcPin)
        srcPin = OutputOffering(src, MEDIATYPE_Stream);
    if (!srcPin)
        return VFW_E_CANNOT_RENDER;

    // Profile 0 of the handler is used. AddEncoders fills videoIn and audioIn with the encoder's
    // inputs and hands over the half that completes the graph at the end.
    CWMVTargetHandler handler;
    handler.SelectProfile(0);
    PinPtr videoIn, audioIn;
    std::unique_ptr<CEncoderHalf> half;
    hr = handler.AddEncoders({output, graph, &videoIn, &audioIn}, half);
    if (FAILED(hr))
        return hr;
    // Without a video input or the half there is nothing to convert into, so a successful
    // AddEncoders still fails here.
    if (!videoIn || !half)
        return E_FAIL;
    // Connect may place filters between the two pins, so what ends up on videoIn need not be
    // srcPin; the grabber step below works with whatever peer is there.
    hr = graph->Connect(srcPin, videoIn);
    if (FAILED(hr))
        return hr;
    // The first sound output that connects gives the sound; a movie
    // without sound converts without it.
    if (audioIn) {
        // Only output pins not yet connected are tried, so the pins of the video path are left
        // alone; a failed Connect just moves on to the next pin.
        for (const auto& f : graph->EnumFilters()) {
            bool connected = false;
            for (const auto& p : f->pins()) {
                if (p->direction() != PinDirection::Output || p->connectedTo() ||
                    !OffersType(p, MEDIATYPE_Audio))
                    continue;
                if (SUCCEEDED(graph->Connect(p, audioIn))) {
                    connected = true;
                    break;
                }
            }
            if (connected)
                break;
        }
    }
    // The time grabber in front of the video input tells the progress.
    const PinPtr peer = videoIn->connectedTo();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // Both ends are disconnected so the grabber can go between them; if any later step fails, the
    // error is returned with the two pins left apart.
    graph->Disconnect(peer);
    graph->Disconnect(videoIn);
    FilterPtr grabber;
    hr = CreateFilterWith(CLSID_TimeGrabber, grabber, grabberControl);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(grabber, "Time Grabber");
    PinPtr gin, gout;
    if (SUCCEEDED(hr))
        hr = FindFirstPin(grabber, PinDirection::Input, gin);
    if (SUCCEEDED(hr))
        hr = FindFirstPin(grabber, PinDirection::Output, gout);
    // The grabber is joined directly between the old peer and videoIn, with no media type given.
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(peer, gin, nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(gout, videoIn, nullptr);
    if (FAILED(hr))
        return hr;
    // The encoder half finishes the graph last, once source, sound and grabber are connected, and
    // its result is the function's result.
    return half->CompleteGraph();
}

// Clips of a project whose files are there.
bool FileIsThere(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

CVideoDoc::CVideoDoc() {
    // The library is registered before any of its objects are made; the creation results are not
    // checked here, and IsUsable is what tells whether both objects exist.
    RegisterEditingLibrary();
    CoCreateInstance(CLSID_AudioEngine, engine_);
    CoCreateInstance(CLSID_EditTimeline, timeline_);
}

CVideoDoc::~CVideoDoc() {
    // The saved timelines are released in the body, before the timeline and engine members
    // themselves go.
    undo_.clear();
    redo_.clear();
}

std::shared_ptr<ITimeline> CVideoDoc::NewTimeline() const {
    // A fresh timeline for a history entry; callers test it for null before copying into it.
    std::shared_ptr<ITimeline> t;
    CoCreateInstance(CLSID_EditTimeline, t);
    return t;
}

void CVideoDoc::Notify(int code) {
    // The code goes to the timeline together with the timeline itself; without a timeline nothing
    // is sent.
    if (timeline_)
        timeline_->Notify(code, timeline_.get());
}

void CVideoDoc::ClearContent() {
    if (timeline_)
        timeline_->Clear();
}

bool CVideoDoc::OnNewDocument() {
    if (!IsUsable())
        return false;
    ClearContent();
    // Track 0 is the video track, 120 high; every other track is sound, 60 high and named with its
    // index, so the first sound track gets number 1.
    for (int i = 0; i < kProjectTrackCount; ++i) {
        std::shared_ptr<ITimelineTrack> track;
        if (FAILED(CoCreateInstance(CLSID_EditTrack, track)))
            return false;
        const bool video = i == 0;
        track->SetType(video ? TRACKTYPE_Video : TRACKTYPE_Audio);
        track->SetHeight(video ? 120 : 60);
        track->SetName(Std(video ? LoadStr(IDS_CB_VIDEO_TRACK) : FormatStr(IDS_CB_AUDIO_TRACK, i)));
        track->SetTimeFormat(TIME_FORMAT_MediaTime);
        timeline_->InsertTrack(i, track);
    }
    // The new project has no file yet and counts as unchanged; the notifications come only after
    // all tracks are in.
    path_.clear();
    modified_ = false;
    Notify(1);
    Notify(3);
    return true;
}

bool CVideoDoc::OnOpenDocument(const QString& path) {
    if (!IsUsable())
        return false;
    const QString name = QFileInfo(path).fileName();
    // The part after the last dot of the file name is the extension; a name without a dot is
    // compared whole, so both "x.VID" and a file named "vid" load as projects.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? name : name.mid(dot + 1);
    if (ext.compare(QLatin1String("vid"), Qt::CaseInsensitive) == 0)
        return LoadProject(path);

    // A file is tried as a movie first and as sound only when that gives no clip.
    auto clip = ImportVideoClip(path);
    if (!clip)
        clip = ImportAudioClip(path);
    if (!clip)
        return false;
    // The current project is cleared only after a clip was made, so a file that can't be imported
    // leaves it as it was. The clip goes into the first track at time 0 as one timeline action;
    // path_ then names the imported file and the document still counts as unchanged.
    OnNewDocument();
    timeline_->BeginAction(-1, Std(LoadStr(IDS_CB_IMPORT_ACTION)));
    std::shared_ptr<ITimelineTrack> track;
    std::uint64_t handle = 0;
    if (SUCCEEDED(timeline_->GetTrack(0, track)))
        track->InsertClip(0, clip, handle);
    timeline_->EndAction();
    path_ = path;
    return true;
}

bool CVideoDoc::LoadProject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Message(FormatStr(IDS_CB_OPEN_FAILED, path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is checked on its own, since readAll only returns the
    // bytes.
    if (file.error() != QFileDevice::NoError) {
        Message(FormatStr(IDS_CB_OPEN_FAILED, path, file.errorString()));
        return false;
    }
    // The whole file is parsed before anything is applied, so a file that fails to parse leaves
    // the current project untouched and only its error text is shown.
    const auto read = ReadProject(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
    if (!read.project) {
        Message(FormatStr(IDS_CB_OPEN_FAILED, path, QString::fromStdString(read.error)));
        return false;
    }
    Apply(*read.project);
    path_ = path;
    modified_ = false;
    return true;
}

bool CVideoDoc::RestoreFrom(const QString& copy, const QString& originalPath) {
    if (!IsUsable() || !LoadProject(copy))
        return false;
    // LoadProject has just cleared the modified flag and set the backup's path, so both are set
    // again here, in this order.
    path_ = originalPath;
    modified_ = true;
    return true;
}

void CVideoDoc::Apply(const Project& project) {
    // Tracks are rebuilt in the order of the data, each inserted at its own index; a track that
    // can't be created ends the rebuild there.
    ClearContent();
    QStringList missing;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const ProjectTrack& t = project.tracks[i];
        std::shared_ptr<ITimelineTrack> track;
        if (FAILED(CoCreateInstance(CLSID_EditTrack, track)))
            return;
        track->SetType(t.type);
        // An effects blob is set only when the data has one, while level, height and name always
        // are.
        if (t.effects)
            track->SetProperty(PROP_TrackEffects, t.effects->data(),
                               static_cast<std::uint32_t>(t.effects->size()));
        track->SetProperty(PROP_TrackLevel, &t.level, sizeof t.level);
        track->SetHeight(t.height);
        track->SetName(t.name);
        track->SetTimeFormat(TIME_FORMAT_MediaTime);
        timeline_->InsertTrack(static_cast<int>(i), track);
        for (const ProjectClip& c : t.clips) {
            // A file that is gone is named once for the whole project
            // rather than in one message per clip.
            if (!FileIsThere(c.path)) {
                const QString p = QString::fromStdString(c.path);
                if (!missing.contains(p))
                    missing << p;
                continue;
            }
            const QString p = QString::fromStdString(c.path);
            // Each clip goes through the same import as a new file, video or sound by its track's
            // type, so a clip that fails to import is skipped after that import's own message.
            auto clip = t.type == TRACKTYPE_Video ? ImportVideoClip(p) : ImportAudioClip(p);
            if (!clip)
                continue;
            // The transition is set before insertion; start and stop and the media range are set
            // through the handle the insertion returns, and a failed insertion skips the clip.
            clip->SetProperty(PROP_ClipTransition, &c.transition, sizeof c.transition);
            std::uint64_t handle = 0;
            if (FAILED(track->InsertClip(c.start, clip, handle)))
                continue;
            track->SetClipTimes(handle, c.start, c.stop);
            track->SetClipMediaTimes(handle, c.mediaStart, c.mediaStop);
        }
    }
    // The notifications follow the whole rebuild, and the missing files come last in one message,
    // one path per line.
    Notify(1);
    Notify(3);
    if (!missing.isEmpty())
        Message(FormatStr(IDS_CB_CLIPS_MISSING, missing.join(QLatin1Char('\n'))));
}

Project CVideoDoc::Snapshot() const {
    Project project;
    int count = 0;
    // Every track the timeline reports is read; a track that can't be fetched is left out, so the
    // data can hold fewer tracks than the timeline.
    timeline_->GetTrackCount(count);
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<ITimelineTrack> track;
        if (FAILED(timeline_->GetTrack(i, track)))
            continue;
        ProjectTrack t;
        track->GetType(t.type);
        std::int32_t length = 0;
        std::uint32_t stored = 0;
        // The first call reads only the blob's leading 32-bit length word, and stored gets the
        // size the track reports. For a length word of 100 with 60 reported, the blob is 60 bytes
        // and its first word is rewritten to 60; a length under 5 saves no effects.
        track->GetProperty(PROP_TrackEffects, &length, sizeof length, &stored);
        if (length >= 5) {
            // A blob shorter than its length word says is written as long as
            // it is, so that the file stays readable.
            std::vector<std::uint8_t> blob(
                std::min<std::size_t>(static_cast<std::size_t>(length), stored));
            track->GetProperty(PROP_TrackEffects, blob.data(),
                               static_cast<std::uint32_t>(blob.size()));
            const auto size = static_cast<std::int32_t>(blob.size());
            std::memcpy(blob.data(), &size, sizeof size);
            if (size >= 5)
                t.effects = std::move(blob);
        }
        // The level starts at 1.0 in case the track gives none.
        t.level = 1.0f;
        track->GetProperty(PROP_TrackLevel, &t.level, sizeof t.level);
        int height = 0;
        track->GetHeight(height);
        t.height = height;
        track->GetName(t.name);
        std::uint64_t handle = 0;
        // Clips are walked from the first handle on; a handle of 0 ends the walk, and so does a
        // failing GetNextClip. A clip object that can't be fetched still keeps its times, with an
        // empty path.
        track->GetFirstClip(handle);
        while (handle != 0) {
            ProjectClip c;
            std::shared_ptr<ITimelineClip> clip;
            track->GetClip(handle, clip);
            if (clip) {
                clip->GetFileName(c.path);
                clip->GetProperty(PROP_ClipTransition, &c.transition, sizeof c.transition);
            }
            track->GetClipTimes(handle, c.start, c.stop);
            track->GetClipMediaTimes(handle, c.mediaStart, c.mediaStop);
            t.clips.push_back(std::move(c));
            if (FAILED(track->GetNextClip(handle)))
                break;
        }
        project.tracks.push_back(std::move(t));
    }
    return project;
}

bool CVideoDoc::OnSaveDocument(const QString& path) {
    if (!IsUsable())
        return false;
    // path_ and the modified flag change only after the commit succeeded; on any failure the file
    // at path is not replaced and the message shows the save file's error text.
    const auto bytes = WriteProject(Snapshot());
    QSaveFile file(path);
    // Unbuffered: a short write on a full disk shows in the count, which a
    // buffered QSaveFile would hide and commit the cut-off file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        Message(FormatStr(IDS_CB_SAVE_FAILED, path, file.errorString()));
        return false;
    }
    path_ = path;
    modified_ = false;
    return true;
}

// ---------------------------------------------------------------- import

QString CVideoDoc::ConvertedName(const QString& source, int n) {
    // For "/m/clip.avi", n = 1 gives "/m/clip.wmv" and n = 3 gives "/m/clip (3).wmv". Only the
    // last dot is cut, so "a.b.avi" becomes "a.b.wmv", a name without a dot is kept whole, and any
    // n of 1 or less gives the plain name.
    const QFileInfo info(source);
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString base = info.dir().filePath(name);
    return n <= 1 ? base + QStringLiteral(".wmv") : Format(QStringLiteral("%s (%d).wmv"), base, n);
}

HRESULT CVideoDoc::ConvertToWmv(const QString& source, QString& output) {
    output.clear();
    // Only an existing regular file is converted; output stays empty on every failure.
    if (!QFileInfo(source).isFile())
        return E_FILE_NOT_FOUND;
    const QString folder = QFileInfo(source).absolutePath();
    // Written under a temporary name; only a complete file gets its name.
    PartFile part;
    // The part file is made in the source's folder under the plain converted name, that of n = 1.
    HRESULT hr = part.Create(folder, QFileInfo(ConvertedName(source, 1)).fileName());
    if (FAILED(hr))
        return hr;
    std::shared_ptr<IGraphBuilder> graph;
    hr = CoCreateInstance(CLSID_FilterGraph, graph);
    std::shared_ptr<ITimeGrabber> grabber;
    if (SUCCEEDED(hr))
        hr = BuildConversion(graph, source, part.path(), grabber);
    auto filter = query<IMediaFilter>(graph);
    auto control = query<IMediaControl>(graph);
    // Both interfaces are needed to run the graph, so their absence turns a successful build into
    // E_FAIL.
    if (SUCCEEDED(hr) && (!filter || !control))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = filter->SetSyncSource(nullptr); // as fast as the filters go
    if (SUCCEEDED(hr))
        hr = control->Run();
    int result = 0;
    // The progress dialog is shown only for a running graph, and IDOK from it means the conversion
    // finished.
    if (SUCCEEDED(hr)) {
        CProgressModel model(graph, grabber);
        result = RunProgress(model);
    }
    // The graph is stopped and released on every path before the part file is kept or removed.
    if (control)
        control->Stop();
    graph.reset();
    if (FAILED(hr) || result != IDOK) {
        part.Discard();
        // A build or run error comes back as it is, a cancelled dialog gives E_ABORT and any other
        // dialog result E_FAIL; in all three cases the part file is removed.
        return FAILED(hr) ? hr : result == IDCANCEL ? E_ABORT : E_FAIL;
    }
    // Commit names the file through ConvertedName and tries further numbers when a name is taken;
    // output receives the name it got.
    hr = part.Commit([&source](int n) { return ConvertedName(source, n); }, output);
    if (FAILED(hr))
        part.Discard();
    return hr;
}

std::shared_ptr<ITimelineClip> CVideoDoc::ImportVideoClip(const QString& path) {
    QString file = path;
    // Only the last three letters are compared, without regard to case, so "a.WMV" is used as it
    // is and anything else is converted first. A cancelled conversion returns no clip and no
    // message; other conversion failures report the original path.
    if (path.right(3).compare(QLatin1String("wmv"), Qt::CaseInsensitive) != 0) {
        QString converted;
        const HRESULT hr = ConvertToWmv(path, converted);
        if (hr == E_ABORT)
            return nullptr;
        if (FAILED(hr)) {
            Message(FormatStr(IDS_CB_BAD_VIDEO, path));
            return nullptr;
        }
        file = converted;
    }
    std::shared_ptr<IVideoClipSource> source;
    // The clip source must load with exactly S_OK; any other result, success codes included, is
    // refused with the message.
    if (FAILED(CoCreateInstance(CLSID_VideoClipSource, source)) ||
        source->Load(Std(file)) != S_OK) {
        Message(FormatStr(IDS_CB_BAD_VIDEO, path));
        return nullptr;
    }
    return query<ITimelineClip>(source);
}

std::shared_ptr<ITimelineClip> CVideoDoc::ImportAudioClip(const QString& path) {
    // The refusal message is built once, and every failing step below returns through fail.
    const QString refused = FormatStr(IDS_CB_BAD_AUDIO, path);
    const auto fail = [&refused]() -> std::shared_ptr<ITimelineClip> {
        Message(refused);
        return nullptr;
    };
    if (!engine_)
        return fail();
    // The reader that scores highest among those that take the file; the
    // first of equal scores wins.
    std::shared_ptr<IImportFilter> best;
    // The comparison is strict and starts from -1, so a filter scoring -1 or less is never chosen
    // and the first of equal scores stays: scores 3, 5, 5 pick the second filter. score starts at
    // 0 and GetScore's result is not checked.
    int bestScore = -1;
    const auto values =
        SettingsStore::hive(Hive::LocalMachine)->values(QString::fromLatin1(kImportFiltersKey));
    for (const auto& [name, value] : values) {
        // Entries that are not strings, whose class id does not parse, that can't be created or
        // whose Probe is not exactly S_OK are passed over.
        if (value.type() != RegValue::Type::String)
            continue;
        const auto clsid = Guid::parse(value.toString().trimmed().toStdString());
        std::shared_ptr<IImportFilter> filter;
        if (!clsid || FAILED(CoCreateInstance(*clsid, filter)))
            continue;
        if (filter->Probe(Std(path)) != S_OK)
            continue;
        std::int16_t score = 0;
        filter->GetScore(score);
        if (score > bestScore) {
            bestScore = score;
            best = filter;
        }
    }
    if (!best)
        return fail();
    auto sink = query<IAudioSink>(engine_);
    // The chosen filter opens the file into the engine's sink.
    if (!sink || FAILED(best->Open(Std(path), sink)))
        return fail();
    auto info = query<IAudioFormatInfo>(best);
    std::int32_t rate = 0;
    std::int16_t channels = 0, bits = 0;
    if (!info || FAILED(info->GetFormat(rate, channels)) || FAILED(info->GetSampleBits(bits)))
        return fail();
    // Only a positive rate with one or two channels is accepted; the sample bits go on unchecked.
    if (rate <= 0 || (channels != 1 && channels != 2))
        return fail();
    auto task = query<IDecodeTask>(best);
    if (!task)
        return fail();
    // The engine is prepared with the sample bits before decoding runs under the progress dialog.
    engine_->Prepare(bits, 0);
    CCoreTaskWrapper wrapper(task);
    CProgressModel model(&wrapper);
    const int result = RunProgress(model);
    // Any result other than IDOK cancels the decode task and returns without a message.
    if (result != IDOK) {
        task->Cancel();
        return nullptr;
    }
    std::shared_ptr<IAudioBuffer> decoded;
    // The decoded sound must come back with exactly S_OK and not be null.
    if (engine_->TakeResult(decoded) != S_OK || !decoded)
        return fail();
    std::shared_ptr<IAudioBuffer> buffer;
    std::shared_ptr<IAudioClip> clip;
    if (FAILED(CoCreateInstance(CLSID_AudioBuffer, buffer)) ||
        FAILED(CoCreateInstance(CLSID_AudioClip, clip)))
        return fail();
    std::int64_t length = 0;
    decoded->GetLength(length);
    // The decoded samples, from 0 to the length the decoded buffer reports, are copied between
    // BeginFill and EndFill into a new buffer of the probed format with an empty name; any failing
    // step refuses the file.
    if (FAILED(buffer->Initialise(rate, channels, bits)) || FAILED(buffer->SetBufferName({})) ||
        FAILED(buffer->BeginFill()) || FAILED(buffer->CopyFrom(decoded, 0, length)) ||
        FAILED(buffer->EndFill()))
        return fail();
    clip->SetBuffer(buffer);
    // The clip keeps the path it was imported from, and Snapshot saves that path as its file.
    clip->SetFileName(Std(path));
    return query<ITimelineClip>(clip);
}

QString AudioImportFileTypes() {
    QString entries;
    QStringList patterns;
    // The filters listed under the same settings key as for import are asked for their dialog
    // entry and pattern list; one that fails to answer is left out, and one with no patterns still
    // adds its entry.
    const auto values =
        SettingsStore::hive(Hive::LocalMachine)->values(QString::fromLatin1(kImportFiltersKey));
    for (const auto& [name, value] : values) {
        const auto clsid = Guid::parse(value.toString().trimmed().toStdString());
        std::shared_ptr<IImportFilter> filter;
        if (value.type() != RegValue::Type::String || !clsid ||
            FAILED(CoCreateInstance(*clsid, filter)))
            continue;
        std::u16string entry, list;
        if (FAILED(filter->GetInformation(entry, list)))
            continue;
        entries += QString::fromStdU16String(entry);
        if (!list.empty())
            patterns << QString::fromStdU16String(list);
    }
    // With patterns "*.wav" and "*.aif;*.aiff", all is "*.wav;*.aif;*.aiff", used both in the
    // title and as the pattern of the first entry.
    const QString all = patterns.join(QLatin1Char(';'));
    // The entry's pattern part goes without the parentheses of its title:
    // a dialog would take "(*.wav" as a pattern and show no file at all.
    QString first = FormatStr(IDS_CB_ALL_COMMON_FILES, all, all);
    first.replace(QStringLiteral("|(") + all + QStringLiteral(")|"),
                  QStringLiteral("|") + all + QStringLiteral("|"));
    // The combined entry comes first, then each filter's entry as it returned it, then the entry
    // for all files.
    return first + entries + LoadStr(IDS_CB_ALL_FILES);
}

// ---------------------------------------------------------------- undo

void CVideoDoc::TakeCheckpoint() {
    // If the copy can't be made, nothing is pushed and the document is not marked as modified.
    auto snapshot = NewTimeline();
    if (!snapshot || FAILED(timeline_->CopyTo(snapshot)))
        return;
    undo_.push_back(std::move(snapshot));
    modified_ = true;
}

void CVideoDoc::OnEditUndo() {
    // The present content goes to redo first, then the newest undo entry is copied into the same
    // timeline object, so holders of GetTimeline keep a valid pointer. If the present cannot be
    // copied, both histories stay as they were.
    if (undo_.empty())
        return;
    auto current = NewTimeline();
    if (!current || FAILED(timeline_->CopyTo(current)))
        return;
    redo_.push_back(std::move(current));
    auto back = std::move(undo_.back());
    undo_.pop_back();
    back->CopyTo(timeline_);
    // Only code 3 is sent here, while New and Apply also send 1.
    Notify(3);
}

void CVideoDoc::OnEditRedo() {
    // This mirrors undo: the present goes to undo and the newest redo entry is copied back into
    // the same timeline.
    if (redo_.empty())
        return;
    auto current = NewTimeline();
    if (!current || FAILED(timeline_->CopyTo(current)))
        return;
    undo_.push_back(std::move(current));
    auto back = std::move(redo_.back());
    redo_.pop_back();
    back->CopyTo(timeline_);
    Notify(3);
}

} // namespace zevlo::cutbay
