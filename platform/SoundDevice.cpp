/*
 * Plays interleaved PCM through an ALSA playback handle opened non-blocking, with all mutable
 * state kept in one State guarded by a single mutex. Open creates the handle and an eventfd that
 * exists only to cut waits short. Configure must succeed before Write, Drain or pausing do
 * anything: it sets a manual start threshold, sizes a ring holding the last buffer of frames, and
 * resets the counters. Write and Drain loop by filling what fits, starting the stream when enough
 * is queued, then polling the device and the eventfd without the lock, so Flush, SetPaused and
 * Close can wake them. The generation number, raised by Configure and Flush, tells a woken Write
 * that its data is stale.
 */
#include "SoundDevice.h"

#include "SettingsStore.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace zevlo {

namespace {

// ALSA prints its own complaints to stderr; ours carry the reason instead.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// call_once installs the silent handler once per process, even when several devices are opened
// from different threads.
void quietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaMessage); });
}

// The switch covers all three enum values, so the final return is reached only for a value outside
// the enum.
snd_pcm_format_t alsaFormat(SoundDevice::SampleFormat f) {
    switch (f) {
    case SoundDevice::SampleFormat::S16:
        return SND_PCM_FORMAT_S16;
    case SoundDevice::SampleFormat::S32:
        return SND_PCM_FORMAT_S32;
    case SoundDevice::SampleFormat::Float:
        return SND_PCM_FORMAT_FLOAT;
    }
    return SND_PCM_FORMAT_S16;
}

// snd_strerror gives a C string in the local encoding, converted here for the German reasons.
QString alsaText(int err) {
    return QString::fromLocal8Bit(snd_strerror(err));
}

// Longest single wait: even a device that never signals is looked at again
// this often, and a missed wake-up costs no more.
constexpr int kMaxWaitMs = 50;

} // namespace

// S32 and Float both take 4 bytes per sample; for example, stereo S16 is 2 × 2 = 4 bytes per frame
// and stereo Float is 8.
int SoundDevice::Format::bytesPerFrame() const {
    return channels * (sample == SampleFormat::S16 ? 2 : 4);
}

// Every field is read and changed under m only; lost and lastPlayed are mutable so the const
// playedLocked can record a disconnect and the last count.
struct SoundDevice::State {
    mutable std::mutex m;
    snd_pcm_t* pcm = nullptr;
    // An eventfd counter: wake adds to it to make poll return, and clearWake empties it so the
    // next poll can block again.
    int wakeFd = -1;
    Format fmt;
    bool configured = false;
    bool closed = false;
    bool paused = false;
    bool canPause = false;
    bool pauseForbidden = false;
    mutable bool lost = false; // the device failed for good (unplugged, its server gone)
    // Raised by Configure and Flush; a Write or Drain compares it with the value it started under
    // and gives up when it differs.
    std::uint64_t generation = 0;
    snd_pcm_uframes_t bufferSize = 0;
    snd_pcm_uframes_t periodSize = 0;
    // Frames accepted by ALSA since Configure or Flush; pauseByDropping lowers it by what it takes
    // back and writes again, so it still counts each kept frame once.
    std::int64_t written = 0;
    mutable std::int64_t lastPlayed = 0;
    // The last bufferSize frames written, to write again what a pause
    // without device support had to drop.
    std::vector<std::uint8_t> ring;
    std::int64_t ringPos = 0; // frames ever put into the ring

    // Covers a device destroyed without Close; Close sets pcm to null, so the handle is not closed
    // twice.
    ~State() {
        if (pcm)
            snd_pcm_close(pcm);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // The write can fail only when the counter is full, which still leaves the fd readable, so its
    // result is ignored.
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }
    // One read resets the non-blocking eventfd to zero however many wakes were added.
    void clearWake() const {
        std::uint64_t v;
        [[maybe_unused]] const auto n = ::read(wakeFd, &v, sizeof v);
    }

