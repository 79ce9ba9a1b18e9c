/*
 * Fills the process-wide ObjectFactory with every class this program creates, each entry giving a
 * class id, display name, category, merit and a factory lambda. One class often stands under
 * several ids: the id and options are passed to its constructor, so each instance knows what it
 * was made as. FFmpeg's log level is lowered and RegisterGraphClasses runs before any filter is
 * added.
 */
#include "InstalledFilters.h"

#include "CddaSource.h"
#include "Converters.h"
#include "Decoders.h"
#include "DvdFilters.h"
#include "Encoders.h"
#include "FilterIds.h"
#include "MediaWriters.h"
#include "Renderers.h"
#include "Sources.h"
#include "Writers.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/MediaInfo.h"

#include <cstdlib>

namespace zevlo {

namespace {

// Args are deduced as values and copied into the lambda, so each factory call builds a fresh F
// from the same copies; a name meant for a std::string parameter is passed as std::string so the
// lambda owns it.
template <class F, class... Args>
ClassInfo entry(const Guid& clsid, const char* name, const Guid& category, std::uint32_t merit,
                Args... args) {
    return {clsid, name, category, merit,
            [=] { return std::static_pointer_cast<IUnknown>(std::make_shared<F>(args...)); }};
}

// Like entry, but always a CFFmpegDecoder in the transform category, given its own class id, name,
// media type and the codec set copied into the lambda.
ClassInfo decoder(const Guid& clsid, const char* name, std::uint32_t merit, AVMediaType kind,
                  std::set<AVCodecID> codecs) {
    return {clsid, name, CATEGORY_Transform, merit, [=] {
                return std::static_pointer_cast<IUnknown>(
                    std::make_shared<CFFmpegDecoder>(clsid, name, kind, codecs));
            }};
}

} // namespace

void RegisterInstalledFilters() {
    // FFmpeg's own notes (encoder statistics and the like) would only clutter
    // the terminal; errors still show. ZEVLO_FFMPEG_LOG=1 lets all through.
    if (!std::getenv("ZEVLO_FFMPEG_LOG"))
        av_log_set_level(AV_LOG_ERROR);
    // Only the presence of ZEVLO_FFMPEG_LOG is tested, so even a value of 0 keeps FFmpeg's default
    // level.
    RegisterGraphClasses();
    auto& f = ObjectFactory::instance();

    // CFileReader serves both the async reader and the network source: it receives the id it is
    // created under and a flag, false here and true for the network source.
    f.registerClass(entry<CFileReader>(CLSID_AsyncReader, "File Source (Async.)", CATEGORY_Source,
                                       MERIT_NORMAL, CLSID_AsyncReader, false));
    f.registerClass(entry<CFileReader>(CLSID_NetworkSource, "Network Source", CATEGORY_Source,
                                       MERIT_NORMAL, CLSID_NetworkSource, true));
    // Audio CDs: the drive or image and the track are set through ICddaTrack.
    f.registerClass(
        entry<CCddaSource>(CLSID_CDDASource, "CDDA Source", CATEGORY_Source, MERIT_DO_NOT_USE));
    // CFFmpegDemux stands under two ids: as the graph's source it is a source with the flag true,
    // as the plain demultiplexer a transform with the flag false.
    f.registerClass(entry<CFFmpegDemux>(CLSID_GraphSource, "Source", CATEGORY_Source, MERIT_NORMAL,
                                        CLSID_GraphSource, true));
    // Both demultiplexers read every container FFmpeg knows; the second is
    // the one the DVD source configures by name.
    f.registerClass(entry<CFFmpegDemux>(CLSID_Demultiplexer, "Demultiplexer", CATEGORY_Transform,
                                        MERIT_NORMAL, CLSID_Demultiplexer, false));
    // The second demultiplexer id is made by CDvdDemux, at MERIT_UNLIKELY rather than
    // MERIT_NORMAL.
    f.registerClass(entry<CDvdDemux>(CLSID_Demultiplexer2, "Demultiplexer (2)", CATEGORY_Transform,
                                     MERIT_UNLIKELY));
    // Video DVD titles: the sectors of a title, read from its VOB files.
    f.registerClass(entry<CDvdSectorReader>(CLSID_DvdSectorReader, "DVD Sector Reader",
                                            CATEGORY_Source, MERIT_DO_NOT_USE));

    // The H.264 and MPEG-4 decoders get MERIT_NORMAL + 2 and + 1, above the MPEG-1/2, AC-3 and AAC
    // decoders' MERIT_NORMAL.
    f.registerClass(decoder(CLSID_H264Decoder, "H.264 Video Decoder", MERIT_NORMAL + 2,
                            AVMEDIA_TYPE_VIDEO, {AV_CODEC_ID_H264}));
    f.registerClass(decoder(CLSID_MPEG4Decoder, "MPEG-4 Video Decoder", MERIT_NORMAL + 1,
                            AVMEDIA_TYPE_VIDEO,
                            {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_H263P,
                             AV_CODEC_ID_MSMPEG4V1, AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V3}));
    // MPEG-1/2 pictures, with DVD subpictures drawn in when they are connected.
    f.registerClass(entry<CDvdVideoDecoder>(CLSID_MPEG12Decoder, "MPEG-1/2 Video Decoder",
                                            CATEGORY_Transform, MERIT_NORMAL));
    f.registerClass(decoder(CLSID_AC3Decoder, "AC-3 Audio Decoder", MERIT_NORMAL,
                            AVMEDIA_TYPE_AUDIO, {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3}));
    f.registerClass(decoder(CLSID_AACDecoder, "AAC Audio Decoder", MERIT_NORMAL, AVMEDIA_TYPE_AUDIO,
                            {AV_CODEC_ID_AAC}));
    // The catch-all video and audio decoders pass an empty codec set and MERIT_UNLIKELY.
    f.registerClass(
        decoder(CLSID_VideoDecoder, "Video Decoder", MERIT_UNLIKELY, AVMEDIA_TYPE_VIDEO, {}));
    f.registerClass(
        decoder(CLSID_AudioDecoder, "Audio Decoder", MERIT_UNLIKELY, AVMEDIA_TYPE_AUDIO, {}));

    // Every entry from here through the renderers registers at MERIT_DO_NOT_USE.
    f.registerClass(entry<CTimeGrabber>(CLSID_TimeGrabber, "Time Grabber", CATEGORY_Transform,
                                        MERIT_DO_NOT_USE));
    f.registerClass(entry<CFrameRateConverter>(CLSID_FrameRateConverter, "Frame Rate Converter",
                                               CATEGORY_Transform, MERIT_DO_NOT_USE));
    f.registerClass(entry<CVideoResizer>(CLSID_VideoResizer, "Video Resizer", CATEGORY_Transform,
                                         MERIT_DO_NOT_USE));
    f.registerClass(entry<CAudioResampler>(CLSID_AudioResampler, "Audio Resampler",
                                           CATEGORY_Transform, MERIT_DO_NOT_USE));
    // One CVideoEncoder class under two ids: the codec id decides whether onStart looks up libx264
    // or the MPEG-4 Part 2 encoder, and which container-headers key it reads.
    f.registerClass(entry<CVideoEncoder>(CLSID_AVCEncoder, "AVC Encoder", CATEGORY_Transform,
                                         MERIT_DO_NOT_USE, CLSID_AVCEncoder,
                                         std::string("AVC Encoder"), AV_CODEC_ID_H264));
    f.registerClass(entry<CVideoEncoder>(CLSID_MPEG4Encoder, "MPEG-4 Encoder", CATEGORY_Transform,
                                         MERIT_DO_NOT_USE, CLSID_MPEG4Encoder,
                                         std::string("MPEG-4 Encoder"), AV_CODEC_ID_MPEG4));
    f.registerClass(
        entry<CAACEncoder>(CLSID_AACEncoder, "AAC Encoder", CATEGORY_Transform, MERIT_DO_NOT_USE));
    f.registerClass(entry<CMP4Multiplexer>(CLSID_MP4Multiplexer, "MP4 Multiplexer",
                                           CATEGORY_Transform, MERIT_DO_NOT_USE));
    f.registerClass(
        entry<CFileWriter>(CLSID_FileWriter, "File Writer", CATEGORY_Sink, MERIT_DO_NOT_USE));
    f.registerClass(entry<CRawStreamWriter>(CLSID_RawStreamWriter, "Raw Stream Writer",
                                            CATEGORY_Sink, MERIT_DO_NOT_USE));
    f.registerClass(
        entry<CAsfWriter>(CLSID_WMAsfWriter, "WM ASF Writer", CATEGORY_Sink, MERIT_DO_NOT_USE));
    // The Kind given is what tells the WAV and MP3 writer ids apart.
    f.registerClass(entry<CAudioFileWriter>(CLSID_WavWriter, "WAV Writer", CATEGORY_Sink,
                                            MERIT_DO_NOT_USE, CAudioFileWriter::Kind::Wav));
    f.registerClass(entry<CAudioFileWriter>(CLSID_MP3Writer, "MP3 Writer", CATEGORY_Sink,
                                            MERIT_DO_NOT_USE, CAudioFileWriter::Kind::Mp3));
    f.registerClass(entry<CVideoRenderer>(CLSID_VideoRenderer, "Video Renderer", CATEGORY_Sink,
                                          MERIT_DO_NOT_USE));
    f.registerClass(entry<CAudioRenderer>(CLSID_AudioRenderer, "Audio Renderer", CATEGORY_Sink,
                                          MERIT_DO_NOT_USE));
    // These two are registered with an empty category and merit 0, and their lambdas return the
    // concrete shared_ptr without the cast to IUnknown.
    f.registerClass({CLSID_MediaInfo, "Media Information", {}, 0, [] {
                         return std::make_shared<CMediaInfo>();
                     }});
    f.registerClass({CLSID_WMProfileManager, "WM Profile Manager", {}, 0, [] {
                         return std::make_shared<CWMProfileManager>();
                     }});
}

} // namespace zevlo
