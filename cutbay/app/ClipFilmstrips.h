#pragma once
// The film strips the editor draws on video clips: small pictures of the
// clip's source side by side across the clip, each showing the source at
// the time its place in the clip stands for. Pictures are decoded by a
// worker thread and kept per file and time; until a picture is there its
// place stays empty, and the owner is told when new pictures arrived.

#include "cutbay/controls/EditorModel.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace zevlo::cutbay {

class CClipFilmstrips : public QObject {
    Q_OBJECT
public:
    // Pictures are taken at whole multiples of this time of the source.
    static constexpr std::int64_t kStep = kUnitsPerSecond / 2;
    // The size pictures are decoded at (the strip scales them).
    static constexpr int kPictureWidth = 96;
    static constexpr int kPictureHeight = 72;

    explicit CClipFilmstrips(QObject* parent = nullptr);
    ~CClipFilmstrips() override;

    // The strip for a clip at a size: the pictures known so far, the rest
    // asked for. Null for clips without a file or time, or sizes too small.
    QImage Strip(const ClipInfo& clip, const QSize& size);
    // While held, no pictures are decoded (the preview plays): the machine
    // is the player's.
    void Hold(bool held);
    // How many pictures are kept (for tests and the curious).
    std::size_t PictureCount() const { return pictures_.size(); }

signals:
    // New pictures arrived: strips drawn before may look different now.
    void PicturesArrived();

private:
    using Key = std::pair<QString, std::int64_t>; // file, step number

    void Request(const Key& key);
    void Work();
    void Arrived(const Key& key, const QImage& picture);

    std::map<Key, QImage> pictures_; // UI thread only; null: cannot be had
    std::set<Key> asked_;            // UI thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Key> queue_;
    bool stopping_ = false;
    bool held_ = false;
    std::thread worker_;
};

} // namespace zevlo::cutbay