    // One period in milliseconds: 2205 frames at 44100 Hz gives 50, 441 frames gives 10; the clamp
    // to 2..50 keeps waits from spinning or exceeding kMaxWaitMs.
    int periodMs() const {
        if (!configured || fmt.rate <= 0)
            return kMaxWaitMs;
        const auto ms = static_cast<int>(periodSize * 1000 / static_cast<unsigned>(fmt.rate));
        return std::clamp(ms, 2, kMaxWaitMs);
    }

    // ENODEV marks the device lost at once; any other error tries snd_pcm_recover silently, then a
    // plain prepare, and only when both fail is it lost.
    void recover(int err) {
        if (err == -ENODEV || (snd_pcm_recover(pcm, err, 1) < 0 && snd_pcm_prepare(pcm) < 0))
            lost = true;
    }

    // Frames written but not yet heard.
    std::int64_t queuedLocked() const {
        if (snd_pcm_state(pcm) == SND_PCM_STATE_XRUN)
            return 0; // ran dry: everything was heard
        snd_pcm_sframes_t delay = 0;
        // A delay that cannot be read counts as nothing queued.
        if (snd_pcm_delay(pcm, &delay) < 0)
            return 0;
        // The clamp keeps the result between 0 and written; for example, a delay of 5000 with 4000
        // written gives 4000.
        return std::clamp<std::int64_t>(delay, 0, written);
    }

    // Played is written minus queued, never below an earlier answer: written 10000 with delay 3000
    // gives 7000, and a later larger delay still reports 7000.
    std::int64_t playedLocked() const {
        if (!configured || !pcm || lost)
            return lastPlayed;
        if (snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED) {
            lost = true; // what it held is not heard: the count stands
            return lastPlayed;
        }
        lastPlayed = std::max(lastPlayed, written - queuedLocked());
        return lastPlayed;
    }

    void remember(const std::uint8_t* data, std::int64_t frames) {
        // The ring is empty before Configure or when the buffer size is 0, which also keeps the
        // modulo below from dividing by zero.
        if (ring.empty())
            return;
        const int bpf = fmt.bytesPerFrame();
        const auto cap = static_cast<std::int64_t>(bufferSize);
        // Only the last cap frames can be kept, so earlier ones are skipped.
        if (frames > cap) {
            data += (frames - cap) * bpf;
            frames = cap;
        }
        // Copies in at most two pieces around the ring's end: with cap 1000, ringPos 900 and 300
        // frames, 100 go to 900..999 and 200 to 0..199, leaving ringPos 1200.
        for (std::int64_t i = 0; i < frames;) {
            const std::int64_t at = (ringPos + i) % cap;
            const std::int64_t n = std::min(frames - i, cap - at);
            std::memcpy(ring.data() + at * bpf, data + i * bpf, static_cast<std::size_t>(n * bpf));
            i += n;
        }
        ringPos += frames;
    }

