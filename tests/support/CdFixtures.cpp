/*
 * Audio CD helpers for tests. MakeCdImage writes a cue sheet and its image into the test home, and
 * WaveData and TrackBytes pull raw sample bytes from a WAV file and from one track of that image.
 * FakeCdDrives replaces the global disc opener and drive lister while it lives. Added paths open
 * their image wrapped in CountingDisc, which records opens and tray locks in a shared CdDriveState
 * and fails reads that cover its bad sector.
 */
#include "CdFixtures.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zevlo::test {

QString MakeCdImage(const QString& fileName, const std::vector<tools::CdImageTrack>& tracks) {
    const QString path = TestHome() + QLatin1Char('/') + fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    tools::CdImageOptions opt;
    opt.cuePath = QFile::encodeName(path).toStdString();
    opt.tracks = tracks;
    std::string error;
    // A failed generation is reported through EXPECT, and the path is still returned.
    EXPECT_TRUE(tools::GenerateCdImage(opt, error)) << error;
    return path;
}

QByteArray WaveData(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // Chunks start after the 12-byte RIFF header. Each one has a four-byte id and a little-endian
    // 32-bit size, and an odd size is followed by a pad byte, so a 17-byte chunk at 12 puts the
    // next at 38. The result is empty when the file can't be opened or has no data chunk.
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = quint8(all[at + 4]) | quint8(all[at + 5]) << 8 |
                             quint8(all[at + 6]) << 16 | quint32(quint8(all[at + 7])) << 24;
        if (id == "data")
            return all.mid(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

QByteArray TrackBytes(const QString& cuePath, const std::vector<tools::CdImageTrack>& tracks,
                      int index) {
    QString bin = cuePath;
    // The four characters from the last dot are replaced, so disc.cue becomes disc.bin.
    bin.replace(bin.lastIndexOf(QLatin1Char('.')), 4, QStringLiteral(".bin"));
    QFile f(bin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    qint64 start = 0;
    // Tracks lie back to back, so with 100 and 50 sectors track 1 starts at 100 * kCdSectorBytes.
    // index must be below tracks.size().
    for (int i = 0; i < index; ++i)
        start += qint64(tracks[i].sectors) * kCdSectorBytes;
    f.seek(start);
    return f.read(qint64(tracks[index].sectors) * kCdSectorBytes);
}

namespace {

// A drive holding an image: the image answers, the lock is counted.
class CountingDisc final : public ICdDisc {
public:
    // state_ is shared with the drive's entry in FakeCdDrives, so settings the test changes later
    // reach discs already open.
    CountingDisc(std::unique_ptr<ICdDisc> inner, std::string path,
                 std::shared_ptr<CdDriveState> state)
        : inner_(std::move(inner)), path_(std::move(path)), state_(std::move(state)) {}
    std::string Path() const override { return path_; }
    bool IsImage() const override { return false; }
    HRESULT LockTray(bool prevent) override {
        // Only counts: the call always succeeds.
        ++(prevent ? state_->locks : state_->unlocks);
        return S_OK;
    }
    HRESULT ReadToc(std::vector<CdTrackEntry>& tracks, std::string& why) override {
        return inner_->ReadToc(tracks, why);
    }
    std::string Title() override { return inner_->Title(); }
    HRESULT ReadAudio(std::int32_t first, std::int32_t count, std::uint8_t* buffer,
                      std::string& why, const std::atomic<bool>* abort) override {
        const std::int32_t bad = state_->badSector;
        // Fails when the bad sector lies in [first, first + count). With badSector 150 and first
        // 100, a count of 75 fails, while a count of 50 passes on to the image.
        if (bad >= first && bad < first + count) {
            why = "Sektor " + std::to_string(bad) +
                  " ließ sich auch nach 20 Versuchen nicht "
                  "fehlerfrei lesen (Lesefehler des Laufwerks).";
            return E_FAIL;
        }
        return inner_->ReadAudio(first, count, buffer, why, abort);
    }

private:
    std::unique_ptr<ICdDisc> inner_;
    std::string path_;
    std::shared_ptr<CdDriveState> state_;
};

} // namespace

FakeCdDrives::FakeCdDrives() : previousOpener_(CdOpener()), previousLister_(OpticalDriveLister()) {
    // The lambdas capture this, and the destructor puts the saved opener and lister back, so
    // nested fakes must end in reverse order.
    CdOpener() = [this](const std::string& path, std::unique_ptr<ICdDisc>& disc,
                        std::string& why) -> HRESULT {
        const auto it = drives_.find(path);
        if (it == drives_.end())
            return OpenLibcdioDisc(path, disc, why);
        auto state = it->second;
        // Every open is counted, even one that then fails because no disc is inserted.
        ++state->opens;
        if (!state->inserted) {
            why = "Im Laufwerk liegt keine Disk.";
            return E_FAIL;
        }
        // The disc is read as a drive reads it: through error correction.
        std::unique_ptr<ICdDisc> inner;
        const HRESULT hr =
            OpenLibcdioDisc(QFile::encodeName(state->image).toStdString(), inner, why, true);
        if (FAILED(hr))
            return hr;
        disc = std::make_unique<CountingDisc>(std::move(inner), path, state);
        return S_OK;
    };
    // Lists every added path, whether or not a disc is inserted.
    OpticalDriveLister() = [this] {
        std::vector<std::string> list;
        for (const auto& [path, state] : drives_)
            list.push_back(path);
        return list;
    };
}

FakeCdDrives::~FakeCdDrives() {
    CdOpener() = previousOpener_;
    OpticalDriveLister() = previousLister_;
}

std::shared_ptr<CdDriveState> FakeCdDrives::Add(const QString& devicePath, const QString& image) {
    auto state = std::make_shared<CdDriveState>();
    state->image = image;
    // Adding a path twice replaces its state. The returned pointer lets the test change inserted
    // or badSector later.
    drives_[QFile::encodeName(devicePath).toStdString()] = state;
    return state;
}

} // namespace zevlo::test
