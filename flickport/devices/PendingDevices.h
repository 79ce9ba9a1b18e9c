#pragma once
// Devices whose sources and targets are still being built: they carry their
// class, name, picture, identifier and direction, and report themselves
// unavailable until their own work fills them in.

#include "flickport/devices/Device.h"

namespace zevlo {

inline constexpr Guid DEVICEID_ComputerSource = "{ACDB2735-47A1-42EA-BCBC-2B144CF8B670}"_guid;
inline constexpr Guid DEVICEID_PSPSource = "{C58E9DC5-BAAA-4DB3-99BC-9B764E1C9AF1}"_guid;
inline constexpr Guid DEVICEID_VideoDVD = "{AAF47919-1B26-4B40-825C-4C194B13AB9E}"_guid;
inline constexpr Guid DEVICEID_YouTube = "{644A43C1-7682-498A-BA9F-B96B8786B7E3}"_guid;
inline constexpr Guid DEVICEID_SlideShow = "{9F187A1B-D326-4F54-BCFB-5A4AD54C7602}"_guid;
inline constexpr Guid DEVICEID_AudioCD = "{F455A046-D0D1-4431-82C9-80C9F86ECDE3}"_guid;
inline constexpr Guid DEVICEID_PSPTarget = "{8BDC3001-5C12-4264-B316-08A7BE17F775}"_guid;
inline constexpr Guid DEVICEID_PSPGoTarget = "{520FC0A7-2E70-4EC7-A8BB-007FBBA6B289}"_guid;

// The computer source: files of a folder. Its page comes with the window;
// given paths (the send-to start) it already creates and builds tasks.
class CComputerSrcDev final : public CSourceDevice {
public:
    static constexpr Guid kDeviceId = DEVICEID_ComputerSource;
    CComputerSrcDev();
    // Its page lists sound files too.
    int TitleFileKinds() const override { return kMovieFiles | kSoundFiles; }
};

class CPendingSource : public CSourceDevice {
public:
    CPendingSource(int nameId, int bitmap, const Guid& deviceId);
    bool IsAvailable() override { return false; }
};

} // namespace zevlo