    // Writes what fits now: frames written, 0 when the buffer is full, -1
    // when the stream had to be recovered and may take more at once.
    std::int64_t writeSome(const std::uint8_t* data, std::int64_t frames) {
        // A disconnected device cannot be recovered, so the loop in Write sees lost and stops.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED) {
            lost = true;
            return -1;
        }
        // A negative avail is an xrun or suspend code; after recovery the stream is empty again,
        // hence -1 so the caller tries at once instead of waiting.
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            recover(static_cast<int>(avail));
            return -1;
        }
        const auto n = std::min<std::int64_t>(avail, frames);
        if (n <= 0)
            return 0;
        const snd_pcm_sframes_t r = snd_pcm_writei(pcm, data, static_cast<snd_pcm_uframes_t>(n));
        // The handle is non-blocking, so a full buffer can show up here as EAGAIN; it is treated
        // like no room.
        if (r == -EAGAIN)
            return 0;
        if (r < 0) {
            recover(static_cast<int>(r));
            return -1;
        }
        remember(data, r);
        written += r;
        return r;
    }

    // The stream starts by our hand only (its start threshold is out of
    // reach), so a paused output can be filled without sounding.
    void startIfDue(bool force) {
        // Only a prepared, unpaused stream is started; queued is bufferSize minus avail, so with a
        // buffer of 8820 and avail 4000, 4820 frames are queued and reach the half mark of 4410.
        if (paused || snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED)
            return;
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0)
            return;
        const auto queued = static_cast<snd_pcm_uframes_t>(
            std::max<snd_pcm_sframes_t>(0, static_cast<snd_pcm_sframes_t>(bufferSize) - avail));
        // force starts on any queued frame, for resume and Drain, where waiting for half a buffer
        // could never end.
        if (queued > 0 && (force || queued >= bufferSize / 2))
            snd_pcm_start(pcm);
    }

    // Without device pause: keep what was not yet heard, stop, and queue it
    // again, so the count holds and nothing is lost.
    void pauseByDropping() {
        // Bounded by ringPos and bufferSize because the ring holds only that many frames; these
        // are the frames still to be heard.
        const std::int64_t queued = std::min<std::int64_t>(
            {queuedLocked(), ringPos, static_cast<std::int64_t>(bufferSize)});
        const int bpf = fmt.bytesPerFrame();
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(queued * bpf));
        const auto cap = static_cast<std::int64_t>(bufferSize);
        // Copies oldest first: with cap 1000, ringPos 2500 and 300 queued, ring slots 200..499 are
        // read in order.
        for (std::int64_t i = 0; i < queued; ++i) {
            const std::int64_t at = (ringPos - queued + i) % cap;
            std::memcpy(tail.data() + i * bpf, ring.data() + at * bpf,
                        static_cast<std::size_t>(bpf));
        }
        // Drop discards the device's copy and prepare makes the stream writable again; paused is
        // already set, so startIfDue leaves the refill silent until resume.
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
        // Lowering written first lets writeSome add the frames back, so written minus queued, the
        // played count, stays where it was.
        written -= queued;
        std::int64_t done = 0;
        // A -1 from a recovery is retried; the refill stops when the buffer takes no more.
        while (done < queued) {
            const std::int64_t n = writeSome(tail.data() + done * bpf, queued - done);
            if (n == 0)
                break;
            if (n > 0)
                done += n;
        }
    }

    // The poll set: the device's descriptors, then the wake-up descriptor.
    std::vector<pollfd> pollSet() const {
        // A negative count is treated as no descriptors; one extra slot is kept for the wake-up
        // eventfd.
        const int n = std::max(0, snd_pcm_poll_descriptors_count(pcm));
        std::vector<pollfd> fds(static_cast<std::size_t>(n) + 1);
        const int got =
            n > 0 ? snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(n)) : 0;
        // Shrinks to the descriptors actually returned, keeping the eventfd as the last entry.
        fds.resize(static_cast<std::size_t>(std::max(0, got)) + 1);
        fds.back() = pollfd{wakeFd, POLLIN, 0};
        return fds;
    }

    // Waits for the device or a wake-up without holding the lock, then lets
    // the device read its descriptors (some plugins must consume their
    // events). Returns with the lock held again.
    void waitForDevice(std::unique_lock<std::mutex>& lock, int timeoutMs) {
        // The set is built while the lock is held, since Close may close the handle as soon as it
        // is released.
        std::vector<pollfd> fds = pollSet();
        lock.unlock();
        ::poll(fds.data(), fds.size(), timeoutMs);
        // Empties the eventfd only when it woke the poll, so the next wait blocks again.
        if (fds.back().revents & POLLIN)
            clearWake();
        lock.lock();
        // The device may have been closed during the wait; its revents are consulted only while it
        // is still open.
        if (!closed && pcm && fds.size() > 1) {
            unsigned short revents = 0;
            snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(fds.size() - 1),
                                             &revents);
        }
    }
};

