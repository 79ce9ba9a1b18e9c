/*
 * Holds the open-read-close cycle of one drive or image in CCdDrive, next to a WAV writer that
 * opens the disc on its own. Open keeps tracks and title only after the table of contents has been
 * read. Close undoes the tray lock and forgets them, and Open begins with Close, so an open drive
 * can be reopened. WriteTrackWave writes a 44-byte RIFF header and then the track's raw sectors in
 * chunks into a ".part" file, which is renamed only on success.
 */
#include "CdDrive.h"

#include <QFile>

#include <algorithm>

namespace zevlo {

CCdDrive::~CCdDrive() {
    Close();
}

bool CCdDrive::Open(const QString& drive) {
    Close();
    error_.clear();
    std::string why;
    std::unique_ptr<ICdDisc> disc;
    if (FAILED(OpenCdDisc(QFile::encodeName(drive).toStdString(), disc, why)) || !disc) {
        error_ = QString::fromStdString(why);
        return false;
    }
    disc_ = std::move(disc);
    // A failed lock (a drive without one) does not stop the reading.
    disc_->LockTray(true);
    // Set whatever the lock returned, so Close tries the unlock in every case.
    locked_ = true;
    std::vector<CdTrackEntry> tracks;
    if (FAILED(disc_->ReadToc(tracks, why)) || tracks.empty()) {
        error_ = QString::fromStdString(why);
        // error_ was set first and Close does not clear it, so LastError still explains the
        // failure.
        Close();
        return false;
    }
    tracks_ = std::move(tracks);
    title_ = QString::fromStdString(disc_->Title());
    return true;
}

void CCdDrive::Close() {
    if (disc_ && locked_)
        disc_->LockTray(false);
    locked_ = false;
    tracks_.clear();
    title_.clear();
    disc_.reset();
}

} // namespace zevlo

namespace zevlo {

namespace {

// WAV fields are little-endian: low byte first, and for put32 the low half first.
void put16(QByteArray& b, std::uint16_t v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v & 0xffff));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

HRESULT WriteTrackWave(const QString& drive, int index, const QString& path, QString& why,
                       const std::atomic<bool>* abort) {
    std::unique_ptr<ICdDisc> disc;
    std::string reason;
    std::vector<CdTrackEntry> tracks;
    HRESULT hr = OpenCdDisc(QFile::encodeName(drive).toStdString(), disc, reason);
    if (SUCCEEDED(hr))
        hr = disc->ReadToc(tracks, reason);
    if (FAILED(hr)) {
        why = QString::fromStdString(reason);
        return hr;
    }
    // A data track or an index past the table of contents is refused before any file is created.
    if (index < 0 || index >= static_cast<int>(tracks.size()) || !tracks[index].audio) {
        why = QStringLiteral("Spur %1 ist keine Musikspur dieser Disk.").arg(index + 1);
        return E_INVALIDARG;
    }
    const CdTrackEntry track = tracks[index];
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(track.sectorCount) * kCdSectorBytes;
    QByteArray header;
    header.append("RIFF");
    // The RIFF size excludes the 8 bytes of "RIFF" and the size itself: 44 header bytes minus 8
    // gives the 36.
    put32(header, 36 + dataBytes);
    header.append("WAVEfmt ");
    put32(header, 16);
    put16(header, 1); // PCM
    put16(header, 2);
    put32(header, 44100);
    // Byte rate 176400 and block align 4: two channels of 2-byte samples.
    put32(header, 44100 * 4);
    put16(header, 4);
    put16(header, 16);
    header.append("data");
    put32(header, dataBytes);

    const QString part = path + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(header) != header.size()) {
        why = out.errorString();
        return E_FAIL;
    }
    disc->LockTray(true);
    constexpr std::int32_t kChunk = 75;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk) * kCdSectorBytes);
    hr = S_OK;
    // The loop stops at the first failed read or write, and why keeps that failure's text.
    for (std::int32_t done = 0; done < track.sectorCount && SUCCEEDED(hr);) {
        // The track is read in pieces of at most 75 sectors. A 200-sector track is read as 75, 75
        // and 50.
        const std::int32_t n = std::min(kChunk, track.sectorCount - done);
        hr = disc->ReadAudio(track.startSector + done, n, buffer.data(), reason, abort);
        if (FAILED(hr)) {
            why = QString::fromStdString(reason);
        } else if (out.write(reinterpret_cast<const char*>(buffer.data()),
                             qint64(n) * kCdSectorBytes) != qint64(n) * kCdSectorBytes) {
            why = out.errorString();
            hr = E_FAIL;
        }
        done += n;
    }
    // Unlocked whether the reads succeeded or not.
    disc->LockTray(false);
    if (SUCCEEDED(hr) && !out.flush()) {
        why = out.errorString();
        hr = E_FAIL;
    }
    out.close();
    if (SUCCEEDED(hr)) {
        // QFile::rename does not overwrite an existing file, so an older copy under the final name
        // is removed first.
        QFile::remove(path);
        if (!QFile::rename(part, path)) {
            why = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(path);
            hr = E_FAIL;
        }
    }
    if (FAILED(hr))
        QFile::remove(part);
    return hr;
}

} // namespace zevlo
