#include "Transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>

namespace zevlo::edit {

namespace {

// Bytes of one pixel in each plane of an 8-bit format.
struct PlaneLayout {
    int planes = 0;
    int step[4] = {0, 0, 0, 0};
    int shiftX[4] = {0, 0, 0, 0};
    int shiftY[4] = {0, 0, 0, 0};
};

PlaneLayout LayoutOf(AVPixelFormat fmt) {
    PlaneLayout l;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    if (!d)
        return l;
    for (int i = 0; i < d->nb_components; ++i) {
        const int p = d->comp[i].plane;
        l.planes = std::max(l.planes, p + 1);
        l.step[p] = d->comp[i].step;
        // Chroma planes of YUV are subsampled; luma and alpha are not.
        const bool chroma =
            !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3 && (i == 1 || i == 2);
        l.shiftX[p] = chroma ? d->log2_chroma_w : 0;
        l.shiftY[p] = chroma ? d->log2_chroma_h : 0;
    }
    return l;
}

// The unsubsampled size unit of a format: offsets and sizes in multiples.
int AlignX(AVPixelFormat fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return d ? 1 << d->log2_chroma_w : 1;
}
int AlignY(AVPixelFormat fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return d ? 1 << d->log2_chroma_h : 1;
}

int DownTo(int v, int unit) {
    return v / unit * unit;
}

// YUV formats of full range under their plain name, for the scaler.
AVPixelFormat PlainFormat(AVPixelFormat fmt, bool& fullRange) {
    switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return fmt;
    }
}

std::shared_ptr<AVFrame> Share(ff::FramePtr f) {
    return std::shared_ptr<AVFrame>(f.release(), ff::FrameFree{});
}

// ---------------------------------------------------------------- wipe shapes
//
// The patterns beyond the simple edges: each is a raw value over the frame
// (small where the incoming clip appears first), brought to 0..1 by the
// smallest and largest value it takes in a frame of that shape. Points p
// are in the frame's own proportions: x across times the aspect, y down,
// both from a centre or pivot.

constexpr double kTau = 2 * std::numbers::pi;

struct P {
    double x, y;
};

// The angle of p clockwise from the direction `from` (radians, screen
// directions: 0 right, pi/2 down), in [0, 2 pi).
double Clockwise(P p, double from) {
    double a = std::atan2(p.y, p.x) - from;
    a = std::fmod(a, kTau);
    if (a < 0)
        a += kTau;
    return a;
}

// The angle between p's direction and `dir`, 0..pi.
double AngleFrom(P p, double dir) {
    const double a = Clockwise(p, dir);
    return a > std::numbers::pi ? kTau - a : a;
}

// A regular polygon's gauge: below r inside the polygon of inradius r. The
// first edge normal points at `first` (screen angle).
double Polygon(P p, int sides, double first) {
    // The edge normals of the last polygon asked for: a mask asks for one
    // polygon at every point.
    thread_local int lastSides = 0;
    thread_local double lastFirst = 0;
    thread_local std::vector<P> normals;
    if (sides != lastSides || first != lastFirst) {
        normals.clear();
        for (int i = 0; i < sides; ++i) {
            const double a = first + kTau * i / sides;
            normals.push_back({std::cos(a), std::sin(a)});
        }
        lastSides = sides;
        lastFirst = first;
    }
    double m = -1e9;
    for (const P& n : normals)
        m = std::max(m, p.x * n.x + p.y * n.y);
    return m;
}

// Quarter turns of a point about the centre (clockwise on screen).
P Turn(P p, int quarters) {
    for (int i = 0; i < (quarters % 4 + 4) % 4; ++i)
        p = {-p.y, p.x};
    return p;
}

// A triangle wave of period `period` and height `height`.
double Zig(double t, double period, double height) {
    const double f = t / period - std::floor(t / period);
    return height * std::abs(2 * f - 1);
}

double Star(P p, int points) {
    const double r = std::hypot(p.x, p.y);
    const double f = Clockwise(p, -std::numbers::pi / 2) * points / kTau;
    const double tri = std::abs(2 * (f - std::floor(f)) - 1); // 1 at a point
    return r / (0.45 + 0.55 * tri);
}

double Heart(P p) {
    // The heart (x^2 + y^2 - 1)^3 = x^2 y^3 (y up), grown from a point
    // inside it: the scale at which p reaches its outline, by bisection.
    const double x = p.x, y = -p.y;
    if (x == 0 && y == 0)
        return 0;
    auto inside = [&](double s) {
        const double a = x / s, b = y / s;
        const double q = a * a + b * b - 1;
        return q * q * q - a * a * b * b * b <= 0;
    };
    double lo = 0, hi = 1;
    while (!inside(hi))
        hi *= 2;
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        (inside(mid) ? hi : lo) = mid;
    }
    return hi;
}

