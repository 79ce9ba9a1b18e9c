/*
 * Opens an ALSA PCM for non-blocking capture and configures interleaved float samples at the
 * requested rate and channel count, with resampling allowed. The software parameters keep the
 * stream from starting on its own. The calls must go in the order Open, Start, then repeated Read,
 * then Stop, and Start may be called again later. Read polls the available frame count and waits
 * in slices of at most kMaxWaitMs until a block arrives or the deadline passes. It recovers from
 * overruns, suspends and interrupts and counts each overrun. The destructor drops and closes the
 * PCM.
 */
#include "SoundCapture.h"

#include "SettingsStore.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace zevlo {

namespace {

// This matches ALSA's error-handler signature and discards every message, so library diagnostics
// do not reach stderr.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    static std::once_flag once;
    // Installs the handler once per process, even when several threads open devices.
    std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaMessage); });
}

QString alsaText(int err) {
    return QString::fromLocal8Bit(snd_strerror(err));
}

// Longest single wait inside a read.
constexpr int kMaxWaitMs = 50;

} // namespace

// period is the period size negotiated in Open; it serves as avail_min and caps the block that
// Read waits for. overruns is atomic so that Overruns can load it while another thread is inside
// Read.
struct SoundCapture::State {
    snd_pcm_t* pcm = nullptr;
    int rate = 0;
    int channels = 0;
    snd_pcm_uframes_t period = 0;
    bool running = false;
    std::atomic<int> overruns{0};
};

SoundCapture::SoundCapture(std::unique_ptr<State> state) : d_(std::move(state)) {}

SoundCapture::~SoundCapture() {
    if (d_->pcm) {
        snd_pcm_drop(d_->pcm);
        snd_pcm_close(d_->pcm);
    }
}

QString SoundCapture::ConfiguredDeviceName() {
    const QString name = RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Recording"))
                             .readString(QStringLiteral("SoundDevice"))
                             .trimmed();
    // A setting that is empty or only whitespace falls back to "default".
    return name.isEmpty() ? QStringLiteral("default") : name;
}

QString SoundCapture::DeviceNameForIndex(int index) {
    if (index <= 0)
        return ConfiguredDeviceName();
    // For example, index 1 gives "plughw:0", which passes through ALSA's plug layer for
    // conversion.
    return QStringLiteral("plughw:%1").arg(index - 1);
}

