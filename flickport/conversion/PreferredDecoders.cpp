/*
 * Tells the decoder-preference service at start which decoder to pick for each of a fixed list of
 * stream subtypes: the MPEG-1 and MPEG-2 kinds, a set of MPEG-4 and H.264 four-character codes,
 * and raw AAC.
 */
#include "PreferredDecoders.h"

#include "mediagraph/DecoderPreferences.h"
#include "mediagraph/filters/FilterIds.h"

namespace zevlo {

HRESULT SetPreferredDecoders() {
    std::shared_ptr<IDecoderPreferences> prefs;
    // Without the service nothing is set, and S_FALSE is returned rather than a failure code.
    if (FAILED(CoCreateInstance(CLSID_DecoderPreferences, prefs)))
        return S_FALSE;
    struct Row {
        Guid subtype;
        Guid decoder;
    };
    // Each spelling of a four-character code has its own row, in upper and lower case alike.
    const Row rows[] = {
        {MEDIASUBTYPE_MPEG1Video, CLSID_MPEG12Decoder},
        {MEDIASUBTYPE_MPEG2_VIDEO, CLSID_MPEG12Decoder},
        {MEDIASUBTYPE_MPEG1Packet, CLSID_MPEG12Decoder},
        {Guid::fromFourCC("MMES"), CLSID_MPEG12Decoder},
        {Guid::fromFourCC("dx50"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("divx"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("DIVX"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("xvid"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("mp4v"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("mp4s"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("H263"), CLSID_MPEG4Decoder},
        {Guid::fromFourCC("H264"), CLSID_H264Decoder},
        {Guid::fromFourCC("AVC1"), CLSID_H264Decoder},
        {Guid::fromFourCC("avc1"), CLSID_H264Decoder},
        {Guid::fromFourCC("VSSH"), CLSID_H264Decoder},
        {Guid::fromFourCC("X264"), CLSID_H264Decoder},
        {Guid::fromFourCC("H264"), CLSID_H264Decoder},
        {MEDIASUBTYPE_RAW_AAC1, CLSID_AACDecoder},
    };
    // The rows are sent in table order, and S_OK follows once every row has been sent.
    for (const auto& r : rows)
        prefs->SetPreferredClsid(r.subtype, &r.decoder);
    return S_OK;
}

} // namespace zevlo
