#include "MediaDetails.h"

#include "mediagraph/MediaInfo.h"
#include "mediagraph/ui/Thumbnail.h"
#include "platform/ObjectFactory.h"
#include "platform/Process.h"
#include "platform/StringTable.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zevlo {

FileDate DateOf(qint64 fileTime) {
    if (fileTime <= 0)
        return {};
    const QDate d = QDateTime::fromSecsSinceEpoch(fileTime).toLocalTime().date();
    if (!d.isValid())
        return {};
    return {d.day(), d.month(), d.year()};
}

namespace {

// Opens the file through the media-information component. Until the file
// tells more it is of unknown format, with the placeholder picture.
CCacheItem readFromMedia(const DetailsRequest& r) {
    const FileDate& d = r.date;
    CCacheItem item{r.placeholder, FormatStr(226, r.displayName, d.day, d.month, d.year)};
    std::shared_ptr<IMediaInfo> info;
    if (FAILED(CoCreateInstance(CLSID_MediaInfo, info)) || !info ||
        FAILED(info->Open(r.path.toStdString())))
        return item;
    double duration = 0;
    bool video = false, audio = false;
    info->GetDuration(duration);
    info->HasVideo(video);
    info->HasAudio(audio);
    const int whole = static_cast<int>(std::max(0.0, duration));
    if (video) {
        int w = 0, h = 0;
        info->GetVideoSize(w, h);
        item.text =
            FormatStr(225, r.displayName, whole / 60, whole % 60, w, h, d.day, d.month, d.year);
        std::vector<std::uint8_t> dib;
        if (SUCCEEDED(info->GetFrame(duration / 2, 64, 48, dib))) {
            const QImage picture = ImageFromDib(dib);
            if (!picture.isNull())
                item.picture = picture;
        }
    } else if (audio) {
        int rate = 0, channels = 0, bits = 0;
        info->GetAudioFormat(rate, channels, bits);
        item.text = FormatStr(232, r.displayName, whole / 60, whole % 60, rate, channels, bits,
                              d.day, d.month, d.year);
    }
    return item;
}

} // namespace

// ---------------------------------------------------------------- cache

struct CMediaDetailsCache::State {
    mutable std::mutex mutex;
    std::condition_variable stored; // a file read by some thread is in the cache now
    QHash<QString, CCacheItem> items;
    QSet<QString> reading; // files some thread is reading now
    int waiting = 0;       // threads waiting for one of those
    std::atomic<int> reads{0};
};

CMediaDetailsCache::CMediaDetailsCache() : state_(std::make_unique<State>()) {}

CMediaDetailsCache& CMediaDetailsCache::Instance() {
    static CMediaDetailsCache cache;
    return cache;
}

CCacheItem CMediaDetailsCache::Details(const DetailsRequest& request) {
    State& s = *state_;
    {
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (auto it = s.items.constFind(request.path); it != s.items.constEnd())
                return *it;
            if (!s.reading.contains(request.path))
                break;
            ++s.waiting;
            s.stored.wait(lock);
            --s.waiting;
        }
        s.reading.insert(request.path);
    }
    ++s.reads;
    CCacheItem item;
    try {
        item = readFromMedia(request);
    } catch (...) {
        // Whatever went wrong, the file counts as unreadable and those that
        // wait for it go on.
        const FileDate& d = request.date;
        item = {request.placeholder, FormatStr(226, request.displayName, d.day, d.month, d.year)};
    }
    {
        std::lock_guard lock(s.mutex);
        s.items.insert(request.path, item);
        s.reading.remove(request.path);
    }
    s.stored.notify_all();
    return item;
}

bool CMediaDetailsCache::Lookup(const QString& path, CCacheItem& item) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->items.constFind(path);
    if (it == state_->items.constEnd())
        return false;
    item = *it;
    return true;
}

void CMediaDetailsCache::Clear() {
    std::lock_guard lock(state_->mutex);
    state_->items.clear();
}

int CMediaDetailsCache::MediaReads() const {
    return state_->reads.load();
}

int CMediaDetailsCache::Waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

// ---------------------------------------------------------------- reader

struct CMediaDetailsReader::Batch {
    std::vector<Job> jobs;
    QObject* receiver = nullptr;
    Deliver deliver;
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t next = 0;             // the next job to take (under mutex)
    int reading = 0;                  // jobs being read now (under mutex)
    std::atomic<bool> stopped{false}; // set under mutex, by the receiver's thread
    int undelivered = 0;              // the receiver's thread only
};

namespace {
struct DetailsPool final : QThreadPool {
    DetailsPool() {
        // At least two threads, so that one slow file never holds up every list.
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        setObjectName(QStringLiteral("MediaDetails"));
    }
};
} // namespace

QThreadPool& CMediaDetailsReader::Pool() {
    // The cache is made first so that it outlives the pool's last reading.
    CMediaDetailsCache::Instance();
    static DetailsPool pool;
    return pool;
}

CMediaDetailsReader::CMediaDetailsReader(QObject* receiver, Deliver deliver)
    : receiver_(receiver), deliver_(std::move(deliver)) {}

CMediaDetailsReader::~CMediaDetailsReader() {
    Stop();
}

void CMediaDetailsReader::Start(std::vector<Job> jobs) {
    Stop();
    if (jobs.empty())
        return;
    auto batch = std::make_shared<Batch>();
    batch->jobs = std::move(jobs);
    batch->receiver = receiver_;
    batch->deliver = deliver_;
    batch->undelivered = static_cast<int>(batch->jobs.size());
    batch_ = batch;
    // A few files of this list at a time; each turn ends with the next one
    // queued behind the other lists' turns.
    const std::size_t runners = std::min<std::size_t>(
        batch->jobs.size(), static_cast<std::size_t>(Pool().maxThreadCount()));
    for (std::size_t i = 0; i < runners; ++i)
        Pool().start([batch] { RunOne(batch); });
}

void CMediaDetailsReader::RunOne(const std::shared_ptr<Batch>& batch) {
    LowerCurrentThreadPriority();
    std::size_t index = 0;
    {
        std::lock_guard lock(batch->mutex);
        if (batch->stopped || batch->next >= batch->jobs.size())
            return;
        index = batch->next++;
        ++batch->reading;
    }
    const Job& job = batch->jobs[index];
    const CCacheItem details = CMediaDetailsCache::Instance().Details(job.request);
    {
        std::lock_guard lock(batch->mutex);
        // Stop waits for this block, so the receiver still exists here.
        if (!batch->stopped) {
            QMetaObject::invokeMethod(
                batch->receiver,
                [batch, index, details] {
                    if (batch->stopped)
                        return;
                    --batch->undelivered;
                    batch->deliver(batch->jobs[index], details);
                },
                Qt::QueuedConnection);
            if (batch->next < batch->jobs.size())
                Pool().start([batch] { RunOne(batch); });
        }
        --batch->reading;
    }
    batch->idle.notify_all();
}

void CMediaDetailsReader::Stop() {
    if (!batch_)
        return;
    {
        std::unique_lock lock(batch_->mutex);
        batch_->stopped = true;
        batch_->idle.wait(lock, [this] { return batch_->reading == 0; });
    }
    batch_.reset();
}

bool CMediaDetailsReader::Busy() const {
    return batch_ && batch_->undelivered > 0;
}

} // namespace zevlo
