#pragma once
// The two ends of a playback graph, apart from the renderer filters that
// feed them: a sound output that plays PCM and tells how much has been
// heard, and a picture output that shows decoded frames in a window. The
// renderers use them through these interfaces only, so the engine needs no
// sound card and no screen, and tests hand in fakes.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

extern "C" {
struct AVFrame;
}
class QWidget;

namespace zevlo {

class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;
    // Prepares the output for PCM of this layout (any rate, channel count
    // and FFmpeg sample format, an AVSampleFormat value); the output converts
    // to what the device takes. False with a reason when it cannot.
    virtual bool Configure(int sampleRate, int channels, int avSampleFormat, QString& reason) = 0;
    // Queues the frame's samples; blocks while the device's buffer is full.
    // False when Flush or Close interrupted the wait (the rest is dropped).
    virtual bool Write(const AVFrame* frame) = 0;
    // Samples (at the configured rate) actually played since Configure or
    // the last Flush: the sound clock. Holds still while paused.
    virtual int64_t PlayedSamples() const = 0;
    virtual void SetPaused(bool paused) = 0;
    // Drops everything queued, wakes a blocked Write, starts the count at 0.
    virtual void Flush() = 0;
    // Returns once every queued sample has played (or a Flush came).
    virtual void Drain() = 0;
    // Wakes any blocked call for good; the output is then unusable.
    virtual void Close() = 0;
    // False for the silent stand-in used when no sound device opened: it
    // discards samples in real time, so a preview keeps its speed.
    virtual bool HasDevice() const = 0;
};

// The ALSA output ("default", or the device named in the settings); when no
// device opens, the silent stand-in, and reason (when given) says why.
std::unique_ptr<ISoundOutput> OpenSoundOutput(QString* reason = nullptr);

class IVideoOutput {
public:
    virtual ~IVideoOutput() = default;
    // Shows the frame (any size and pixel format), converted once for the
    // surface and kept for repaints: the last frame stays while paused.
    // Callable from the streaming thread.
    virtual void Present(const AVFrame* frame) = 0;
    virtual void Clear() = 0;
    // The window the pictures appear in: a child of owner (null: a window
    // of its own), placed in the owner's coordinates.
    virtual void SetOwner(QWidget* owner) = 0;
    virtual void SetWindowPosition(int x, int y, int width, int height) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void BringToFront() = 0;
    virtual QWidget* Widget() const = 0;
};

// Picture outputs need a graphical application; the program installs the
// factory at start. Without one (a terminal run, most engine tests) the
// video renderer paces and drops frames but shows nothing.
using VideoOutputFactory = std::function<std::unique_ptr<IVideoOutput>()>;
void SetVideoOutputFactory(VideoOutputFactory factory);
std::unique_ptr<IVideoOutput> CreateVideoOutput();

} // namespace zevlo
