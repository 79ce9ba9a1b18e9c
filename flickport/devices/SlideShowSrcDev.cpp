#include "SlideShowSrcDev.h"

#include "Reporter.h"
#include "editlib/ClipReaders.h"
#include "flickport/conversion/TranscodeTask.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace zevlo {

namespace {

constexpr double kUnitsPerSecond = 10'000'000.0;

void registerEditingObjects() {
    static std::once_flag once;
    std::call_once(once, [] { edit::RegisterEditingObjects(); });
}

// Whether the engine's picture reader shows the file.
bool engineReads(const QString& path) {
    edit::VideoFormat small;
    small.width = 64;
    small.height = 48;
    small.pixelFormat = AV_PIX_FMT_BGRA;
    edit::CVideoReader reader(small, edit::StretchMode::PreserveAspect);
    std::string why;
    return reader.Open(QFile::encodeName(path).toStdString(), why) && reader.PictureAt(0);
}

} // namespace

CSlideShowSrcDev::CSlideShowSrcDev() : CSlideShowSrcDev(DefaultSlideShowPath()) {}

CSlideShowSrcDev::CSlideShowSrcDev(const QString& settingsFile) : settingsPath(settingsFile) {
    registerEditingObjects();
    name = LoadStr(289);
    bitmapId = 387;
    id = DEVICEID_SlideShow;
    direction = 0;
    // Pictures as 32-bit RGB frames of 720 x 576 at 25 per second; sound as
    // 16-bit stereo at 48 kHz.
    videoType = MediaType::rawVideo(720, 576, AV_PIX_FMT_BGRA, {25, 1});
    audioType = MediaType::rawAudio(48000, 2, AV_SAMPLE_FMT_S16);

    bool damaged = false;
    SlideShowList list = ReadSlideShowFile(settingsPath, &damaged);
    slides = std::move(list.slides);
    musicPath = std::move(list.musicPath);
    if (damaged) {
        // What could be read is kept; the damaged file stays beside it
        // before the next save replaces it.
        const QString copy = settingsPath + QStringLiteral(".beschaedigt");
        QFile::remove(copy);
        QFile::copy(settingsPath, copy);
        Reporter().ShowError(FormatStr(resources::IDS_SLIDESHOW_DAMAGED, settingsPath, copy));
    }
}

CSlideShowSrcDev::~CSlideShowSrcDev() {
    Save();
    renderEngine.reset();
    retired_.clear();
    timeline.reset();
}

bool CSlideShowSrcDev::Save() {
    QString reason;
    if (WriteSlideShowFile(settingsPath, {slides, musicPath}, reason)) {
        lastSaveError_.clear();
        return true;
    }
    // Told once: the next change tries again, and says so only when the
    // cause is another.
    const QString text = FormatStr(resources::IDS_SLIDESHOW_NOT_SAVED, settingsPath, reason);
    if (text != lastSaveError_)
        Reporter().ShowError(text);
    lastSaveError_ = text;
    return false;
}

void CSlideShowSrcDev::InsertSlide(int after, const QString& picturePath) {
    CSlideInfo slide;
    slide.picturePath = picturePath;
    const int at = after < 0 ? 0 : std::min<int>(after + 1, static_cast<int>(slides.size()));
    slides.insert(slides.begin() + at, std::move(slide));
    Save();
}

void CSlideShowSrcDev::RemoveSlides(std::vector<int> indexes) {
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes)
        if (i >= 0 && i < static_cast<int>(slides.size()))
            slides.erase(slides.begin() + i);
    Save();
}

void CSlideShowSrcDev::SetDuration(int index, float seconds) {
    if (index < 0 || index >= static_cast<int>(slides.size()))
        return;
    slides[static_cast<std::size_t>(index)].duration = seconds;
    Save();
}

void CSlideShowSrcDev::SetMusic(const QString& path) {
    musicPath = path;
    Save();
}

QString CSlideShowSrcDev::SlideText(int index) const {
    const CSlideInfo& slide = slides.at(static_cast<std::size_t>(index));
    return FormatStr(292, FileNameOf(slide.picturePath), static_cast<double>(slide.duration));
}

bool CSlideShowSrcDev::ListTitles(std::vector<SourceTitle>& titles, QString&) {
    titles.clear();
    for (int i = 0; i < static_cast<int>(slides.size()); ++i)
        titles.push_back({slides[static_cast<std::size_t>(i)].picturePath, SlideText(i)});
    return true;
}

QString CSlideShowSrcDev::readablePicture(const QString& path) {
    // Each picture is tried once per change of the file, not per build.
    const QFileInfo info(path);
    const QString state = QStringLiteral("%1|%2|%3")
                              .arg(info.absoluteFilePath(), QString::number(info.size()),
                                   QString::number(info.lastModified().toMSecsSinceEpoch()));
    if (const auto known = readable_.find(state);
        known != readable_.end() && (known->second == path || QFileInfo::exists(known->second)))
        return known->second;
    QString readable = decodedPicture(path);
    readable_[state] = readable;
    return readable;
}

QString CSlideShowSrcDev::decodedPicture(const QString& path) {
    if (engineReads(path))
        return path;
    const QFileInfo info(path);
    QImage image(path);
    if (image.isNull())
        return path; // the engine shows black for it and reports it
    // A copy the engine reads, named after the picture and its state, so
    // that it is made once per change of the picture.
    if (pictureCache_.isEmpty()) {
        pictureCache_ = SpecialFolderPath(SpecialFolder::Temp) +
                        QStringLiteral("/zevlo-diashow-%1").arg(::getuid());
        QDir().mkpath(pictureCache_);
    }
    const QByteArray key = QFile::encodeName(info.absoluteFilePath()) + '|' +
                           QByteArray::number(info.size()) + '|' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString copy =
        pictureCache_ + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
        QStringLiteral(".png");
    if (QFileInfo(copy).isFile())
        return copy;
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit())
        return path;
    return copy;
}

