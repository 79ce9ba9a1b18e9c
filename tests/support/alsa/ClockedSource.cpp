// An ALSA capture device for tests: it delivers the samples of a raw file
// (interleaved signed 16-bit, little-endian) at the pace of a real sound
// card, period by period, then silence. A reader that falls behind by more
// than the buffer gets an overrun, as from a card.
//
// Loaded by ALSA as "pcm_type.zevlo_source { lib <this module> }"; a device
// "{ type zevlo_source file "x.raw" rate 44100 channels 2 }" takes that
// format only (put "type plug" in front for any other).

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// State of one capture stream. private_data points back at this struct, so each callback reaches
// it through sourceOf.
struct ClockedSource {
    snd_pcm_ioplug_t io{};
    // timerfd used as the poll descriptor; it ticks once per period.
    int timer = -1;
    // Stays null when no file was configured or fopen failed; the stream then delivers only
    // silence.
    std::FILE* file = nullptr;
    bool running = false;
    std::uint64_t anchorNs = 0;
    snd_pcm_uframes_t pos = 0;    // frames produced up to anchorNs
    snd_pcm_uframes_t filled = 0; // frames copied from the file so far
};

std::uint64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

ClockedSource* sourceOf(snd_pcm_ioplug_t* io) {
    return static_cast<ClockedSource*>(io->private_data);
}

// Frames a card would have captured by now: pos plus elapsed time times rate. Example: at 44100
// Hz, 0.5 s after a start with pos 0 gives 22050. While stopped, the count stays at pos.
snd_pcm_uframes_t produced(const ClockedSource* s) {
    if (!s->running)
        return s->pos;
    const std::uint64_t elapsed = nowNs() - s->anchorNs;
    return s->pos + static_cast<snd_pcm_uframes_t>(elapsed * s->io.rate / 1000000000u);
}

int sourceStart(snd_pcm_ioplug_t* io) {
    ClockedSource* s = sourceOf(io);
    s->anchorNs = nowNs();
    s->running = true;
    return 0;
}

// Freezes the count at the stop time, so a later start continues from it.
int sourceStop(snd_pcm_ioplug_t* io) {
    ClockedSource* s = sourceOf(io);
    s->pos = produced(s);
    s->running = false;
    return 0;
}

// pos restarts at 0, like the plugin's own pointers. Setting filled to the application pointer
// means nothing in the buffer counts as already copied.
int sourcePrepare(snd_pcm_ioplug_t* io) {
    ClockedSource* s = sourceOf(io);
    s->pos = 0;
    s->filled = io->appl_ptr;
    s->running = false;
    return 0;
}

// Overrun once production has got more than a whole buffer ahead of the reader. Example: buffer
// 4096 and appl_ptr 1000 give -EPIPE when produced reaches 5097. Otherwise the position wraps
// within the buffer.
snd_pcm_sframes_t sourcePointer(snd_pcm_ioplug_t* io) {
    ClockedSource* s = sourceOf(io);
    const snd_pcm_uframes_t p = produced(s);
    if (p > io->appl_ptr + io->buffer_size)
        return -EPIPE;
    return static_cast<snd_pcm_sframes_t>(p % io->buffer_size);
}

// Copies the file's next frames (silence after its end) into the buffer.
// Under mmap ALSA asks again for the whole readable stretch each time it
// looks; frames already copied there are left as they are.
snd_pcm_sframes_t sourceTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                 snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    ClockedSource* s = sourceOf(io);
    // Two bytes per sample, since S16_LE is the only format offered.
    const std::size_t frameBytes = io->channels * 2u;
    const snd_pcm_uframes_t from = io->appl_ptr;
    // Frames an earlier call already copied over the same stretch are skipped. Example: filled
    // 300, from 100 and size 512 give done 200, so only 312 frames are read.
    const snd_pcm_uframes_t done = s->filled > from ? std::min(s->filled - from, size) : 0;
    // Address of the first frame not yet filled; first and step are counted in bits.
    auto* dst = static_cast<unsigned char*>(areas[0].addr) + areas[0].first / 8 +
                (offset + done) * areas[0].step / 8;
    const std::size_t want = size - done;
    const std::size_t got = s->file ? std::fread(dst, frameBytes, want, s->file) : 0;
    // Short reads, including the end of the file, are padded with zeros, so the whole request is
    // always delivered.
    std::memset(dst + got * frameBytes, 0, (want - got) * frameBytes);
    // Marks the stretch as filled up to its end for the next call over it.
    s->filled = from + size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int sourceHwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    ClockedSource* s = sourceOf(io);
    // Period length in nanoseconds, e.g. 1024 frames at 44100 Hz gives 23219954 ns. Setting
    // it_value to the same value makes the first tick come one period after arming; a zero
    // it_value would disarm the timer.
    const std::uint64_t ns = static_cast<std::uint64_t>(io->period_size) * 1000000000u / io->rate;
    itimerspec spec{};
    spec.it_interval.tv_sec = static_cast<time_t>(ns / 1000000000u);
    spec.it_interval.tv_nsec = static_cast<long>(ns % 1000000000u);
    spec.it_value = spec.it_interval;
    return timerfd_settime(s->timer, 0, &spec, nullptr) < 0 ? -errno : 0;
}

int sourcePollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                      unsigned short* revents) {
    if (nfds != 1)
        return -EINVAL;
    std::uint64_t ticks = 0;
    // The read drains the expiry count, so the descriptor stops being readable until the next
    // tick. On the non-blocking descriptor, a read with nothing pending just fails, and its result
    // is ignored.
    [[maybe_unused]] const auto n = read(sourceOf(io)->timer, &ticks, sizeof ticks);
    *revents = (pfd[0].revents & POLLIN) ? POLLIN : 0;
    return 0;
}

int sourceClose(snd_pcm_ioplug_t* io) {
    ClockedSource* s = sourceOf(io);
    close(s->timer);
    if (s->file)
        std::fclose(s->file);
    delete s;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = sourceStart;
    c.stop = sourceStop;
    c.pointer = sourcePointer;
    c.transfer = sourceTransfer;
    c.close = sourceClose;
    c.hw_params = sourceHwParams;
    c.prepare = sourcePrepare;
    c.poll_revents = sourcePollRevents;
    return c;
}();

// Offers only S16_LE at the configured rate and channel count, matching the raw file, so the
// file's bytes can be copied unchanged.
int setConstraints(snd_pcm_ioplug_t* io, unsigned rate, unsigned channels) {
    // ALSA's converting plugins reach their slave through mmap.
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED,
                                        SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    int err = 0;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, accesses)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, channels,
                                               channels)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, rate, rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
        return err;
    return 0;
}

} // namespace

extern "C" {

// Parses rate (1000 to 192000, default 44100), channels (1 to 8, default 2) and file. Any key
// other than these and comment, type and hint fails the open with -EINVAL, as does opening for
// playback.
SND_PCM_PLUGIN_DEFINE_FUNC(zevlo_source) {
    (void)root;
    long rate = 44100, channels = 2;
    const char* path = nullptr;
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
            if (snd_config_get_integer(n, &rate) < 0 || rate < 1000 || rate > 192000)
                return -EINVAL;
            continue;
        }
        if (std::strcmp(id, "channels") == 0) {
            if (snd_config_get_integer(n, &channels) < 0 || channels < 1 || channels > 8)
                return -EINVAL;
            continue;
        }
        if (std::strcmp(id, "file") == 0) {
            if (snd_config_get_string(n, &path) < 0)
                return -EINVAL;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    auto* s = new ClockedSource;
    s->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s->timer < 0) {
        const int err = -errno;
        delete s;
        return err;
    }
    // A file that cannot be opened is not an error; the stream then delivers silence.
    if (path)
        s->file = std::fopen(path, "rbe");
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "Zevlo clocked test source";
    s->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    s->io.poll_fd = s->timer;
    s->io.poll_events = POLLIN;
    s->io.mmap_rw = 0;
    s->io.callback = &kCallbacks;
    s->io.private_data = s;
    int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
    // Until the ioplug exists, the timer, file and struct are released here by hand.
    if (err < 0) {
        close(s->timer);
        if (s->file)
            std::fclose(s->file);
        delete s;
        return err;
    }
    if ((err = setConstraints(&s->io, static_cast<unsigned>(rate),
                              static_cast<unsigned>(channels))) < 0) {
        // Once created, the ioplug is torn down through ALSA, which ends in sourceClose freeing
        // the timer, file and struct.
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(zevlo_source);
}
