/*
 * Builds film strips for clips from pictures that are decoded off the UI thread. Strip runs on the
 * UI thread: for each tile it looks up the picture for the clip's file and step in pictures_, and
 * asks for missing ones through Request, which records them in asked_ so that each is queued once.
 * The worker thread, started in the constructor, takes keys from queue_ under mutex_, decodes the
 * picture and posts it back with a queued call. Arrived then stores it and clears asked_ on the UI
 * thread, and PicturesArrived tells the owner to redraw.
 */
#include "cutbay/app/ClipFilmstrips.h"

#include "editlib/ClipReaders.h"

#include <QPainter>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace zevlo::cutbay {

namespace {
// Strips wider than this (a long clip zoomed far in) are not drawn.
constexpr int kWidestStrip = 32768;
// Readers kept open by the worker, the least recently used closed first.
constexpr std::size_t kOpenReaders = 4;
} // namespace

CClipFilmstrips::CClipFilmstrips(QObject* parent) : QObject(parent) {
    worker_ = std::thread([this] { Work(); });
}

CClipFilmstrips::~CClipFilmstrips() {
    {
        // Pending keys are dropped so that the worker returns at its next wake instead of decoding
        // them; join waits for a decode that is already under way.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

QImage CClipFilmstrips::Strip(const ClipInfo& clip, const QSize& size) {
    const std::int64_t span = clip.mediaStop - clip.mediaStart;
    if (clip.fileName.isEmpty() || span <= 0 || size.height() < 8 || size.width() < 1 ||
        size.width() > kWidestStrip)
        return {};
    const int tileHeight = size.height();
    // Tiles keep the pictures' 96:72 shape at the strip's height and are at least 8 wide, so a
    // strip 36 high gets tiles 48 wide. For a strip 200 wide the tiles start at x = 0, 48, 96, 144
    // and 192, and the last tile's middle is clamped to 199; QPainter clips its overhang.
    const int tileWidth = std::max(8, tileHeight * kPictureWidth / kPictureHeight);
    QImage strip(size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    bool any = false;
    for (int x = 0; x < size.width(); x += tileWidth) {
        // The time of the tile's middle within the source.
        const int middle = std::min(x + tileWidth / 2, size.width() - 1);
        const std::int64_t t =
            clip.mediaStart + static_cast<std::int64_t>(static_cast<double>(span) * middle /
                                                        static_cast<double>(size.width()));
        // The tile's time, rounded down to whole steps, names the picture, so neighbouring tiles
        // within one step share it; negative times count as step 0.
        const Key key{clip.fileName, std::max<std::int64_t>(t, 0) / kStep};
        const auto it = pictures_.find(key);
        if (it == pictures_.end()) {
            Request(key);
            continue;
        }
        // A null picture was tried and cannot be had, so its tile stays empty and it is not asked
        // for again.
        if (it->second.isNull())
            continue;
        p.drawImage(QRect(x, 0, tileWidth - 1, tileHeight), it->second);
        any = true;
    }
    p.end();
    // Null until at least one picture is drawn, so a caller can tell a strip with nothing in it
    // yet from one that has pictures.
    return any ? strip : QImage();
}

void CClipFilmstrips::Hold(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

void CClipFilmstrips::Request(const Key& key) {
    // A key already asked for that has not yet arrived is not queued again.
    if (!asked_.insert(key).second)
        return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(key);
    }
    wake_.notify_one();
}

void CClipFilmstrips::Arrived(const Key& key, const QImage& picture) {
    pictures_[key] = picture;
    asked_.erase(key);
    emit PicturesArrived();
}

void CClipFilmstrips::Work() {
    // Pictures for the editor wait for playing and exporting, not the
    // other way round.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    struct Open {
        std::unique_ptr<edit::CVideoReader> reader; // null: the file cannot be read
        std::uint64_t used = 0;
    };
    std::map<QString, Open> readers;
    std::uint64_t clock = 0;
    edit::VideoFormat format;
    format.width = kPictureWidth;
    format.height = kPictureHeight;
    format.pixelFormat = AV_PIX_FMT_RGB24;

    for (;;) {
        Key key;
        {
            std::unique_lock lock(mutex_);
            // Waits while held or while nothing is queued; stopping ends the wait even for a held
            // worker.
            wake_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
            if (stopping_)
                return;
            key = queue_.front();
            queue_.pop_front();
        }
        auto it = readers.find(key.first);
        if (it == readers.end()) {
            // At most four files stay open, and the one used least recently is closed to make
            // room.
            if (readers.size() >= kOpenReaders) {
                auto oldest = std::min_element(
                    readers.begin(), readers.end(),
                    [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
                readers.erase(oldest);
            }
            Open open;
            open.reader =
                std::make_unique<edit::CVideoReader>(format, edit::StretchMode::PreserveAspect);
            std::string why;
            if (!open.reader->Open(key.first.toStdString(), why))
                open.reader.reset();
            it = readers.emplace(key.first, std::move(open)).first;
        }
        it->second.used = ++clock;
        QImage picture;
        if (it->second.reader) {
            // Decodes the middle of the step: step 3 shows the source at 3.5 steps.
            const auto frame = it->second.reader->PictureAt(key.second * kStep + kStep / 2);
            // The QImage only wraps the frame's buffer, so it is copied before the frame goes
            // away; a frame in any other pixel format leaves the picture null.
            if (frame && frame->format == AV_PIX_FMT_RGB24)
                picture = QImage(frame->data[0], frame->width, frame->height, frame->linesize[0],
                                 QImage::Format_RGB888)
                              .copy();
        }
        // The queued call hands the result to the UI thread, the only thread that touches
        // pictures_ and asked_.
        QMetaObject::invokeMethod(
            this, [this, key, picture] { Arrived(key, picture); }, Qt::QueuedConnection);
    }
}

} // namespace zevlo::cutbay