HRESULT CSlideShowSrcDev::BuildTimeline() {
    // 1. The last build's objects go; an engine whose graph is still held
    // (a queued task, a preview) is kept until then, for releasing it
    // would stop that graph.
    std::erase_if(retired_, [](const std::shared_ptr<edit::CRenderEngine>& engine) {
        std::shared_ptr<IGraphBuilder> graph;
        engine->GetFilterGraph(graph);
        return graph.use_count() <= 2; // the engine's and this one
    });
    if (renderEngine)
        retired_.push_back(std::move(renderEngine));
    renderEngine.reset();
    timeline.reset();
    totalTime = 0;

    // 2. The timeline.
    std::shared_ptr<edit::CTimelineObject> made;
    HRESULT hr = CoCreateInstance(edit::CLSID_Timeline, made);
    if (FAILED(hr))
        return hr;
    if (!made)
        return E_FAIL;
    timeline = made;

    // 3. The groups: pictures, then sound.
    const edit::GroupPtr video = timeline->AddGroup(edit::CGroup::Kind::Video);
    video->video.width = videoType.video.width;
    video->video.height = videoType.video.height;
    video->video.pixelFormat = static_cast<AVPixelFormat>(videoType.video.pixelFormat);
    video->video.frameRate = {25, 1};
    const edit::GroupPtr audio = timeline->AddGroup(edit::CGroup::Kind::Audio);
    audio->audio.sampleRate = audioType.audio.sampleRate;
    audio->audio.channels = audioType.audio.channels;

    // 4. The pictures one after the other on one track, letterboxed.
    const edit::TrackPtr pictures = video->InsertTrack(0);
    REFERENCE_TIME start = 0;
    for (const CSlideInfo& slide : slides) {
        const REFERENCE_TIME stop =
            start +
            static_cast<REFERENCE_TIME>(static_cast<double>(slide.duration) * kUnitsPerSecond);
        auto clip = std::make_shared<edit::CClip>(
            QFile::encodeName(readablePicture(slide.picturePath)).toStdString());
        clip->mediaStart = start;
        clip->mediaStop = stop;
        clip->start = start;
        clip->stop = stop;
        clip->stretch = edit::StretchMode::PreserveAspect;
        pictures->AddClip(clip);
        start = stop;
    }
    totalTime = start;

    // 5. The music from the start, cut at the last picture's end.
    if (!musicPath.isEmpty()) {
        const edit::TrackPtr music = audio->InsertTrack(-1);
        auto clip = std::make_shared<edit::CClip>(QFile::encodeName(musicPath).toStdString());
        clip->mediaStart = 0;
        clip->mediaStop = totalTime;
        clip->start = 0;
        clip->stop = totalTime;
        music->AddClip(clip);
    }

    // 6. The engine and its graph, one output pin per group.
    std::shared_ptr<edit::CRenderEngine> engine;
    hr = CoCreateInstance(edit::CLSID_RenderEngine, engine);
    if (FAILED(hr))
        return hr;
    if (!engine)
        return E_FAIL;
    renderEngine = engine;
    if (FAILED(hr = renderEngine->SetTimelineObject(timeline)) ||
        FAILED(hr = renderEngine->SetRenderRange(0, totalTime)) ||
        FAILED(hr = renderEngine->ConnectFrontEnd()))
        return hr;
    return S_OK;
}

bool CSlideShowSrcDev::CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList*) {
    if (!target || FAILED(BuildTimeline()))
        return false;
    // An empty list makes a movie of no length: nothing to convert.
    if (totalTime <= 0)
        return false;
    std::shared_ptr<IGraphBuilder> graph;
    if (FAILED(renderEngine->GetFilterGraph(graph)) || !graph)
        return false;
    tasks.push_back(
        std::make_unique<CTranscodeTask>(this, target, LoadStr(289), QString(), false, graph));
    return true;
}

HRESULT CSlideShowSrcDev::BuildVideoSource(CTargetDevice*, CTranscodeTask* task) {
    auto graph = task ? task->GetGraph() : nullptr;
    if (!graph)
        return E_FAIL;
    // The task's graph is the one of the engine that made it, which need
    // not be the last one built.
    std::shared_ptr<edit::CRenderEngine> engine;
    auto owns = [&graph](const std::shared_ptr<edit::CRenderEngine>& candidate) {
        std::shared_ptr<IGraphBuilder> g;
        return candidate && SUCCEEDED(candidate->GetFilterGraph(g)) && g == graph;
    };
    if (owns(renderEngine))
        engine = renderEngine;
    for (const auto& candidate : retired_)
        if (!engine && owns(candidate))
            engine = candidate;
    if (!engine)
        return E_FAIL;
    PinPtr videoOut, audioOut;
    HRESULT hr = engine->GetGroupOutputPin(0, videoOut);
    if (FAILED(hr))
        return hr;
    hr = engine->GetGroupOutputPin(1, audioOut);
    if (FAILED(hr))
        return hr;
    PinPtr videoIn = task->GetVideoInput();
    if (!videoIn)
        return E_FAIL;
    PinPtr audioIn;
    hr = task->GetAudioInput(audioIn);
    if (FAILED(hr))
        return hr;
    hr = graph->Connect(audioOut, audioIn);
    if (FAILED(hr))
        return hr;
    return graph->Connect(videoOut, videoIn);
}

} // namespace zevlo