double Keyhole(P p) {
    // A round head above a widening foot, both grown from one point.
    const double head = std::hypot(p.x, p.y);
    const double foot = std::max({-p.y / 0.5, p.y / 2, (std::abs(p.x) - 0.25 * p.y) / 0.5});
    return std::min(head, foot);
}

// Sweep of a hand about a pivot, clockwise (or not) from a start direction,
// over `span` radians.
double Sweep(P p, double from, double span, bool clockwise) {
    const double a = clockwise ? Clockwise(p, from) : Clockwise({p.x, -p.y}, -from);
    return std::min(a, span) / span;
}

double RawShape(int code, double x, double y, double aspect) {
    const double pi = std::numbers::pi;
    // Centred point in the frame's proportions, and points about edge
    // centres and corners.
    const P c{(x - 0.5) * aspect, y - 0.5};
    auto at = [&](double px, double py) { return P{(x - px) * aspect, y - py}; };
    const double u = std::abs(2 * x - 1), v = std::abs(2 * y - 1);
    switch (code) {
    case 8: // four boxes growing from the quarters' middles
        return std::max(std::abs(x - (x < 0.5 ? 0.25 : 0.75)),
                        std::abs(y - (y < 0.5 ? 0.25 : 0.75)));
    case 43: // bow tie from top and bottom
        return (1 - v) + u;
    case 44: // bow tie from left and right
        return (1 - u) + v;
    case 45: // barn door about the diagonal from bottom left to top right
        return std::abs(x + y - 1);
    case 46: // barn door about the diagonal from top left to bottom right
        return std::abs(x - y);
    case 47: // both diagonals
        return std::min(std::abs(x + y - 1), std::abs(x - y));
    case 48: // a diamond outline growing both ways
        return std::abs(u + v - 1);
    case 61:
    case 62:
    case 63:
    case 64: { // a V moving down, left, up, right
        const double ax[] = {x, 1 - y, x, y}, ay[] = {y, 1 - x, 1 - y, x};
        const int k = code - 61;
        return ay[k] + std::abs(ax[k] - 0.5);
    }
    case 65:
    case 66:
    case 67:
    case 68: { // a V splitting both ways
        const double ax[] = {x, 1 - y, x, y}, ay[] = {y, 1 - x, 1 - y, x};
        const int k = code - 65;
        return std::abs(ay[k] - 0.25 - std::abs(ax[k] - 0.5));
    }
    case 71: // zigzag edge left to right
        return x + Zig(y, 0.2, 0.1);
    case 72: // zigzag edge top to bottom
        return y + Zig(x, 0.2, 0.1);
    case 73: // zigzag barn door, vertical
        return std::abs(x - 0.5) + Zig(y, 0.2, 0.1);
    case 74: // zigzag barn door, horizontal
        return std::abs(y - 0.5) + Zig(x, 0.2, 0.1);
    case 103: // triangle pointing up, right, down
    case 104:
    case 105:
        return Polygon(Turn(c, -(code - 103)), 3, pi / 2);
    case 107: // arrow heads pointing up, right, down, left
    case 108:
    case 109:
    case 110: {
        const P q = Turn(c, -(code - 107));
        const double side = Polygon(q, 3, pi / 2);
        // The base is notched: a V cut up into the triangle.
        const double notch = (q.y - 0.6 * std::abs(q.x)) * 2;
        return std::max({side, notch, -q.y * 0.5});
    }
    case 111: // pentagon pointing up, down
        return Polygon(c, 5, pi / 2);
    case 112:
        return Polygon(c, 5, -pi / 2);
    case 113: // hexagon with points left and right, up and down
        return Polygon(c, 6, pi / 2);
    case 114:
        return Polygon(c, 6, 0);
    case 120: // ellipse wider than high
        return std::hypot(c.x / 2, c.y);
    case 121: // ellipse higher than wide
        return std::hypot(c.x, c.y / 2);
    case 122: // eye, corners left and right
        return std::hypot(c.x, std::abs(c.y) + 1) - 1;
    case 123: // eye, corners up and down
        return std::hypot(c.y, std::abs(c.x) + 1) - 1;
    case 124: // rounded rectangle, wide and high
        return std::pow(std::pow(std::abs(c.x) / 2, 4) + std::pow(std::abs(c.y), 4), 0.25);
    case 125:
        return std::pow(std::pow(std::abs(c.x), 4) + std::pow(std::abs(c.y) / 2, 4), 0.25);
    case 127:
        return Star(c, 4);
    case 128:
        return Star(c, 5);
    case 129:
        return Star(c, 6);
    case 130:
        return Heart({c.x, c.y - 0.05});
    case 131:
        return Keyhole({c.x * 2, (c.y + 0.15) * 2});
    case 160: // a cross growing from the centre along both axes
        return std::min(std::max(std::abs(c.x) * 3, std::abs(c.y)),
                        std::max(std::abs(c.x), std::abs(c.y) * 3));
    case 205: // pinwheel, two blades starting upright
        return std::fmod(Clockwise(c, -pi / 2), pi) / pi;
    case 206: // two blades starting level
        return std::fmod(Clockwise(c, 0), pi) / pi;
    case 207: // four blades
        return std::fmod(Clockwise(c, -pi / 2), pi / 2) / (pi / 2);
    case 211: // fan from the centre, opening from 12 o'clock both ways
        return AngleFrom(c, -pi / 2);
    case 212: // from 3 o'clock
        return AngleFrom(c, 0);
    case 213: // two fans from the centre, up and down
        return std::min(AngleFrom(c, -pi / 2), AngleFrom(c, pi / 2));
    case 214: // left and right
        return std::min(AngleFrom(c, 0), AngleFrom(c, pi));
    case 221: // one hand about an edge's middle, clockwise: top
        return Sweep(at(0.5, 0), 0, pi, true);
    case 222: // right
        return Sweep(at(1, 0.5), pi / 2, pi, true);
    case 223: // bottom
        return Sweep(at(0.5, 1), pi, pi, true);
    case 224: // left
        return Sweep(at(0, 0.5), -pi / 2, pi, true);
    case 225: // about the top-left corner, clockwise from the top edge
        return Sweep(at(0, 0), 0, pi / 2, true);
    case 226: // bottom-left, counter-clockwise from the bottom edge
        return Sweep(at(0, 1), 0, pi / 2, false);
    case 227: // bottom-right, clockwise from the bottom edge
        return Sweep(at(1, 1), pi, pi / 2, true);
    case 228: // top-right, counter-clockwise from the top edge
        return Sweep(at(1, 0), pi, pi / 2, false);
    case 231: // fan from an edge's middle into the frame: top
        return AngleFrom(at(0.5, 0), pi / 2);
    case 232: // right
        return AngleFrom(at(1, 0.5), pi);
    case 233: // bottom
        return AngleFrom(at(0.5, 1), -pi / 2);
    case 234: // left
        return AngleFrom(at(0, 0.5), 0);
    case 235: // fans from top and bottom
        return std::min(AngleFrom(at(0.5, 0), pi / 2), AngleFrom(at(0.5, 1), -pi / 2));
    case 236: // fans from left and right
        return std::min(AngleFrom(at(0, 0.5), 0), AngleFrom(at(1, 0.5), pi));
    case 241: // two hands about top and bottom middles, turning alike
        return std::min(Sweep(at(0.5, 0), 0, pi, true), Sweep(at(0.5, 1), pi, pi, true));
    case 242: // about top-left and bottom-right corners, alike
        return std::min(Sweep(at(0, 0), 0, pi / 2, true), Sweep(at(1, 1), pi, pi / 2, true));
    case 243: // about top and bottom middles, against each other
        return std::min(Sweep(at(0.5, 0), 0, pi, true), Sweep(at(0.5, 1), 0, pi, false));
    case 244: // about left and right middles, against each other
        return std::min(Sweep(at(0, 0.5), -pi / 2, pi, true),
                        Sweep(at(1, 0.5), -pi / 2, pi, false));
    case 245: // about top-left and bottom-right corners, from the left and right edges
        return std::min(Sweep(at(0, 0), pi / 2, pi / 2, false),
                        Sweep(at(1, 1), -pi / 2, pi / 2, false));
    case 246: // about bottom-left and top-right corners
        return std::min(Sweep(at(0, 1), -pi / 2, pi / 2, true),
                        Sweep(at(1, 0), pi / 2, pi / 2, true));
    case 251: // saloon doors hinged at the top corners
        return std::min(Sweep(at(0, 0), pi / 2, pi / 2, false),
                        Sweep(at(1, 0), pi / 2, pi / 2, true));
    case 252: // hinged at the left corners
        return std::min(Sweep(at(0, 0), 0, pi / 2, true), Sweep(at(0, 1), 0, pi / 2, false));
    case 253: // hinged at the bottom corners
        return std::min(Sweep(at(0, 1), -pi / 2, pi / 2, true),
                        Sweep(at(1, 1), -pi / 2, pi / 2, false));
    case 254: // hinged at the right corners
        return std::min(Sweep(at(1, 0), pi, pi / 2, false), Sweep(at(1, 1), pi, pi / 2, true));
    case 261: // a wiper about a point below the frame, left to right
        return Sweep(at(0.5, 1.5), pi, pi, true);
    case 262: // about a point right of the frame, bottom to top
        return Sweep(at(1.5, 0.5), pi / 2, pi, true);
    case 263: // two wipers about points above and below, against each other
        return std::min(Sweep(at(0.5, -0.5), pi, pi, false), Sweep(at(0.5, 1.5), pi, pi, true));
    case 264: // about points left and right
        return std::min(Sweep(at(-0.5, 0.5), -pi / 2, pi, true),
                        Sweep(at(1.5, 0.5), -pi / 2, pi, false));
    default:
        return 0;
    }
}

