#pragma once
// Pictures put together: black frames, letterboxed scaling and the
// transitions between two clips on a picture track.
//
// Transition codes: 0 is a cross-fade. 1-264 are wipe patterns by the
// SMPTE numbering, each a mask function of the point and the progress:
//   1 left to right, 2 top to bottom,
//   3-6 box from a corner (top-left, top-right, bottom-right, bottom-left),
//   7 four boxes from the corners, 8 four boxes from the quarters' middles,
//   21 vertical barn door, 22 horizontal barn door,
//   23-26 box from the middle of an edge (top, right, bottom, left),
//   41 diagonal from the top-left, 42 diagonal from the top-right,
//   43-44 bow ties, 45-46 diagonal barn doors, 47 both diagonals,
//   48 double diamond, 61-64 V shapes, 65-68 V barn doors,
//   71-72 zigzag edges, 73-74 zigzag barn doors,
//   101 box iris, 102 diamond iris, 103-105 triangles, 107-110 arrow heads,
//   111-112 pentagons, 113-114 hexagons, 119 circle iris, 120-121 ellipses,
//   122-123 eyes, 124-125 rounded rectangles, 127-129 stars of 4, 5 and 6
//   points, 130 heart, 131 keyhole, 160 cross,
//   201-204 clock sweep starting at 12, 3, 6 and 9 o'clock, 205-207
//   pinwheels, 211-214 fans from the centre, 221-228 single sweeps about an
//   edge's middle or a corner, 231-236 fans from the edges, 241-246 double
//   sweeps, 251-254 saloon doors, 261-264 windshield wipers.
// Any other code cross-fades.

#include "editlib/Timeline.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zevlo::edit {

// The wipe patterns there are, in increasing order (99 codes).
const std::vector<int>& WipePatterns();
bool IsWipePattern(int code);

// The pattern's value at a point (x right, y down, both 0..1 across the
// frame; aspect is the frame's width over its height): the incoming clip
// shows where the value is below the transition's progress.
double WipeValue(int code, double x, double y, double aspect);

// Where a source picture goes in the frame, and which part of it.
struct Placement {
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    int dstX = 0, dstY = 0, dstW = 0, dstH = 0;
};
// `sar` is the source's sample aspect ratio (0/1 or 1/1 for square).
// Offsets and sizes are aligned to the formats' chroma subsampling.
Placement PlacePicture(int srcW, int srcH, AVRational sar, AVPixelFormat srcFmt, int dstW, int dstH,
                       AVPixelFormat dstFmt, StretchMode mode);

// A picture of the format filled black; null when memory runs out.
std::shared_ptr<AVFrame> MakeBlackPicture(const VideoFormat& fmt);

// Scales pictures into the group's format; keeps its scaler between calls.
class CPictureScaler {
public:
    // A new picture of the group's format holding `src` as the mode places
    // it (black around it). Null when FFmpeg fails.
    std::shared_ptr<AVFrame> Scale(const AVFrame* src, const VideoFormat& fmt, StretchMode mode);

private:
    ff::SwsPtr sws_;
};

// Mixes two pictures of one format into a third.
class CTransitionMixer {
public:
    // progress 0 shows `from`, 1 shows `to`. `to` or `from` may be null for
    // black.
    std::shared_ptr<AVFrame> Mix(const AVFrame* from, const AVFrame* to, double progress, int code,
                                 const VideoFormat& fmt);

private:
    // Per pattern, the value at each pixel of the frame as 0..65535.
    const std::vector<std::uint16_t>& maskFor(int code, int width, int height);
    std::map<int, std::vector<std::uint16_t>> masks_;
    int maskW_ = 0, maskH_ = 0;
    std::shared_ptr<AVFrame> black_;
};

} // namespace zevlo::edit
