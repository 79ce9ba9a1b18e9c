#pragma once
// Class identifiers of the installed filters and the keys of their settings.
// What each key means for our filters is written next to it.

#include "mediagraph/MediaTypes.h"

namespace zevlo {

// ---- sources and demultiplexers
inline constexpr Guid CLSID_AsyncReader = "{E436EBB5-524F-11CE-9F53-0020AF0BA770}"_guid;
inline constexpr Guid CLSID_NetworkSource = "{8BCD3EB9-9C3D-4CF8-BBDA-D19AF1C1B45B}"_guid;
// The graph's own source filter (AddSourceFilter): reads and demultiplexes in one.
inline constexpr Guid CLSID_GraphSource = "{5A5E1000-0000-4000-8000-5A4556AF0100}"_guid;
inline constexpr Guid CLSID_Demultiplexer = "{2A55FF12-1657-41D7-9D2D-A2CDC6978FF2}"_guid;
inline constexpr Guid CLSID_Demultiplexer2 = "{136DCBF5-3874-4B70-AE3E-15997D6334F7}"_guid;

// ---- decoders
inline constexpr Guid CLSID_H264Decoder = "{96B9D0ED-8D13-4171-A983-B84D88D627BE}"_guid;
inline constexpr Guid CLSID_MPEG4Decoder = "{FC86AD6C-894A-44E9-A283-4B5A9DD6CA65}"_guid;
inline constexpr Guid CLSID_MPEG12Decoder = "{BC4EB321-771F-4E9F-AF67-37C631ECA106}"_guid;
inline constexpr Guid CLSID_AACDecoder = "{19987CEE-DEE8-49DC-98EC-F21380AA9E68}"_guid;
// Lower-merit decoders for everything else FFmpeg reads.
inline constexpr Guid CLSID_VideoDecoder = "{5A5E1000-0000-4000-8000-5A4556AF0101}"_guid;
inline constexpr Guid CLSID_AudioDecoder = "{5A5E1000-0000-4000-8000-5A4556AF0102}"_guid;

// H.264 decoder timing. KEY_DecoderTimingMode = 2: frames without a time
// stamp are timed at the rate of KEY_DecoderFrameRate (a double, frames per
// second) after the previous frame; any other mode keeps FFmpeg's own guess.
inline constexpr Guid KEY_DecoderTimingMode = "{AF65371F-7E7D-40A4-A1BA-AAFD10090ACD}"_guid;
inline constexpr Guid KEY_DecoderFrameRate = "{1959B33C-DB92-47EC-B466-6308D9FBC081}"_guid;

// ---- adapters
inline constexpr Guid CLSID_TimeGrabber = "{1C5DD401-43A5-4238-82E1-8DDF21E88631}"_guid;
inline constexpr Guid CLSID_FrameRateConverter = "{A4DCA218-AC9E-4D1F-8600-C5B1F390D408}"_guid;
inline constexpr Guid CLSID_VideoResizer = "{BEB7FFE8-37BA-4849-AE26-7A10EF20A303}"_guid;
inline constexpr Guid CLSID_AudioResampler = "{7C32A8A2-17B8-4925-9699-9863A9B7BCB8}"_guid;

// Output rate in hundredths of a frame per second; negative values name the
// NTSC rates (-2997 is 30000/1001, -2398 is 24000/1001, -5994 is 60000/1001).
inline constexpr Guid KEY_FrameRate = "{7CFA24E9-81FC-41A5-928E-66B9F781B6DC}"_guid;
// Resizer: KEY_ResizeMethod 0 bilinear, 1 bicubic (default), 2 Lanczos;
// KEY_ResizeWidth / KEY_ResizeHeight the output size (even numbers are
// enforced by rounding up); KEY_ResizeHD 1 marks high-definition output
// (BT.709 colours instead of BT.601).
inline constexpr Guid KEY_ResizeMethod = "{A68F13F1-CC33-436A-BCBF-0A5C95EBE27F}"_guid;
inline constexpr Guid KEY_ResizeWidth = "{04B86B7E-C04B-448F-BFF5-2A50F1945ACD}"_guid;
inline constexpr Guid KEY_ResizeHeight = "{32A5E96D-2AC3-4D46-BF70-431BEE62DF35}"_guid;
inline constexpr Guid KEY_ResizeHD = "{6E7CFA3C-7395-4DF9-A3D2-7E1DBE442B42}"_guid;
// Resampler output rate in Hz.
inline constexpr Guid KEY_SampleRate = "{1AF02EDB-7353-4A44-B4FE-106DB15EA05C}"_guid;
// Resampler output channels (1 to 8; not set: the source's); sound is
// mixed down or spread to that many.
inline constexpr Guid KEY_Channels = "{03B19501-4BF7-4D7A-AC80-36B42F74A091}"_guid;

// ---- renderers
inline constexpr Guid CLSID_VideoRenderer = "{70E102B0-5556-11CE-97C0-00AA0055595A}"_guid;
inline constexpr Guid CLSID_AudioRenderer = "{79376820-07D0-11CF-A24D-0020AFD79767}"_guid;

// ---- encoders
inline constexpr Guid CLSID_AVCEncoder = "{89E38862-6553-4936-9202-D6AAF66E96CB}"_guid;
inline constexpr Guid CLSID_MPEG4Encoder = "{4D6D1E58-D8C4-47B4-B968-836F443AAC90}"_guid;
inline constexpr Guid CLSID_AACEncoder = "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7}"_guid;

// Encoder preset: 0 general purpose (H.264 High profile, MPEG-4 Advanced
// Simple); 10 Sony PSP (H.264 Main profile at level 3.0 without B-pyramid
// and weighted prediction, MPEG-4 Simple profile without B-frames).
inline constexpr Guid KEY_EncoderPreset = "{0D6239BD-E7DC-4DDB-AB8D-C21E8AFDA71C}"_guid;
// 1: the stream goes into an MP4-style container (codec headers kept apart
// as global header, H.264 in length-prefixed NAL units); 0: elementary stream.
inline constexpr Guid KEY_AVCContainerHeaders = "{B1E3E1BF-6225-4351-862C-66989AEE22B4}"_guid;
inline constexpr Guid KEY_MPEG4ContainerHeaders = "{DE580597-4F6B-4458-84D2-6BE547B6A541}"_guid;
// Rate control: 0 average bitrate held over the whole stream, 1 constant quality.
inline constexpr Guid KEY_RateControl = "{CD701824-5F65-4520-8DB0-26548212808C}"_guid;
// Video encoders: average bitrate in bit/s. AAC encoder: index into the
// bitrate table (6 ... 1024 kbit/s, 28 entries).
inline constexpr Guid KEY_Bitrate = "{BDD50372-38E2-4A26-BA15-482B70EE136C}"_guid;

// ---- multiplexer and writers
inline constexpr Guid CLSID_MP4Multiplexer = "{0755FD77-C79A-4ED3-9E2B-8F90B1496510}"_guid;
inline constexpr Guid CLSID_FileWriter = "{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"_guid;
inline constexpr Guid CLSID_RawStreamWriter = "{D54CE642-6ABA-4C17-AA17-D712E9AE8036}"_guid;

// Multiplexer parameter A: fragment length in milliseconds (0: one plain
// MP4 with its index at the end; above 0: fragmented MP4 whose fragments
// start at key frames at least that far apart).
inline constexpr Guid KEY_MuxFragmentMs = "{67F699AE-4856-4292-99F1-BB6FDB596E43}"_guid;
// Multiplexer parameter B: file flavour. 0 MP4 (ISO brand), 1 QuickTime
// compatible MP4 for players of the iPod kind, 2 the Sony PSP flavour.
inline constexpr Guid KEY_MuxFlavour = "{AB50A92F-1AF8-4F03-A35B-7EDEF95AE1F0}"_guid;

// The AAC bitrates in kbit/s that KEY_Bitrate indexes.
inline constexpr int kAacBitrates[28] = {6,   7,   8,   10,  12,  14,  16,  20,  24,  28,
                                         32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                         192, 224, 256, 320, 384, 448, 512, 1024};

} // namespace zevlo
