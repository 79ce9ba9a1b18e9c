#pragma once
// Renderers of playback graphs: a base that prerolls while paused, waits
// for each sample's presentation time against the graph's clock while
// running and reports the end once everything has played out; the video
// renderer on a picture output and the sound renderer on a sound output.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/PlaybackOutputs.h"
#include "mediagraph/ReferenceClock.h"

#include <condition_variable>
#include <mutex>

namespace zevlo {

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(const Guid& clsid, std::string name);

    bool presentsInRealTime() const override { return true; }
    HRESULT getState(long timeoutMs, FilterState& state) override;

    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;
    HRESULT onBeginFlush(CPin* pin) override;
    HRESULT onEndFlush(CPin* pin) override;
    HRESULT onNewSegment(CPin* pin, REFERENCE_TIME start, REFERENCE_TIME stop,
                         double rate) override;

    // Samples shown (or played) and late pictures dropped since the start.
    int rendered() const { return rendered_.load(); }
    int dropped() const { return dropped_.load(); }

protected:
    HRESULT onStart() override;
    HRESULT onRun() override;
    void onPause() override;
    void onStopping() override;
    void onStop() override;

    // Shows or plays a sample; may block (a full sound buffer) until
    // wakeOutput() is called.
    virtual HRESULT render(const SamplePtr& sample) = 0;
    // The first sample while paused: a picture shows at once. True when
    // that counts as shown.
    virtual bool preroll(const SamplePtr&) { return false; }
    // Whether samples wait for their time on the clock (pictures), and
    // whether late ones may go (pictures too).
    virtual bool waitsForClock() const { return true; }
    virtual bool dropsLate() const { return false; }
    // Waits until everything rendered has played out; false when woken.
    virtual bool playOut();
    // Wakes a render() or playOut() blocked in the output.
    virtual void wakeOutput() {}
    virtual void pauseOutput(bool) {}

    enum class Wait { Reached, Abort };
    // Waits until stream time t (relative to the segment) is due while
    // running; holds while paused.
    Wait waitForStreamTime(REFERENCE_TIME t);
    REFERENCE_TIME segmentStart() const;
    // Stopped or flushing: a sample in hand is to be let go.
    bool aborted() const;

private:
    bool abortedLocked() const;

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::shared_ptr<CClockEvent> wake_ = std::make_shared<CClockEvent>();
    bool ready_ = false; // has its first sample (or the end) since start or flush
    bool flushing_ = false;
    bool anyShown_ = false; // since start or flush: the first picture is never dropped
    bool complete_ = false;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME lastEnd_ = -1; // end of the last sample rendered, media time
    std::atomic<int> rendered_{0};
    std::atomic<int> dropped_{0};
};

// Pictures, on the picture output the program installed (none in a
// terminal: it still paces and drops), in a window the graph's video
// window interface places.
class CVideoRenderer final : public CBaseRenderer, public IVideoWindow {
public:
    CVideoRenderer();
    ~CVideoRenderer() override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;

    HRESULT put_Owner(void* ownerWidget) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT put_Visible(bool visible) override;
    HRESULT SetWindowForeground(bool focus) override;
    IVideoOutput* output() const { return output_.get(); }

protected:
    HRESULT render(const SamplePtr& sample) override;
    bool preroll(const SamplePtr& sample) override;
    bool dropsLate() const override { return true; }

private:
    std::unique_ptr<IVideoOutput> output_;
    long style_ = 0;
};

// Sound, on the sound device (ALSA "default" or the one in the settings),
// any rate and channel count; its clock is the sound played. Without a
// device it says so once and discards the sound in real time; the graph
// then takes the system clock.
class CAudioRenderer final : public CBaseRenderer {
public:
    CAudioRenderer();
    ~CAudioRenderer() override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    std::shared_ptr<IReferenceClock> offeredClock() override;
    // Samples played since the output last started counting (at the start
    // or a seek): where the sound being heard stands.
    std::int64_t playedSamples();
    bool hasDevice();

protected:
    HRESULT onStart() override;
    HRESULT render(const SamplePtr& sample) override;
    // Only the first sample after a start or a seek waits for its time; the
    // rest follow at the pace the sound plays, across pauses too.
    bool waitsForClock() const override { return anchorNext_.load(); }
    bool playOut() override;
    void wakeOutput() override;
    void pauseOutput(bool paused) override;

private:
    class Clock;
    void ensureOutput();
    std::mutex outputMutex_;
    std::shared_ptr<ISoundOutput> output_;
    std::shared_ptr<Clock> clock_;
    // Streaming thread only: samples written since the output last started
    // counting, and the flush that count belongs to.
    std::int64_t written_ = 0;
    std::uint64_t writtenGeneration_ = 0;
    std::atomic<std::uint64_t> generation_{0}; // counts the output's flushes
    // The next sample written sets where the clock stands (after a start
    // or a flush).
    std::atomic<bool> anchorNext_{true};
};

} // namespace zevlo
