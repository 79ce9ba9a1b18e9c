/*
 * Provides a capture device over SoundCapture and a recorder sink that writes incoming sound to a
 * WAV file while forwarding 16-bit samples to an optional next sink, and registers both with
 * ObjectFactory. The recorder's sequence is PrepareStream for the format, then StartStream to open
 * the target name plus ".part", then WriteFloatBlock or WriteBlock to append, then FinishStream to
 * close the file and rename it to the target. Each recorder call that touches its state takes
 * mutex_; WriteBlock converts first and then goes through WriteFloatBlock. WaveWriter rewrites the
 * header sizes after every block, so the partial file stays readable.
 */
#include "editlib/Recorder.h"

#include "platform/SoundCapture.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zevlo::edit {

namespace {

// ---------------------------------------------------------------- capture

class CCaptureDevice final : public ICaptureDevice, public ICaptureStream {
public:
    HRESULT SetFormat(std::int32_t sampleRate, std::int16_t channels,
                      std::int16_t bitsPerSample) override {
        // Accepts 1 to 8 channels and 8, 16 or 24 bits.
        if (sampleRate <= 0 || channels <= 0 || channels > 8 ||
            (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24))
            return E_INVALIDARG;
        rate_ = sampleRate;
        channels_ = channels;
        bits_ = bitsPerSample;
        return S_OK;
    }
    HRESULT SelectDevice(std::int32_t index) override {
        if (index < 0)
            return E_INVALIDARG;
        device_ = index;
        return S_OK;
    }
    HRESULT Start() override {
        QString reason;
        // The device is opened only at the first Start and kept. Later calls to SetFormat or
        // SelectDevice do not reach an already open capture.
        if (!capture_) {
            capture_ = SoundCapture::Open(SoundCapture::DeviceNameForIndex(device_), rate_,
                                          channels_, reason);
            if (!capture_) {
                std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
                return E_FAIL;
            }
        }
        if (!capture_->Start(reason)) {
            std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
            return E_FAIL;
        }
        // Baseline, so Overruns counts only the overruns since this Start.
        overrunsAtStart_ = capture_->Overruns();
        return S_OK;
    }
    HRESULT Stop() override {
        if (capture_)
            capture_->Stop();
        return S_OK;
    }
    HRESULT ReadBlock(std::vector<float>& block) override {
        if (!capture_)
            return E_UNEXPECTED;
        // The block's size sets the capacity in frames. Example: 2048 floats in stereo allow 1024
        // frames, and a read of 300 frames shrinks the block to 600 samples.
        const std::int64_t frames = static_cast<std::int64_t>(block.size()) / channels_;
        if (frames <= 0)
            return E_INVALIDARG;
        const std::int64_t n = capture_->Read(block.data(), frames, 200);
        if (n < 0) {
            block.clear();
            return E_FAIL;
        }
        block.resize(static_cast<std::size_t>(n * channels_));
        // S_FALSE tells the caller that no frames arrived this time.
        return n ? S_OK : S_FALSE;
    }
    int Overruns() const override { return capture_ ? capture_->Overruns() - overrunsAtStart_ : 0; }

private:
    std::int32_t rate_ = 44100;
    std::int16_t channels_ = 2;
    std::int16_t bits_ = 16;
    std::int32_t device_ = 0;
    int overrunsAtStart_ = 0;
    std::unique_ptr<SoundCapture> capture_;
};

// ---------------------------------------------------------------- recorder

void putLe(unsigned char* p, std::uint32_t v, int bytes) {
    // Writes the low bytes of v, least significant first. Example: 0x12345678 with 4 bytes gives
    // 78 56 34 12.
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Float to integer at full scale 2^(bits-1), so that integer samples read
// as float (x / 2^(bits-1)) come back unchanged.
std::int32_t toInt(float x, int bits) {
    const double scale = static_cast<double>(1u << (bits - 1));
    const double v = std::nearbyint(static_cast<double>(x) * scale);
    // The clamp keeps +1.0 in range. At 16 bits the scale is 32768, so 1.0 becomes 32767, -1.0
    // becomes -32768 and 0.5 becomes 16384.
    return static_cast<std::int32_t>(std::clamp(v, -scale, scale - 1));
}

// A WAV file whose header is right after every block: the data goes first,
// then the sizes, so a file cut short at any moment (the program killed,
// the power gone) still reads with what it holds.
class WaveWriter {
public:
    ~WaveWriter() { Close(); }
    bool Open(const std::string& path, int rate, int channels, int bits) {
        Close();
        // An existing file at the path is truncated.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return false;
        channels_ = channels;
        bits_ = bits;
        data_ = 0;
        unsigned char h[44] = {};
        std::memcpy(h, "RIFF", 4);
        putLe(h + 4, 36, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLe(h + 16, 16, 4);
        putLe(h + 20, 1, 2);
        putLe(h + 22, static_cast<std::uint32_t>(channels), 2);
        putLe(h + 24, static_cast<std::uint32_t>(rate), 4);
        // Example: stereo 16-bit at 44100 gives a block of 4 bytes and a byte rate of 176400. The
        // header starts with data size 0 and RIFF size 36, which is a valid empty file.
        const int block = channels * bits / 8;
        putLe(h + 28, static_cast<std::uint32_t>(rate * block), 4);
        putLe(h + 32, static_cast<std::uint32_t>(block), 2);
        putLe(h + 34, static_cast<std::uint32_t>(bits), 2);
        std::memcpy(h + 36, "data", 4);
        return writeAll(h, sizeof h, 0);
    }
    bool Write(const float* samples, std::int64_t frames) {
        if (fd_ < 0)
            return false;
        const int bytes = bits_ / 8;
        const std::size_t count =
            static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
        const std::uint64_t add = count * static_cast<std::uint64_t>(bytes);
        // The data chunk must stay within RIFF's 32-bit sizes.
        if (44 + data_ + add > 0xFFFFFFFFull - 1)
            return false;
        buffer_.resize(count * static_cast<std::size_t>(bytes));
        unsigned char* p = buffer_.data();
        for (std::size_t i = 0; i < count; ++i, p += bytes) {
            const std::int32_t v = toInt(samples[i], bits_);
            // 8-bit WAV samples are unsigned with an offset of 128, so -128 becomes 0 and 0
            // becomes 128.
            if (bits_ == 8)
                *p = static_cast<unsigned char>(v + 128);
            else
                putLe(p, static_cast<std::uint32_t>(v), bytes);
        }
        if (!writeAll(buffer_.data(), buffer_.size(), static_cast<off_t>(44 + data_)))
            return false;
        data_ += add;
        // A pad byte keeps an odd-sized chunk valid (8-bit mono).
        const std::uint64_t pad = data_ & 1;
        // The pad sits just past the data, and the next block overwrites it because writing starts
        // again at 44 + data_.
        if (pad) {
            const unsigned char zero = 0;
            if (!writeAll(&zero, 1, static_cast<off_t>(44 + data_)))
                return false;
        }
        unsigned char size[4];
        putLe(size, static_cast<std::uint32_t>(data_), 4);
        // Offset 40 holds the data size and offset 4 the RIFF size. Example: 8-bit mono with 3
        // frames gives data 3, pad 1 and RIFF size 40.
        if (!writeAll(size, 4, 40))
            return false;
        putLe(size, static_cast<std::uint32_t>(36 + data_ + pad), 4);
        return writeAll(size, 4, 4);
    }
    bool Close() {
        if (fd_ < 0)
            return true;
        // Cuts off any bytes past the data and pad, such as those from a block that failed
        // halfway. fsync makes sure the file is on disk before FinishStream renames it.
        bool ok = ::ftruncate(fd_, static_cast<off_t>(44 + data_ + (data_ & 1))) == 0;
        ok = ::fsync(fd_) == 0 && ok;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        return ok;
    }

private:
    // pwrite writes at an absolute offset, so the file position never matters. Short writes
    // continue and EINTR retries; any other error or a zero-byte write fails.
    bool writeAll(const void* data, std::size_t size, off_t at) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (size) {
            const ssize_t n = ::pwrite(fd_, p, size, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    int channels_ = 0;
    int bits_ = 16;
    // Bytes of sample data written so far, not counting the pad byte.
    std::uint64_t data_ = 0;
    std::vector<unsigned char> buffer_;
};

class CAudioRecorder final : public IAudioRecorder, public IAudioSink, public IAudioFloatSink {
public:
    HRESULT Connect(const std::shared_ptr<IAudioSink>& sink) override {
        std::lock_guard lock(mutex_);
        next_ = sink;
        return S_OK;
    }
    HRESULT SetBitsPerSample(std::int16_t bits) override {
        if (bits != 8 && bits != 16 && bits != 24)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        bits_ = bits;
        return S_OK;
    }
    HRESULT SetTargetFile(const std::string& path) override {
        std::lock_guard lock(mutex_);
        target_ = path;
        return S_OK;
    }

    HRESULT PrepareStream(std::int32_t sampleRate, std::int16_t channels) override {
        if (sampleRate <= 0 || channels <= 0)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        rate_ = sampleRate;
        channels_ = channels;
        return next_ ? next_->PrepareStream(sampleRate, channels) : S_OK;
    }
    HRESULT StartStream() override {
        std::lock_guard lock(mutex_);
        if (rate_ <= 0 || target_.empty())
            return E_UNEXPECTED;
        // WaveWriter::Open closes any earlier file first. bits_ is fixed for the file at this
        // point.
        if (!wave_.Open(RecordingPartName(target_), rate_, channels_, bits_))
            return E_FAIL;
        started_ = true;
        return next_ ? next_->StartStream() : S_OK;
    }
    HRESULT WriteFloatBlock(const float* samples, std::int64_t frames) override {
        std::lock_guard lock(mutex_);
        if (!started_)
            return E_UNEXPECTED;
        // Zero frames with a null pointer is allowed; it only rewrites the header sizes.
        if (frames < 0 || (frames && !samples))
            return E_INVALIDARG;
        if (!wave_.Write(samples, frames))
            return E_FAIL;
        if (!next_)
            return S_OK;
        // The next sink always gets 16-bit samples, whatever bit depth the file uses.
        const std::size_t count = static_cast<std::size_t>(frames * channels_);
        shorts_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            shorts_[i] = static_cast<std::int16_t>(toInt(samples[i], 16));
        return next_->WriteBlock(shorts_.data(), frames);
    }
    HRESULT WriteBlock(const std::int16_t* samples, std::int64_t frames) override {
        // Takes no lock itself, because WriteFloatBlock locks the non-recursive mutex_. Dividing
        // by 32768 makes toInt(…, 16) return the original values.
        if (frames < 0 || (frames && !samples))
            return E_INVALIDARG;
        std::vector<float> f(static_cast<std::size_t>(frames * channels_));
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = static_cast<float>(samples[i]) / 32768.0f;
        return WriteFloatBlock(f.data(), frames);
    }
    HRESULT FinishStream() override {
        std::lock_guard lock(mutex_);
        if (!started_)
            return E_UNEXPECTED;
        started_ = false;
        HRESULT hr = S_OK;
        if (!wave_.Close())
            hr = E_FAIL;
        const std::string part = RecordingPartName(target_);
        // The rename happens only after a clean close; otherwise the .part file stays. The next
        // sink is finished either way, and this recorder's own error wins over its result.
        if (SUCCEEDED(hr) && std::rename(part.c_str(), target_.c_str()) != 0)
            hr = E_FAIL;
        const HRESULT next = next_ ? next_->FinishStream() : S_OK;
        return FAILED(hr) ? hr : next;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<IAudioSink> next_;
    std::string target_;
    std::int16_t bits_ = 16;
    std::int32_t rate_ = 0;
    std::int16_t channels_ = 0;
    bool started_ = false;
    WaveWriter wave_;
    std::vector<std::int16_t> shorts_;
};

} // namespace

std::string RecordingPartName(const std::string& target) {
    return target + ".part";
}

void RegisterRecordingObjects() {
    // Calling this again leaves the first entries in place.
    auto& f = ObjectFactory::instance();
    // Entries already there (a test's stand-in) stay.
    if (!f.isRegistered(CLSID_CaptureDevice))
        f.registerClass({CLSID_CaptureDevice, "Capture device", {}, 0, [] {
                             return std::make_shared<CCaptureDevice>();
                         }});
    if (!f.isRegistered(CLSID_AudioRecorder))
        f.registerClass({CLSID_AudioRecorder, "Audio recorder", {}, 0, [] {
                             return std::make_shared<CAudioRecorder>();
                         }});
}

} // namespace zevlo::edit