// The raw shape value brought to 0..1 over a frame of that aspect: the
// smallest and largest values over a fine grid of the frame, kept per code
// and aspect.
double NormalizedShapeValue(int code, double x, double y, double aspect) {
    static std::mutex mutex;
    static std::map<std::pair<int, long long>, std::pair<double, double>> ranges;
    const auto key = std::make_pair(code, std::llround(aspect * 1e6));
    // A mask is made point by point for one code: the last range of this
    // thread spares the lock.
    thread_local std::pair<int, long long> lastKey{-1, 0};
    thread_local std::pair<double, double> lastRange;
    std::pair<double, double> range;
    if (key == lastKey) {
        range = lastRange;
    } else {
        std::lock_guard lock(mutex);
        auto it = ranges.find(key);
        if (it == ranges.end()) {
            double lo = 1e300, hi = -1e300;
            constexpr int kGrid = 128;
            // Cell centres: a pivot on the frame's edge is no point of it.
            for (int j = 0; j < kGrid; ++j)
                for (int i = 0; i < kGrid; ++i) {
                    const double r = RawShape(code, (i + 0.5) / kGrid, (j + 0.5) / kGrid, aspect);
                    lo = std::min(lo, r);
                    hi = std::max(hi, r);
                }
            it = ranges.emplace(key, std::make_pair(lo, hi)).first;
        }
        range = it->second;
        lastKey = key;
        lastRange = range;
    }
    if (range.second <= range.first)
        return 0;
    return std::clamp((RawShape(code, x, y, aspect) - range.first) / (range.second - range.first),
                      0.0, 1.0);
}

} // namespace

