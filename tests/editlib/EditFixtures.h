#pragma once
// Fixtures of the editing library's tests: pictures and sound files made at
// test time, timelines rendered through a target handler into a file, and
// the file read back by decoding it with FFmpeg.

#include "editlib/RenderEngine.h"
#include "encoding/TargetHandler.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zevlo::test {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A picture of one colour in the test's folder; the extension picks the type.
std::string ColorPicture(const std::string& name, int width, int height, int r, int g, int b);

// A 16-bit Wave file whose sample i of channel c is value(i, c) (full scale 1).
std::string WaveFile(const std::string& name, double seconds, int rate, int channels,
                     const std::function<double(std::int64_t, int)>& value);

struct RenderResult {
    HRESULT hr = E_FAIL;
    bool completed = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> missing;
};

// Renders the timeline through the handler's encoders into `output`, from
// `start` on (a seek on the engine's first connected pin before it runs),
// to `stop` (the engine's render range; -1 the end).
RenderResult Render(const edit::TimelinePtr& timeline, CTargetHandler& handler,
                    const QString& output, REFERENCE_TIME start = 0, REFERENCE_TIME stop = -1);

// An MPEG-4 handler that keeps the source's size and rate, at a bit rate
// that keeps colours close.
std::unique_ptr<CTargetHandler> Mp4KeepingTheFormat();

// Every picture of the file's video as RGB24, with its time in seconds.
// The callback answers false to stop.
bool ForEachPicture(const QString& path, const std::function<bool(double, const AVFrame*)>& f);
// The picture of the file shown at a time.
ff::FramePtr PictureAt(const QString& path, double seconds);
// Mean colour of a part of an RGB24 picture, in fractions of its size.
Rgb MeanColor(const AVFrame* rgb, double x0, double y0, double x1, double y1);

struct DecodedSound {
    std::vector<float> samples; // interleaved
    int rate = 0;
    int channels = 0;
    double seconds() const {
        return channels ? static_cast<double>(samples.size()) / channels / rate : 0;
    }
};
DecodedSound DecodeSound(const QString& path);

// A timeline of a video group (with one empty track) and a sound group
// (with one empty track).
edit::TimelinePtr NewTimeline(int width = 320, int height = 240, AVRational rate = {25, 1});
edit::ClipPtr AddClip(const edit::TrackPtr& track, const std::string& source, double from,
                      double to, double mediaFrom = 0, int transition = 0);

REFERENCE_TIME Seconds(double s);

} // namespace zevlo::test
