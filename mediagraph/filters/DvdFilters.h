#pragma once
// The filters that read a Video DVD title: the sector reader (the title's
// sector ranges of its title set's VOB files as one byte stream), the
// program-stream demultiplexer with subpicture outputs, and the MPEG-2
// video decoder that draws the chosen subpicture stream into the pictures.
// Sound in AC-3 goes through the AC-3 decoder, an FFmpeg decoder of its own
// class.

#include "mediagraph/AsyncReader.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/DvdSectorBytes.h"
#include "mediagraph/filters/FileName.h"
#include "mediagraph/filters/Sources.h"

#include <array>
#include <condition_variable>
#include <limits>
#include <list>

namespace zevlo {

inline constexpr Guid CLSID_DvdSectorReader = "{A5719230-3F69-41A3-B421-BA0217A23173}"_guid;
inline constexpr Guid IID_IDvdSectorRanges = "{9E45075F-BCB7-44E1-B60D-CF4B506DDA88}"_guid;
inline constexpr Guid CLSID_AC3Decoder = "{982788F5-87AD-4F7C-862E-6D18549E9554}"_guid;

// The demultiplexer's settings (all 32-bit integers, applied by Commit;
// they must be committed before the demultiplexer is connected):
// KEY_DemuxDiscTiming 1: times count from the start position and the
// title ends exactly at its stop position.
inline constexpr Guid KEY_DemuxDiscTiming = "{64B52AAA-C4E5-45BE-AD97-82B5E247FFCA}"_guid;
// KEY_DemuxProbeBytes: how many bytes may be read to find the streams.
inline constexpr Guid KEY_DemuxProbeBytes = "{2BB2DCDC-E4AD-4EA6-B3C7-7D5ACA983968}"_guid;
// KEY_DemuxAudioOffset: milliseconds added to the sound's times.
inline constexpr Guid KEY_DemuxAudioOffset = "{25A0589F-C6AE-40B1-998E-FDF145ACA5EC}"_guid;
// KEY_DemuxProgram: the program of a multi-program stream (0: the first).
inline constexpr Guid KEY_DemuxProgram = "{36CBFB53-6D75-4CCD-B67A-CFA4093E20F3}"_guid;
// KEY_DemuxSubpictures 1: subpicture streams get output pins.
inline constexpr Guid KEY_DemuxSubpictures = "{4CEC0C13-A72D-42E4-90DF-CE8B91D5C5E1}"_guid;
// KEY_DemuxSubpictureClock 1: the subpicture outputs also carry how far the
// title has been read (samples without data), so that their decoder never
// waits for a subpicture that does not come.
inline constexpr Guid KEY_DemuxSubpictureClock = "{9DA8B680-8F52-4A88-806D-EBEB289BBB25}"_guid;

// The title's sectors, told to the sector reader after Load.
class IDvdSectorRanges : public virtual IUnknown {
public:
    // Sectors first .. last (both included) of the title set's VOB files,
    // appended to the title.
    virtual HRESULT AddRange(std::int32_t firstSector, std::int32_t lastSector) = 0;
};

// German text of the failure that a copy-protected title ends with.
std::string ScrambledTitleText();
// True when a DVD sector (its first bytes, at least 32) holds an audio,
// video or subpicture packet that is CSS-scrambled.
bool IsScrambledSector(const std::uint8_t* sector, std::size_t size);

// Reads the title's sectors; a scrambled sector fails the read (the
// reason says the disc is copy-protected) instead of handing on bytes
// that would decode to noise.
class CDvdSectorReader final : public CBaseFilter,
                               public IFileSourceFilter,
                               public IDvdSectorRanges {
public:
    CDvdSectorReader();
    // path: the title set's VOB files with "?" for the part number.
    HRESULT Load(const std::string& path, const MediaType* mt) override;
    HRESULT GetCurFile(std::string& path) const override;
    HRESULT AddRange(std::int32_t firstSector, std::int32_t lastSector) override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;

private:
    CAsyncReaderPin* output_;
    std::shared_ptr<CDvdSectorBytes> sectors_;
    CFileName fileName_;
};

// The program-stream demultiplexer of DVD titles. Without its settings it
// reads any container as the other demultiplexers do.
class CDvdDemux final : public CFFmpegDemux, public CFilterSettings {
public:
    CDvdDemux();
    HRESULT Commit(Variant* result) override;

protected:
    bool knowsKey(const Guid& key) const override;
};

// The 16 colours of a title set's subpictures, as 0xRRGGBB, read from the
// first program chain of its information file (VTS_xx_0.IFO). False when
// the file cannot be read or has no program chain.
bool ReadDvdPalette(const std::string& ifoPath, std::array<std::uint32_t, 16>& rgb);

// MPEG-1/2 video decoder with a subpicture input. Pictures come out on
// "Out"; subpictures arriving on "SubPicture In" are drawn into the
// pictures they cover, with the palette of the title set the stream comes
// from.
class CDvdVideoDecoder final : public CBaseFilter, public CFilterSettings {
public:
    CDvdVideoDecoder();
    ~CDvdVideoDecoder() override;

    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onConnected(CPin* pin) override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;
    // A seek: the pictures' flush goes on downstream, the subpictures' stays
    // here. At its end the codecs and the subpictures held are forgotten, so
    // that nothing from before the new position is shown.
    HRESULT onBeginFlush(CPin* pin) override;
    HRESULT onEndFlush(CPin* pin) override;

protected:
    bool knowsKey(const Guid& key) const override;
    HRESULT onStart() override;
    void onStop() override;

private:
    struct Overlay {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint8_t> indexes;
        std::array<std::uint32_t, 256> argb{};
    };
    HRESULT receivePicture(const SamplePtr& sample);
    HRESULT receiveSubpicture(const SamplePtr& sample);
    HRESULT drain();
    // Waits until no subpicture can still come for a picture at time t.
    void waitForSubpictures(REFERENCE_TIME t);
    void drawSubpictures(AVFrame* frame, REFERENCE_TIME t);

    MediaType outputType_;
    std::mutex mutex_;
    ff::CodecPtr codec_;
    AVRational streamTimeBase_{1, 1};
    REFERENCE_TIME nextTime_ = 0;
    REFERENCE_TIME frameDuration_ = 0;
    REFERENCE_TIME limit_ = -1; // pictures from here on are dropped
    int packets_ = 0;
    int badPackets_ = 0;

    // Subpictures, fed on their own thread.
    std::mutex subMutex_;
    std::condition_variable subCv_;
    ff::CodecPtr subCodec_;
    std::list<Overlay> overlays_;
    REFERENCE_TIME subClock_ = std::numeric_limits<REFERENCE_TIME>::min();
    bool subEnded_ = true;
    bool subActive_ = false;
};

} // namespace zevlo