const std::vector<int>& WipePatterns() {
    static const std::vector<int> codes = [] {
        std::vector<int> c;
        const std::pair<int, int> ranges[] = {
            {1, 8},     {21, 26},   {41, 48},   {61, 68},   {71, 74},   {101, 105},
            {107, 114}, {119, 125}, {127, 131}, {160, 160}, {201, 207}, {211, 214},
            {221, 228}, {231, 236}, {241, 246}, {251, 254}, {261, 264}};
        for (const auto& [from, to] : ranges)
            for (int n = from; n <= to; ++n)
                c.push_back(n);
        return c;
    }();
    return codes;
}

bool IsWipePattern(int code) {
    const auto& codes = WipePatterns();
    return std::binary_search(codes.begin(), codes.end(), code);
}

double WipeValue(int code, double x, double y, double aspect) {
    const double cx = std::abs(2 * x - 1), cy = std::abs(2 * y - 1);
    switch (code) {
    case 1:
        return x;
    case 2:
        return y;
    case 3:
        return std::max(x, y);
    case 4:
        return std::max(1 - x, y);
    case 5:
        return std::max(1 - x, 1 - y);
    case 6:
        return std::max(x, 1 - y);
    case 7:
        return 2 * std::max(std::min(x, 1 - x), std::min(y, 1 - y));
    case 21:
        return cx;
    case 22:
        return cy;
    case 23:
        return std::max(cx, y);
    case 24:
        return std::max(1 - x, cy);
    case 25:
        return std::max(cx, 1 - y);
    case 26:
        return std::max(x, cy);
    case 41:
        return (x + y) / 2;
    case 42:
        return (1 - x + y) / 2;
    case 101:
        return std::max(cx, cy);
    case 102:
        return (cx + cy) / 2;
    case 119: {
        // A circle in the frame's own proportions, reaching the corners last.
        const double dx = (2 * x - 1) * aspect, dy = 2 * y - 1;
        return std::sqrt(dx * dx + dy * dy) / std::sqrt(aspect * aspect + 1);
    }
    case 201:
    case 202:
    case 203:
    case 204: {
        // Clockwise sweep from the hand's starting position.
        const double start = (code - 201) * std::numbers::pi / 2;
        double a = std::atan2((x - 0.5) * aspect, 0.5 - y) - start; // 0 at 12 o'clock
        while (a < 0)
            a += 2 * std::numbers::pi;
        while (a >= 2 * std::numbers::pi)
            a -= 2 * std::numbers::pi;
        return a / (2 * std::numbers::pi);
    }
    default:
        return IsWipePattern(code) ? NormalizedShapeValue(code, x, y, aspect) : 0;
    }
}