std::unique_ptr<SoundCapture> SoundCapture::Open(const QString& name, int rate, int channels,
                                                 QString& reason) {
    quietAlsa();
    // Only 1 to 8 channels and a positive rate get as far as ALSA.
    if (rate <= 0 || channels <= 0 || channels > 8) {
        reason =
            QStringLiteral("Ungültiges Aufnahmeformat: %1 Hz, %2 Kanäle").arg(rate).arg(channels);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    int err = snd_pcm_open(&state->pcm, name.toLocal8Bit().constData(), SND_PCM_STREAM_CAPTURE,
                           SND_PCM_NONBLOCK);
    if (err < 0) {
        state->pcm = nullptr;
        reason = QStringLiteral("Das Aufnahmegerät „%1“ lässt sich nicht öffnen: %2")
                     .arg(name, alsaText(err));
        return nullptr;
    }
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned wantRate = static_cast<unsigned>(rate);
    snd_pcm_uframes_t period = 1024;
    // The buffer is at least four periods or half a second, whichever is larger: at 48000 Hz it is
    // max(4096, 24000) = 24000 frames, at 8000 Hz it is 4096.
    snd_pcm_uframes_t buffer = std::max<snd_pcm_uframes_t>(period * 4, wantRate / 2);
    int dir = 0;
    // The chain stops at the first failing call, so err holds that call's code for the reason. The
    // "near" setters may adjust period and buffer, and the adjusted period is what gets stored.
    if ((err = snd_pcm_hw_params_any(state->pcm, hw)) < 0 ||
        (err = snd_pcm_hw_params_set_rate_resample(state->pcm, hw, 1)) < 0 ||
        (err = snd_pcm_hw_params_set_access(state->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(state->pcm, hw, SND_PCM_FORMAT_FLOAT)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(state->pcm, hw, static_cast<unsigned>(channels))) <
            0 ||
        (err = snd_pcm_hw_params_set_rate(state->pcm, hw, wantRate, 0)) < 0 ||
        (err = snd_pcm_hw_params_set_period_size_near(state->pcm, hw, &period, &dir)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(state->pcm, hw, &buffer)) < 0 ||
        (err = snd_pcm_hw_params(state->pcm, hw)) < 0) {
        reason = QStringLiteral("Das Aufnahmegerät „%1“ nimmt %2 Hz mit %3 Kanälen nicht auf: %4")
                     .arg(name)
                     .arg(rate)
                     .arg(channels)
                     .arg(alsaText(err));
        return nullptr;
    }
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    if ((err = snd_pcm_sw_params_current(state->pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_get_boundary(sw, &boundary)) < 0 ||
        // Started by Start only, never by a read.
        (err = snd_pcm_sw_params_set_start_threshold(state->pcm, sw, boundary)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(state->pcm, sw, period)) < 0 ||
        (err = snd_pcm_sw_params(state->pcm, sw)) < 0) {
        reason = QStringLiteral("Das Aufnahmegerät „%1“ lässt sich nicht einrichten: %2")
                     .arg(name, alsaText(err));
        return nullptr;
    }
    state->rate = rate;
    state->channels = channels;
    state->period = period;
    return std::unique_ptr<SoundCapture>(new SoundCapture(std::move(state)));
}

int SoundCapture::rate() const {
    return d_->rate;
}

int SoundCapture::channels() const {
    return d_->channels;
}

int SoundCapture::Overruns() const {
    return d_->overruns.load();
}

bool SoundCapture::Start(QString& reason) {
    int err = 0;
    // After Stop drops the stream it is no longer prepared, so it must be prepared again; a
    // freshly opened stream is already prepared.
    if (snd_pcm_state(d_->pcm) != SND_PCM_STATE_PREPARED && (err = snd_pcm_prepare(d_->pcm)) < 0) {
        reason = QStringLiteral("Die Aufnahme lässt sich nicht vorbereiten: %1").arg(alsaText(err));
        return false;
    }
    if ((err = snd_pcm_start(d_->pcm)) < 0) {
        reason = QStringLiteral("Die Aufnahme lässt sich nicht starten: %1").arg(alsaText(err));
        return false;
    }
    d_->running = true;
    return true;
}

void SoundCapture::Stop() {
    if (d_->running)
        snd_pcm_drop(d_->pcm);
    d_->running = false;
}

std::int64_t SoundCapture::Read(float* samples, std::int64_t frames, int timeoutMs) {
    // A stopped stream gives -1, while a running one asked for zero frames gives 0.
    if (!d_->running || frames <= 0)
        return d_->running ? 0 : -1;
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0: the call reads whatever is there, or returns 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    int failures = 0;
    // Whole blocks where the time allows (a period at most): a read of the
    // few frames that happen to be there would give the meters a shred.
    const auto whole = static_cast<snd_pcm_sframes_t>(std::min<std::int64_t>(
        frames, static_cast<std::int64_t>(std::max<snd_pcm_uframes_t>(d_->period, 1))));
    for (;;) {
        int err = 0;
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(d_->pcm);
        const bool late = Clock::now() >= deadline;
        // The read takes min(frames, avail), so it can return more than whole frames, up to
        // frames.
        if (avail >= whole || (avail > 0 && late)) {
            const snd_pcm_sframes_t n = snd_pcm_readi(
                d_->pcm, samples,
                static_cast<snd_pcm_uframes_t>(std::min<std::int64_t>(frames, avail)));
            if (n > 0)
                return n;
            err = static_cast<int>(n);
        } else if (avail < 0) {
            err = static_cast<int>(avail);
        } else {
            // Too few frames before the deadline is handled like EAGAIN: wait and look again.
            err = -EAGAIN;
        }
        if (err == 0 || err == -EAGAIN) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0)
                return 0;
            // Each wait is capped at 50 ms so that the deadline is checked again in the loop.
            err = snd_pcm_wait(d_->pcm, static_cast<int>(std::min<long long>(left, kMaxWaitMs)));
            if (err >= 0)
                continue;
        }
        if (err == -EPIPE) {
            // Overrun: what was not read in time is gone; carry on.
            ++d_->overruns;
            // Restarting needs snd_pcm_start after prepare, because the start threshold never
            // triggers.
            if (snd_pcm_prepare(d_->pcm) < 0 || snd_pcm_start(d_->pcm) < 0)
                return -1;
            continue;
        }
        if (err == -ESTRPIPE || err == -EINTR) {
            // Suspends and interrupts are recovered silently and do not count toward failures.
            if (snd_pcm_recover(d_->pcm, err, 1) < 0 || snd_pcm_start(d_->pcm) < 0)
                return -1;
            continue;
        }
        // Anything else (a card unplugged, the sound server gone) is for
        // good once it repeats.
        if (++failures > 3 || snd_pcm_recover(d_->pcm, err, 1) < 0)
            return -1;
        // A failed start is not checked here; it shows up as an error in the next round.
        snd_pcm_start(d_->pcm);
    }
}

} // namespace zevlo
