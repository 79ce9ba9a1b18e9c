#pragma once
// The CD audio source: told a drive (or disc image) and a 0-based track
// index, it reads that track as 44.1 kHz 16-bit stereo PCM on one output
// pin, with error correction on real drives. The tray stays locked while it
// reads. A sector that cannot be read fails the stream with the reason:
// there is never a silent gap.

#include "mediagraph/BaseFilter.h"
#include "platform/CdDisc.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zevlo {

inline constexpr Guid CLSID_CDDASource = "{D1A95825-3A54-4810-9A32-EC9A97F1AA48}"_guid;
inline constexpr Guid IID_ICddaTrack = "{B2634E80-E2BB-4D58-9912-A3A648339097}"_guid;

// Selects what the CD audio source reads.
class ICddaTrack : public virtual IUnknown {
public:
    // The drive's device path or a disc image's path.
    virtual HRESULT SetDrive(const std::string& drive) = 0;
    // The track, counted from 0; fails when the disc has no such audio track.
    virtual HRESULT SetTrack(std::uint16_t index) = 0;
};

class CCddaSource final : public CBaseFilter, public ICddaTrack {
public:
    CCddaSource();
    ~CCddaSource() override;

    HRESULT SetDrive(const std::string& drive) override;
    HRESULT SetTrack(std::uint16_t index) override;

    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    std::shared_ptr<IMediaSeeking> seekingFor(const CPin* pin) const override;

    // Sectors handed on in one sample (1/3 second).
    static constexpr int kSectorsPerSample = 25;

    class Seeking;

protected:
    HRESULT onStart() override;
    HRESULT onRun() override;
    void onStop() override;

private:
    void readLoop();
    void unlockTray();
    void closeDisc();

    mutable std::mutex mutex_;
    std::string drive_;
    int track_ = -1;
    std::unique_ptr<ICdDisc> disc_;
    bool locked_ = false;
    std::int32_t firstSector_ = 0;
    std::int32_t sectorCount_ = 0;
    std::int32_t startOffset_ = 0; // sectors into the track where reading starts
    std::int32_t stopOffset_ = -1; // sectors into the track where it ends (-1: the end)
    std::shared_ptr<Seeking> seeking_;
    std::thread thread_;
    std::atomic<bool> abort_{false};
};

} // namespace zevlo