SoundDevice::SoundDevice(std::unique_ptr<State> state) : d_(std::move(state)) {}

SoundDevice::~SoundDevice() {
    // Close runs before State is destroyed, so the played count is frozen and waiters are woken.
    Close();
}

// An empty or blank setting falls back to "default".
QString SoundDevice::ConfiguredDeviceName() {
    const QString name = RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Playback"))
                             .readString(QStringLiteral("SoundDevice"))
                             .trimmed();
    return name.isEmpty() ? QStringLiteral("default") : name;
}

std::unique_ptr<SoundDevice> SoundDevice::Open(const QString& name, QString& reason) {
    // Silenced before snd_pcm_open so its messages are suppressed too.
    quietAlsa();
    auto state = std::make_unique<State>();
    // The eventfd is made first; on failure the State is destroyed with no handle to close.
    state->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->wakeFd < 0) {
        reason = QStringLiteral("Die Tonausgabe kann nicht warten: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // Opened non-blocking so no ALSA call waits; every wait goes through poll with a timeout.
    const int err = snd_pcm_open(&state->pcm, name.toLocal8Bit().constData(),
                                 SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        // Reset so the State destructor does not close a handle that was never opened.
        state->pcm = nullptr;
        reason = QStringLiteral("Das Tonausgabegerät „%1“ lässt sich nicht öffnen: %2")
                     .arg(name, alsaText(err));
        return nullptr;
    }
    return std::unique_ptr<SoundDevice>(new SoundDevice(std::move(state)));
}

bool SoundDevice::Configure(const Format& wanted, Format& granted, QString& reason, int bufferMs) {
    std::unique_lock lock(d_->m);
    State& s = *d_;
    if (s.closed || !s.pcm) {
        reason = QStringLiteral("Die Tonausgabe ist geschlossen.");
        return false;
    }
    if (wanted.rate <= 0 || wanted.channels <= 0) {
        reason = QStringLiteral("Ungültiges Tonformat: %1 Hz, %2 Kanäle")
                     .arg(wanted.rate)
                     .arg(wanted.channels);
        return false;
    }
    // Pending audio is discarded and configured is cleared first, so a failure in a later step
    // leaves Write and Drain refusing to work.
    snd_pcm_drop(s.pcm);
    s.configured = false;

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(s.pcm, hw);
    auto fail = [&](const QString& what) {
        reason =
            QStringLiteral("Das Tonausgabegerät nimmt %1 nicht an: %2").arg(what, alsaText(err));
        return false;
    };
    if (err < 0)
        return fail(QStringLiteral("Einstellungen"));
    snd_pcm_hw_params_set_rate_resample(s.pcm, hw, 0);
    if ((err = snd_pcm_hw_params_set_access(s.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail(QStringLiteral("verschränkte Abtastwerte"));

    // The wanted sample format first, then the ones we convert to.
    Format got = wanted;
    // The wanted format first, then Float, S32 and S16; a device offering only Float grants Float
    // when S16 was wanted.
    const SampleFormat order[] = {wanted.sample, SampleFormat::Float, SampleFormat::S32,
                                  SampleFormat::S16};
    bool formatOk = false;
    for (SampleFormat f : order)
        if (snd_pcm_hw_params_test_format(s.pcm, hw, alsaFormat(f)) == 0) {
            got.sample = f;
            formatOk = true;
            break;
        }
    if (!formatOk || (err = snd_pcm_hw_params_set_format(s.pcm, hw, alsaFormat(got.sample))) < 0)
        return fail(QStringLiteral("16, 32 Bit oder Gleitkomma"));

    unsigned channels = static_cast<unsigned>(wanted.channels);
    if ((err = snd_pcm_hw_params_set_channels_near(s.pcm, hw, &channels)) < 0)
        return fail(QStringLiteral("%1 Kanäle").arg(wanted.channels));
    unsigned rate = static_cast<unsigned>(wanted.rate);
    if ((err = snd_pcm_hw_params_set_rate_near(s.pcm, hw, &rate, nullptr)) < 0)
        return fail(QStringLiteral("%1 Hz").arg(wanted.rate));
    // At least 20 ms; the period is a quarter of the buffer, so 200 ms asks for a 200000 µs buffer
    // and 50000 µs periods. The real sizes are read back after the hardware parameters are
    // applied.
    unsigned bufferUs = static_cast<unsigned>(std::max(20, bufferMs)) * 1000;
    unsigned periodUs = bufferUs / 4;
    snd_pcm_hw_params_set_buffer_time_near(s.pcm, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(s.pcm, hw, &periodUs, nullptr);
    if ((err = snd_pcm_hw_params(s.pcm, hw)) < 0)
        return fail(QStringLiteral("%1 Hz mit %2 Kanälen").arg(rate).arg(channels));
    snd_pcm_hw_params_get_buffer_size(hw, &s.bufferSize);
    snd_pcm_hw_params_get_period_size(hw, &s.periodSize, nullptr);
    s.canPause = snd_pcm_hw_params_can_pause(hw) == 1;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    snd_pcm_sw_params_current(s.pcm, sw);
    snd_pcm_sw_params_get_boundary(sw, &boundary);
    // A start threshold at the boundary is never reached, so ALSA never starts the stream on its
    // own and startIfDue decides.
    snd_pcm_sw_params_set_start_threshold(s.pcm, sw, boundary);
    // poll reports the device writable once a whole period has room.
    snd_pcm_sw_params_set_avail_min(s.pcm, sw, s.periodSize);
    if ((err = snd_pcm_sw_params(s.pcm, sw)) < 0 || (err = snd_pcm_prepare(s.pcm)) < 0)
        return fail(QStringLiteral("die Puffersteuerung"));

    got.rate = static_cast<int>(rate);
    got.channels = static_cast<int>(channels);
    s.fmt = got;
    // The ring holds one buffer of frames in the granted format; the counters restart and the
    // generation moves on, so any Write from before fails.
    s.ring.assign(s.bufferSize * static_cast<std::size_t>(got.bytesPerFrame()), 0);
    s.ringPos = 0;
    s.written = 0;
    s.lastPlayed = 0;
    ++s.generation;
    s.lost = false;
    s.configured = true;
    granted = got;
    return true;
}

// Returned without the lock; the reference is to the format Configure last granted.
const SoundDevice::Format& SoundDevice::format() const {
    return d_->fmt;
}

std::uint64_t SoundDevice::Generation() const {
    std::lock_guard lock(d_->m);
    return d_->generation;
}

// The generation, closed and lost checks run again after every wait, so a Flush or Close during
// the wait ends the call with false.
bool SoundDevice::Write(const void* data, std::int64_t frames, std::uint64_t generation) {
    State& s = *d_;
    std::unique_lock lock(s.m);
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::int64_t left = frames;
    // Recoveries are counted over the whole call; past 100 the device is marked lost.
    for (int recoveries = 0;;) {
        if (s.closed || !s.configured || s.lost || s.generation != generation)
            return false;
        while (left > 0) {
            const std::int64_t n = s.writeSome(p, left);
            if (n == 0)
                break;
            if (n < 0) {
                if (s.lost || ++recoveries > 100) {
                    s.lost = true; // it keeps failing
                    return false;
                }
                // A recovery empties the buffer, so writing resumes without waiting.
                continue;
            }
            p += n * s.fmt.bytesPerFrame();
            left -= n;
        }
        s.startIfDue(false);
        if (left == 0)
            return true;
        // While paused the device takes nothing, so the longest wait is used instead of a period.
        s.waitForDevice(lock, s.paused ? kMaxWaitMs : s.periodMs());
    }
}

// After Close the count frozen when closing is returned.
std::int64_t SoundDevice::PlayedFrames() const {
    std::lock_guard lock(d_->m);
    return d_->closed ? d_->lastPlayed : d_->playedLocked();
}

void SoundDevice::SetPaused(bool paused) {
    State& s = *d_;
    std::lock_guard lock(s.m);
    if (s.paused == paused)
        return;
    s.paused = paused;
    // Without a configured stream only the flag is stored; the wake lets a waiting call pick it
    // up.
    if (s.closed || !s.configured) {
        s.wake();
        return;
    }
    const snd_pcm_state_t st = snd_pcm_state(s.pcm);
    if (paused) {
        if (st == SND_PCM_STATE_RUNNING) {
            // Device pause is used only when the hardware has it, tests have not forbidden it and
            // the call succeeds; otherwise queued audio is taken back and refilled. A stream that
            // is not running just keeps the flag, which startIfDue honours.
            if (!(s.canPause && !s.pauseForbidden && snd_pcm_pause(s.pcm, 1) == 0))
                s.pauseByDropping();
        }
    } else {
        // A failed resume is handled as an xrun, which empties and prepares the stream.
        if (st == SND_PCM_STATE_PAUSED && snd_pcm_pause(s.pcm, 0) < 0)
            s.recover(-EPIPE);
        // Forced so audio queued while paused plays even below half a buffer.
        s.startIfDue(true);
    }
    // Wakes a waiting Write or Drain so it recomputes its timeout from the new pause state.
    s.wake();
}

void SoundDevice::Flush() {
    State& s = *d_;
    std::lock_guard lock(s.m);
    // Raising the generation first makes any Write or Drain woken below return.
    ++s.generation;
    if (!s.closed && s.configured) {
        snd_pcm_drop(s.pcm);
        snd_pcm_prepare(s.pcm);
    }
    s.written = 0;
    s.lastPlayed = 0;
    s.ringPos = 0;
    s.wake();
}

void SoundDevice::Drain() {
    State& s = *d_;
    std::unique_lock lock(s.m);
    const std::uint64_t generation = s.generation;
    while (!s.closed && s.configured && !s.lost && s.generation == generation) {
        if (snd_pcm_state(s.pcm) == SND_PCM_STATE_XRUN) {
            s.recover(-EPIPE);
            return; // ran dry: all heard
        }
        s.startIfDue(true);
        const std::int64_t queued = s.queuedLocked();
        if (queued <= 0)
            return;
        // About as long as the queued audio lasts plus 1 ms: 4410 frames at 44100 Hz gives 101 ms,
        // capped by the period so a Flush or Close is seen soon.
        const int ms = static_cast<int>(queued * 1000 / std::max(1, s.fmt.rate)) + 1;
        s.waitForDevice(lock, std::min(ms, s.paused ? kMaxWaitMs : s.periodMs()));
    }
}

std::int64_t SoundDevice::WrittenFrames() const {
    std::lock_guard lock(d_->m);
    return d_->written;
}

bool SoundDevice::Lost() const {
    std::lock_guard lock(d_->m);
    return d_->lost;
}

void SoundDevice::Close() {
    State& s = *d_;
    std::lock_guard lock(s.m);
    if (s.closed)
        return;
    // Fixes the played count before the handle goes away, so PlayedFrames keeps answering.
    if (s.configured)
        s.lastPlayed = s.playedLocked();
    s.closed = true;
    if (s.pcm) {
        // Unheard audio is discarded, not drained.
        snd_pcm_drop(s.pcm);
        snd_pcm_close(s.pcm);
        s.pcm = nullptr;
    }
    // Blocked Write and Drain calls wake, see closed and return.
    s.wake();
}

void SoundDevice::SetPauseSupportedForTest(bool supported) {
    std::lock_guard lock(d_->m);
    d_->pauseForbidden = !supported;
}

bool SoundDevice::PauseSupported() const {
    std::lock_guard lock(d_->m);
    return d_->canPause && !d_->pauseForbidden;
}

} // namespace zevlo
