/*
 * Reads a Windows Media XML profile into a CWMProfile. The root "profile" element gives the name,
 * and each "streamconfig" child becomes one WMStreamConfig whose sound or picture format is
 * checked against fixed ranges. One bad stream, or no stream at all, rejects the whole text with
 * NS_E_INVALID_PROFILE. The attribute helpers turn missing or malformed attributes into fallbacks
 * or failures.
 */
#include "ProfileManager.h"

#include <tinyxml2.h>

#include <cstdlib>

namespace zevlo {

namespace {

class CWMProfile final : public IWMProfile {
public:
    std::string name() const override { return name_; }
    const std::vector<WMStreamConfig>& streams() const override { return streams_; }
    const std::string& xml() const override { return xml_; }

    // These fields are filled directly by LoadProfileByData; through the interface they are only
    // read.
    std::string name_;
    std::vector<WMStreamConfig> streams_;
    std::string xml_;
};

// Reads a whole-number attribute; false when it is missing or not a number.
bool intAttr(const tinyxml2::XMLElement* e, const char* name, long long& out) {
    const char* v = e ? e->Attribute(name) : nullptr;
    if (!v || !*v)
        return false;
    char* end = nullptr;
    // Parses base 10, and all of the text must be consumed: "12" passes, while "12px" fails even
    // though out already holds 12. Text beyond the range of long long is clamped by strtoll and
    // still accepted.
    out = std::strtoll(v, &end, 10);
    return *end == '\0';
}

int intOr(const tinyxml2::XMLElement* e, const char* name, int fallback) {
    long long v = 0;
    // A missing or non-numeric attribute gives the fallback, not an error.
    return intAttr(e, name, v) ? static_cast<int>(v) : fallback;
}

std::string textAttr(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? v : "";
}

} // namespace

HRESULT WMCreateProfileManager(std::shared_ptr<IWMProfileManager>& manager) {
    return CoCreateInstance(CLSID_WMProfileManager, manager);
}

HRESULT CWMProfileManager::LoadProfileByData(const std::string& xmlUtf8,
                                             std::shared_ptr<IWMProfile>& profile) {
    // Cleared first, so every failure leaves the caller without a profile.
    profile.reset();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xmlUtf8.c_str(), xmlUtf8.size()) != tinyxml2::XML_SUCCESS)
        return NS_E_INVALID_PROFILE;
    const auto* root = doc.FirstChildElement("profile");
    if (!root)
        return NS_E_INVALID_PROFILE;
    auto result = std::make_shared<CWMProfile>();
    result->name_ = textAttr(root, "name");
    result->xml_ = xmlUtf8;
    for (auto* sc = root->FirstChildElement("streamconfig"); sc;
         sc = sc->NextSiblingElement("streamconfig")) {
        WMStreamConfig s;
        const auto major = Guid::parse(textAttr(sc, "majortype"));
        // Only audio and video streams are accepted; a missing or unparsable majortype fails.
        if (!major || (*major != MEDIATYPE_Audio && *major != MEDIATYPE_Video))
            return NS_E_INVALID_PROFILE;
        s.majortype = *major;
        // A missing streamnumber reads as 0 and is then rejected by the 1 to 127 check.
        s.streamNumber = intOr(sc, "streamnumber", 0);
        s.streamName = textAttr(sc, "streamname");
        s.inputName = textAttr(sc, "inputname");
        s.bitrate = intOr(sc, "bitrate", 0);
        // Only exactly 1 enables VBR; any other number, or a missing value, leaves it off.
        s.vbr = intOr(sc, "vbrenabled", 0) == 1;
        s.vbrQuality = intOr(sc, "vbrquality", 0);
        const auto* mt = sc->FirstChildElement("wmmediatype");
        if (!mt || s.streamNumber < 1 || s.streamNumber > 127)
            return NS_E_INVALID_PROFILE;
        if (s.isAudio()) {
            const auto* wf = mt->FirstChildElement("waveformatex");
            // wf is null when waveformatex is missing, and intAttr then fails, so the stream is
            // rejected. For example, nChannels="2" with nSamplesPerSec="44100" passes, but
            // nSamplesPerSec="4000" does not.
            long long tag = 0, ch = 0, rate = 0;
            if (!intAttr(wf, "wFormatTag", tag) || !intAttr(wf, "nChannels", ch) ||
                !intAttr(wf, "nSamplesPerSec", rate) || ch < 1 || ch > 8 || rate < 8000 ||
                rate > 192000)
                return NS_E_INVALID_PROFILE;
            s.formatTag = static_cast<int>(tag);
            s.channels = static_cast<int>(ch);
            s.sampleRate = static_cast<int>(rate);
            s.avgBytesPerSec = intOr(wf, "nAvgBytesPerSec", 0);
            s.blockAlign = intOr(wf, "nBlockAlign", 0);
            // A missing wBitsPerSample counts as 16; the byte rate and block alignment count as 0.
            s.bitsPerSample = intOr(wf, "wBitsPerSample", 16);
        } else {
            const auto* vih = mt->FirstChildElement("videoinfoheader");
            const auto* bih = vih ? vih->FirstChildElement("bitmapinfoheader") : nullptr;
            long long w = 0, h = 0, atpf = 0;
            // A missing videoinfoheader or bitmapinfoheader fails in the same null-tolerant way.
            // Each side must be 16 to 8192, and the frame time must be positive.
            if (!intAttr(bih, "biwidth", w) || !intAttr(bih, "biheight", h) ||
                !intAttr(vih, "avgtimeperframe", atpf) || w < 16 || h < 16 || w > 8192 ||
                h > 8192 || atpf <= 0)
                return NS_E_INVALID_PROFILE;
            s.width = static_cast<int>(w);
            s.height = static_cast<int>(h);
            s.avgTimePerFrame = atpf;
            s.compression = textAttr(bih, "bicompression");
            long long spacing = 0;
            // Key-frame spacing is optional; without a readable value the field stays 0.
            if (intAttr(sc->FirstChildElement("videomediaprops"), "maxkeyframespacing", spacing))
                s.maxKeyFrameSpacing = spacing;
        }
        result->streams_.push_back(s);
    }
    if (result->streams_.empty())
        return NS_E_INVALID_PROFILE;
    profile = result;
    return S_OK;
}

} // namespace zevlo
