#pragma once
// Windows Media profiles: the XML profile format read into a description of
// the streams an ASF file is to carry.

#include "mediagraph/Interfaces.h"

#include <string>
#include <vector>

namespace zevlo {

inline constexpr Guid CLSID_WMProfileManager = "{5A5E1000-0000-4000-8000-5A4556AF0200}"_guid;
inline constexpr Guid CLSID_WMAsfWriter = "{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}"_guid;
inline constexpr Guid IID_IConfigAsfWriter = "{45086030-F7E4-486A-B504-826BB5792A3B}"_guid;
inline constexpr HRESULT NS_E_INVALID_PROFILE = MakeHResult(0xC00D0BC6);

struct WMStreamConfig {
    Guid majortype;
    int streamNumber = 0;
    std::string streamName;
    std::string inputName;
    int bitrate = 0; // bit/s; 0 with VBR
    bool vbr = false;
    int vbrQuality = 0; // 0..100
    // sound
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int avgBytesPerSec = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    // pictures
    int width = 0;
    int height = 0;
    REFERENCE_TIME avgTimePerFrame = 0;
    std::string compression; // four-character code, "WMV2"
    REFERENCE_TIME maxKeyFrameSpacing = 0;

    bool isAudio() const { return majortype == MEDIATYPE_Audio; }
    bool isVideo() const { return majortype == MEDIATYPE_Video; }
};

class IWMProfile : public virtual IUnknown {
public:
    virtual std::string name() const = 0;
    virtual const std::vector<WMStreamConfig>& streams() const = 0;
    // The text the profile was loaded from.
    virtual const std::string& xml() const = 0;
};

class IWMProfileManager : public virtual IUnknown {
public:
    // NS_E_INVALID_PROFILE for text that is not a usable profile.
    virtual HRESULT LoadProfileByData(const std::string& xmlUtf8,
                                      std::shared_ptr<IWMProfile>& profile) = 0;
};

class IConfigAsfWriter : public virtual IUnknown {
public:
    virtual HRESULT ConfigureFilterUsingProfile(const std::shared_ptr<IWMProfile>& profile) = 0;
    virtual std::shared_ptr<IWMProfile> GetCurrentProfile() const = 0;
};

HRESULT WMCreateProfileManager(std::shared_ptr<IWMProfileManager>& manager);

class CWMProfileManager final : public IWMProfileManager {
public:
    HRESULT LoadProfileByData(const std::string& xmlUtf8,
                              std::shared_ptr<IWMProfile>& profile) override;
};

} // namespace zevlo
