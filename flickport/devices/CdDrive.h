#pragma once
// An optical drive (or disc image) opened to read its table of contents:
// the tray is locked while it is open and unlocked whenever it closes, on
// failure and on destruction too.

#include "platform/CdDisc.h"

#include <QString>

#include <memory>
#include <vector>

namespace zevlo {

class CCdDrive {
public:
    CCdDrive() = default;
    ~CCdDrive();
    CCdDrive(const CCdDrive&) = delete;
    CCdDrive& operator=(const CCdDrive&) = delete;

    // Closes what was open, opens the drive or image, locks the tray and
    // reads the tracks. True when at least one track was found; otherwise
    // the tray is unlocked, the drive closed and LastError says why.
    bool Open(const QString& drive);
    // Unlocks the tray, forgets the tracks and closes the drive.
    void Close();
    bool IsOpen() const { return disc_ != nullptr; }

    const std::vector<CdTrackEntry>& Tracks() const { return tracks_; }
    // The disc's CD-Text title, read while open; empty without one.
    const QString& Title() const { return title_; }
    const QString& LastError() const { return error_; }

private:
    std::unique_ptr<ICdDisc> disc_;
    std::vector<CdTrackEntry> tracks_;
    QString title_;
    QString error_;
    bool locked_ = false;
};

} // namespace zevlo

namespace zevlo {

// Writes one track (0-based) of a drive or image as a WAV file of 44.1 kHz
// 16-bit stereo, for the desktop's player; the tray is locked while it
// reads. The file appears under its name only when complete.
HRESULT WriteTrackWave(const QString& drive, int index, const QString& path, QString& why,
                       const std::atomic<bool>* abort = nullptr);

} // namespace zevlo