Placement PlacePicture(int srcW, int srcH, AVRational sar, AVPixelFormat srcFmt, int dstW, int dstH,
                       AVPixelFormat dstFmt, StretchMode mode) {
    Placement p;
    const int sax = AlignX(srcFmt), say = AlignY(srcFmt);
    const int dax = AlignX(dstFmt), day = AlignY(dstFmt);
    p.srcW = srcW;
    p.srcH = srcH;
    p.dstW = dstW;
    p.dstH = dstH;
    const double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double srcShape = srcW * pixelAspect / srcH;
    const double dstShape = static_cast<double>(dstW) / dstH;
    switch (mode) {
    case StretchMode::Stretch:
        break;
    case StretchMode::PreserveAspect:
        if (srcShape > dstShape)
            p.dstH =
                std::clamp(DownTo(static_cast<int>(std::lround(dstW / srcShape)), day), day, dstH);
        else
            p.dstW =
                std::clamp(DownTo(static_cast<int>(std::lround(dstH * srcShape)), dax), dax, dstW);
        break;
    case StretchMode::Fill:
        if (srcShape > dstShape)
            p.srcW = std::clamp(
                DownTo(static_cast<int>(std::lround(srcH * dstShape / pixelAspect)), sax), sax,
                srcW);
        else
            p.srcH = std::clamp(
                DownTo(static_cast<int>(std::lround(srcW * pixelAspect / dstShape)), say), say,
                srcH);
        break;
    case StretchMode::Crop:
        p.srcW = p.dstW = std::max(std::min(DownTo(srcW, std::max(sax, dax)), dstW), 1);
        p.srcH = p.dstH = std::max(std::min(DownTo(srcH, std::max(say, day)), dstH), 1);
        break;
    }
    p.srcX = DownTo((srcW - p.srcW) / 2, sax);
    p.srcY = DownTo((srcH - p.srcH) / 2, say);
    p.dstX = DownTo((dstW - p.dstW) / 2, dax);
    p.dstY = DownTo((dstH - p.dstH) / 2, day);
    return p;
}

