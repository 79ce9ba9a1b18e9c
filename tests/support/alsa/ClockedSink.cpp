// An ALSA playback device for tests: it takes PCM at the pace of a real
// sound card (a monotonic clock, period by period) and throws it away. ALSA's
// own null device takes everything at once, so a player's sound clock would
// race; under the file plugin this one makes the played sound both timed and
// recorded. It runs dry like a card: an empty buffer is an underrun.
//
// Loaded by ALSA as "pcm_type.zevlo_clocked { lib <this module> }"; a device
// "{ type zevlo_clocked rate 48000 }" takes that one rate only, and
// "fail_after_ms 400" makes it fail for good that long after it first
// started, as an unplugged card does.

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

struct ClockedSink {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    bool running = false;
    std::uint64_t anchorNs = 0;    // when the position was last taken as pos
    snd_pcm_uframes_t pos = 0;     // frames consumed up to anchorNs
    std::uint64_t failAfterNs = 0; // 0: never
    std::uint64_t firstStartNs = 0;
};

std::uint64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

ClockedSink* sinkOf(snd_pcm_ioplug_t* io) {
    return static_cast<ClockedSink*>(io->private_data);
}

bool gone(const ClockedSink* s) {
    return s->failAfterNs && s->firstStartNs && nowNs() - s->firstStartNs >= s->failAfterNs;
}

snd_pcm_uframes_t consumed(const ClockedSink* s) {
    if (!s->running)
        return s->pos;
    const std::uint64_t elapsed = nowNs() - s->anchorNs;
    return s->pos + static_cast<snd_pcm_uframes_t>(elapsed * s->io.rate / 1000000000u);
}

int sinkStart(snd_pcm_ioplug_t* io) {
    ClockedSink* s = sinkOf(io);
    if (gone(s))
        return -ENODEV;
    s->anchorNs = nowNs();
    if (!s->firstStartNs)
        s->firstStartNs = s->anchorNs;
    s->running = true;
    return 0;
}

int sinkStop(snd_pcm_ioplug_t* io) {
    ClockedSink* s = sinkOf(io);
    s->pos = consumed(s);
    s->running = false;
    return 0;
}

int sinkPause(snd_pcm_ioplug_t* io, int enable) {
    ClockedSink* s = sinkOf(io);
    if (enable) {
        s->pos = consumed(s);
        s->running = false;
    } else {
        s->anchorNs = nowNs();
        s->running = true;
    }
    return 0;
}

int sinkPrepare(snd_pcm_ioplug_t* io) {
    ClockedSink* s = sinkOf(io);
    if (gone(s))
        return -ENODEV;
    s->pos = 0; // the plugin layer restarts its pointers at 0 as well
    s->running = false;
    return 0;
}

snd_pcm_sframes_t sinkPointer(snd_pcm_ioplug_t* io) {
    ClockedSink* s = sinkOf(io);
    if (gone(s)) {
        // Unplugged: the position stands and the stream is disconnected.
        if (s->running) {
            s->pos = std::min(consumed(s), static_cast<snd_pcm_uframes_t>(io->appl_ptr));
            s->running = false;
        }
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return static_cast<snd_pcm_sframes_t>(s->pos % io->buffer_size);
    }
    snd_pcm_uframes_t c = consumed(s);
    const snd_pcm_uframes_t appl = io->appl_ptr;
    if (c > appl) {
        if (io->state != SND_PCM_STATE_DRAINING)
            return -EPIPE;
        c = appl;
    }
    return static_cast<snd_pcm_sframes_t>(c % io->buffer_size);
}

snd_pcm_sframes_t sinkTransfer(snd_pcm_ioplug_t*, const snd_pcm_channel_area_t*, snd_pcm_uframes_t,
                               snd_pcm_uframes_t size) {
    return static_cast<snd_pcm_sframes_t>(size);
}

// The timer ticks once a period, as a card's interrupt would.
int sinkHwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    ClockedSink* s = sinkOf(io);
    const std::uint64_t ns = static_cast<std::uint64_t>(io->period_size) * 1000000000u / io->rate;
    itimerspec spec{};
    spec.it_interval.tv_sec = static_cast<time_t>(ns / 1000000000u);
    spec.it_interval.tv_nsec = static_cast<long>(ns % 1000000000u);
    spec.it_value = spec.it_interval;
    return timerfd_settime(s->timer, 0, &spec, nullptr) < 0 ? -errno : 0;
}

int sinkPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                    unsigned short* revents) {
    if (nfds != 1)
        return -EINVAL;
    std::uint64_t ticks = 0;
    [[maybe_unused]] const auto n = read(sinkOf(io)->timer, &ticks, sizeof ticks);
    *revents = (pfd[0].revents & POLLIN) ? POLLOUT : 0;
    return 0;
}

int sinkClose(snd_pcm_ioplug_t* io) {
    ClockedSink* s = sinkOf(io);
    close(s->timer);
    delete s;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = sinkStart;
    c.stop = sinkStop;
    c.pointer = sinkPointer;
    c.transfer = sinkTransfer;
    c.close = sinkClose;
    c.hw_params = sinkHwParams;
    c.prepare = sinkPrepare;
    c.pause = sinkPause;
    c.poll_revents = sinkPollRevents;
    return c;
}();

// rate: the one rate taken (0: any), as a card that cannot change it.
int setConstraints(snd_pcm_ioplug_t* io, unsigned rate) {
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE,
                                       SND_PCM_FORMAT_FLOAT_LE};
    int err = 0;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 3, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, rate ? rate : 8000,
                                               rate ? rate : 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 4 << 20)) <
            0)
        return err;
    return 0;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(zevlo_clocked) {
    (void)root;
    long rate = 0, failAfterMs = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 ||
            std::strcmp(id, "hint") == 0)
            continue;
        if (std::strcmp(id, "rate") == 0) {
            if (snd_config_get_integer(n, &rate) < 0 || rate < 0 || rate > 192000)
                return -EINVAL;
            continue;
        }
        if (std::strcmp(id, "fail_after_ms") == 0) {
            if (snd_config_get_integer(n, &failAfterMs) < 0 || failAfterMs < 0)
                return -EINVAL;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    auto* s = new ClockedSink;
    s->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s->timer < 0) {
        const int err = -errno;
        delete s;
        return err;
    }
    s->failAfterNs = static_cast<std::uint64_t>(failAfterMs) * 1000000u;
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "Zevlo clocked test sink";
    s->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    s->io.poll_fd = s->timer;
    s->io.poll_events = POLLIN;
    s->io.mmap_rw = 0;
    s->io.callback = &kCallbacks;
    s->io.private_data = s;
    int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
    if (err < 0) {
        close(s->timer);
        delete s;
        return err;
    }
    if ((err = setConstraints(&s->io, static_cast<unsigned>(rate))) < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(zevlo_clocked);
}
