#pragma once
// The details of media files as the media list shows them: a few lines of
// text and, for a movie, a picture from its middle. They are read through
// the media-information component on a small pool of background threads
// and kept in one cache for every list and the whole run. The cache's lock
// is held only to look up and store, never while a file is read, so a slow
// file holds up nobody but the lists that wait for that very file.

#include "mediagraph/ui/Thumbnail.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace zevlo {

// What the cache keeps of a file.
struct CCacheItem {
    QImage picture;
    QString text;
};

// A file date as the row texts show it.
struct FileDate {
    int day = 0, month = 0, year = 0; // 0 where the file time tells nothing
};
// The local date of a file time (seconds since the epoch; 0 or less: none).
FileDate DateOf(qint64 fileTime);

// One file whose details a list wants.
struct DetailsRequest {
    QString path;
    QString displayName;
    FileDate date;      // taken on the window's thread: local time is read there
    QImage placeholder; // kept for files that give no picture
};

// The process-wide cache of details.
class CMediaDetailsCache {
public:
    static CMediaDetailsCache& Instance();

    // The file's details from the cache, or read now and cached. A file
    // that cannot be read is cached as of unknown format and not tried again
    // in this run. While one thread reads a file, others that want the same
    // file wait for that reading; others go on.
    CCacheItem Details(const DetailsRequest& request);
    // The cached details, without reading.
    bool Lookup(const QString& path, CCacheItem& item) const;
    void Clear();
    // How often a file was opened to fill the cache.
    int MediaReads() const;
    // How many threads wait now for a file that another thread reads.
    int Waiting() const;

private:
    CMediaDetailsCache();
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the details of one list's rows in the background, on the threads
// the lists share; each list's rows take turns with the others', so one
// long folder does not keep another list waiting. The results reach the
// list on its own thread.
class CMediaDetailsReader {
public:
    struct Job {
        int row;
        DetailsRequest request;
    };
    // deliver runs on receiver's thread, once for every job read.
    using Deliver = std::function<void(const Job& job, const CCacheItem& details)>;

    CMediaDetailsReader(QObject* receiver, Deliver deliver);
    ~CMediaDetailsReader();
    CMediaDetailsReader(const CMediaDetailsReader&) = delete;
    CMediaDetailsReader& operator=(const CMediaDetailsReader&) = delete;

    // Starts reading (stopping what was under way).
    void Start(std::vector<Job> jobs);
    // No further file is started; waits for the files being read and drops
    // every result not delivered yet. Call on the receiver's thread.
    void Stop();
    // True while files are read or results wait to be delivered.
    bool Busy() const;

    // The threads the readers share.
    static QThreadPool& Pool();

private:
    struct Batch;
    static void RunOne(const std::shared_ptr<Batch>& batch);
    QObject* receiver_;
    Deliver deliver_;
    std::shared_ptr<Batch> batch_;
};

} // namespace zevlo