std::shared_ptr<AVFrame> MakeBlackPicture(const VideoFormat& fmt) {
    ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
    if (!f)
        return nullptr;
    ptrdiff_t lines[4];
    for (int i = 0; i < 4; ++i)
        lines[i] = f->linesize[i];
    if (av_image_fill_black(f->data, lines, fmt.pixelFormat, AVCOL_RANGE_MPEG, fmt.width,
                            fmt.height) < 0)
        return nullptr;
    f->sample_aspect_ratio = {1, 1};
    return Share(std::move(f));
}

static ff::FramePtr UnpackPicture(const AVFrame* src) {
    const auto fmt = static_cast<AVPixelFormat>(src->format);
    ff::FramePtr out = ff::MakePicture(AV_PIX_FMT_RGBA, src->width, src->height);
    if (!out || !av_pix_fmt_desc_get(fmt))
        return nullptr;
    ff::SwsPtr sws(sws_getContext(src->width, src->height, fmt, src->width, src->height,
                                  AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws || sws_scale(sws.get(), src->data, src->linesize, 0, src->height, out->data,
                          out->linesize) <= 0)
        return nullptr;
    out->sample_aspect_ratio = src->sample_aspect_ratio;
    out->color_range = AVCOL_RANGE_JPEG;
    return out;
}

std::shared_ptr<AVFrame> CPictureScaler::Scale(const AVFrame* src, const VideoFormat& fmt,
                                               StretchMode mode) {
    if (!src || src->width <= 0 || src->height <= 0)
        return nullptr;
    // Pictures with a palette (GIF, 8-bit PNG and BMP) or of one bit per
    // pixel are made plain RGBA first: their pixels cannot be addressed
    // per plane for the crop below, and the palette must travel with them.
    ff::FramePtr unpacked;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
        !d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM))) {
        unpacked = UnpackPicture(src);
        if (!unpacked)
            return nullptr;
        src = unpacked.get();
    }
    const auto srcFmt = static_cast<AVPixelFormat>(src->format);
    bool fullRange = src->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat plain = PlainFormat(srcFmt, fullRange);
    const Placement p = PlacePicture(src->width, src->height, src->sample_aspect_ratio, srcFmt,
                                     fmt.width, fmt.height, fmt.pixelFormat, mode);
    const bool whole = p.dstW == fmt.width && p.dstH == fmt.height;
    std::shared_ptr<AVFrame> out;
    if (whole) {
        ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
        if (!f)
            return nullptr;
        f->sample_aspect_ratio = {1, 1};
        out = Share(std::move(f));
    } else {
        out = MakeBlackPicture(fmt);
        if (!out)
            return nullptr;
    }
    sws_.reset(sws_getCachedContext(sws_.release(), p.srcW, p.srcH, plain, p.dstW, p.dstH,
                                    fmt.pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws_)
        return nullptr;
    {
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws_.get(), &invTable, &srcRange, &table, &dstRange,
                                     &brightness, &contrast, &saturation) >= 0)
            sws_setColorspaceDetails(sws_.get(), invTable, fullRange ? 1 : 0, table, dstRange,
                                     brightness, contrast, saturation);
    }
    const PlaneLayout sl = LayoutOf(srcFmt);
    const PlaneLayout dl = LayoutOf(fmt.pixelFormat);
    const std::uint8_t* srcData[4] = {};
    std::uint8_t* dstData[4] = {};
    for (int i = 0; i < sl.planes; ++i)
        srcData[i] = src->data[i] + (p.srcY >> sl.shiftY[i]) * src->linesize[i] +
                     (p.srcX >> sl.shiftX[i]) * sl.step[i];
    for (int i = 0; i < dl.planes; ++i)
        dstData[i] = out->data[i] + (p.dstY >> dl.shiftY[i]) * out->linesize[i] +
                     (p.dstX >> dl.shiftX[i]) * dl.step[i];
    if (sws_scale(sws_.get(), srcData, src->linesize, 0, p.srcH, dstData, out->linesize) <= 0)
        return nullptr;
    return out;
}

