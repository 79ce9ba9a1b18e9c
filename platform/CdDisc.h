#pragma once
// Audio CDs on libcdio: an optical drive or a disc image (CUE/BIN, TOC/BIN,
// NRG) opened as a disc, its table of contents, the tray lock and the
// reading of audio sectors (with error correction on real drives). Texts
// given back as reasons are German, for the user.

#include "platform/HResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zevlo {

// One sector of CD audio: 1/75 second of 44.1 kHz 16-bit stereo.
inline constexpr int kCdSectorBytes = 2352;
inline constexpr int kCdSectorsPerSecond = 75;

struct CdTrackEntry {
    std::int32_t startSector = 0; // logical sector number (the first is 0)
    std::int32_t sectorCount = 0; // up to the next track, the last up to the lead-out
    bool audio = true;
};

class ICdDisc {
public:
    virtual ~ICdDisc() = default;
    // The drive or image path it was opened with.
    virtual std::string Path() const = 0;
    virtual bool IsImage() const = 0;
    // Prevents (true) or allows (false) taking the disc out. An image has no
    // tray: S_FALSE, nothing done.
    virtual HRESULT LockTray(bool prevent) = 0;
    // The tracks in order. Fails with a reason when the disc has none or
    // its table of contents does not hold together.
    virtual HRESULT ReadToc(std::vector<CdTrackEntry>& tracks, std::string& why) = 0;
    // The disc's title from its CD-Text; empty when it has none.
    virtual std::string Title() = 0;
    // Reads count sectors from sector first as raw CD audio (little-endian
    // 16-bit stereo, 2352 bytes a sector). Real drives read with error
    // correction; a sector that cannot be recovered fails the read with the
    // reason. abort, when given and set, ends retries early (E_ABORT).
    virtual HRESULT ReadAudio(std::int32_t first, std::int32_t count, std::uint8_t* buffer,
                              std::string& why, const std::atomic<bool>* abort = nullptr) = 0;
};

// Opens a drive (/dev/sr0) or an image file as a disc.
HRESULT OpenCdDisc(const std::string& path, std::unique_ptr<ICdDisc>& disc, std::string& why);

// What OpenCdDisc uses; tests put a double in (and restore it).
using CdOpenFunction =
    std::function<HRESULT(const std::string& path, std::unique_ptr<ICdDisc>&, std::string& why)>;
CdOpenFunction& CdOpener();
// The disc on libcdio, whatever CdOpener says. errorCorrection reads an
// image the way a drive is read (tests of the drives' reading use it).
HRESULT OpenLibcdioDisc(const std::string& path, std::unique_ptr<ICdDisc>& disc, std::string& why,
                        bool errorCorrection = false);

// The machine's optical drives (device paths), in a stable order.
std::vector<std::string> EnumerateOpticalDrives();
using DriveListFunction = std::function<std::vector<std::string>()>;
DriveListFunction& OpticalDriveLister();

// True when the path names a disc image rather than a drive.
bool IsCdImagePath(const std::string& path);

} // namespace zevlo
