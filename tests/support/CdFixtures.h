#pragma once
// Audio CD fixtures: CUE/BIN images made in the test's home folder, and a
// stand-in for optical drives that serves such images as discs, counts the
// tray lock and can take the disc out or fail a sector.

#include "platform/CdDisc.h"
#include "tools/mediagen/CdImage.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <memory>

namespace zevlo::test {

// A CUE/BIN image in the test's home folder; fails the test on error.
QString MakeCdImage(const QString& fileName, const std::vector<tools::CdImageTrack>& tracks);
// The bytes of a track (0-based) in the image's BIN file.
QByteArray TrackBytes(const QString& cuePath, const std::vector<tools::CdImageTrack>& tracks,
                      int index);

// The PCM of a WAV file's data chunk; empty when it has none.
QByteArray WaveData(const QString& path);

struct CdDriveState {
    QString image;               // the disc in the drive
    bool inserted = true;        // false: the tray is empty
    std::int32_t badSector = -1; // a sector that cannot be read (-1: none)
    std::atomic<int> locks{0};
    std::atomic<int> unlocks{0};
    std::atomic<int> opens{0};
    int held() const { return locks.load() - unlocks.load(); }
};

// While it lives, the machine's optical drives are the ones added here
// ("/dev/sr-test0", ...), each serving an image as its disc with a tray
// lock that counts. Paths that are not such drives open as usual.
class FakeCdDrives {
public:
    FakeCdDrives();
    ~FakeCdDrives();
    std::shared_ptr<CdDriveState> Add(const QString& devicePath, const QString& image);

private:
    std::map<std::string, std::shared_ptr<CdDriveState>> drives_;
    CdOpenFunction previousOpener_;
    DriveListFunction previousLister_;
};

} // namespace zevlo::test