const std::vector<std::uint16_t>& CTransitionMixer::maskFor(int code, int width, int height) {
    if (width != maskW_ || height != maskH_) {
        masks_.clear();
        maskW_ = width;
        maskH_ = height;
    }
    auto it = masks_.find(code);
    if (it != masks_.end())
        return it->second;
    std::vector<std::uint16_t> mask(static_cast<std::size_t>(width) * height);
    const double aspect = static_cast<double>(width) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres, so a half-way edge falls between two pixels.
            const double v = WipeValue(code, (x + 0.5) / width, (y + 0.5) / height, aspect);
            mask[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0);
        }
    return masks_.emplace(code, std::move(mask)).first->second;
}

std::shared_ptr<AVFrame> CTransitionMixer::Mix(const AVFrame* from, const AVFrame* to,
                                               double progress, int code, const VideoFormat& fmt) {
    if (!from || !to) {
        if (!black_ || black_->width != fmt.width || black_->height != fmt.height ||
            black_->format != fmt.pixelFormat)
            black_ = MakeBlackPicture(fmt);
        if (!black_)
            return nullptr;
        if (!from)
            from = black_.get();
        if (!to)
            to = black_.get();
    }
    ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
    if (!f)
        return nullptr;
    f->sample_aspect_ratio = {1, 1};
    const PlaneLayout l = LayoutOf(fmt.pixelFormat);
    progress = std::clamp(progress, 0.0, 1.0);
    if (!IsWipePattern(code)) {
        const int w = static_cast<int>(std::lround(progress * 256));
        for (int p = 0; p < l.planes; ++p) {
            const int rows = AV_CEIL_RSHIFT(fmt.height, l.shiftY[p]);
            const int bytes = AV_CEIL_RSHIFT(fmt.width, l.shiftX[p]) * l.step[p];
            for (int y = 0; y < rows; ++y) {
                const std::uint8_t* a = from->data[p] + y * from->linesize[p];
                const std::uint8_t* b = to->data[p] + y * to->linesize[p];
                std::uint8_t* o = f->data[p] + y * f->linesize[p];
                for (int x = 0; x < bytes; ++x)
                    o[x] = static_cast<std::uint8_t>((a[x] * (256 - w) + b[x] * w + 128) >> 8);
            }
        }
        return Share(std::move(f));
    }
    const auto& mask = maskFor(code, fmt.width, fmt.height);
    // A point shows the incoming picture once the progress passed its value;
    // at progress 1 everything does.
    const std::uint32_t limit =
        progress >= 1.0 ? 65536u : static_cast<std::uint32_t>(progress * 65535.0 + 0.5);
    for (int p = 0; p < l.planes; ++p) {
        const int rows = AV_CEIL_RSHIFT(fmt.height, l.shiftY[p]);
        const int cols = AV_CEIL_RSHIFT(fmt.width, l.shiftX[p]);
        const int step = l.step[p];
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* a = from->data[p] + y * from->linesize[p];
            const std::uint8_t* b = to->data[p] + y * to->linesize[p];
            std::uint8_t* o = f->data[p] + y * f->linesize[p];
            const int my = std::min(fmt.height - 1, y << l.shiftY[p]);
            const std::uint16_t* m = mask.data() + static_cast<std::size_t>(my) * fmt.width;
            for (int x = 0; x < cols; ++x) {
                const int mx = std::min(fmt.width - 1, x << l.shiftX[p]);
                const std::uint8_t* s = m[mx] < limit ? b : a;
                std::memcpy(o + x * step, s + x * step, static_cast<std::size_t>(step));
            }
        }
    }
    return Share(std::move(f));
}

} // namespace zevlo::edit
