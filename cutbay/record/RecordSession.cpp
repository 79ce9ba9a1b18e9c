/*
 * Moves audio from a capture device to a sink on a worker thread, while a window-less model lets
 * the record dialog steer it. The model and the worker share only the atomic fields of
 * RecordShared. The model writes stop, recording and gain; the worker writes peaks, position,
 * overruns, result and finished. Start resets those fields and launches the thread, Tick turns the
 * worker's figures into decibels and position text, and Close raises stop and waits for the
 * worker. The model must outlive the thread, which captures it; the destructor's Close joins it.
 */
#include "cutbay/record/RecordSession.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace zevlo::cutbay {

namespace {
constexpr int IDS_RECORD_DEVICE_FAILED = 150;
} // namespace

float ChannelPeak(const float* samples, std::size_t elements, int channels, int channel) {
    if (channels <= 0 || channel < 0 || channel >= channels)
        return 0.0f;
    // Trailing elements that do not fill a whole frame are ignored: with 2 channels and 5
    // elements, 2 frames are read, and channel 1 uses indices 1 and 3.
    const std::size_t frames = elements / static_cast<std::size_t>(channels);
    float peak = 0.0f;
    for (std::size_t k = 0; k < frames; ++k)
        peak = std::max(peak, std::fabs(samples[static_cast<std::size_t>(channel) +
                                                static_cast<std::size_t>(channels) * k]));
    return peak;
}

double PeakToDb(float peak) {
    // A peak of 0.5 gives about -6.02 dB and 1.0 gives 0 dB; zero or negative peaks map to the
    // -100 floor that the model also starts from.
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -100.0;
}

int RecordWorker(RecordShared& s) {
    // A non-negative code is turned into -1, so after any failure result is negative, which is
    // what Tick, Failed and Close test for.
    auto fail = [&s](HRESULT hr) {
        s.result = hr < 0 ? static_cast<std::int32_t>(hr) : -1;
        return -1;
    };
    std::shared_ptr<edit::ICaptureDevice> device;
    HRESULT hr = CoCreateInstance(edit::CLSID_CaptureDevice, device);
    if (FAILED(hr))
        return fail(hr);
    auto stream = query<edit::ICaptureStream>(device);
    if (!stream)
        return fail(E_NOINTERFACE);
    if (FAILED(hr = device->SetFormat(s.sampleRate, s.channels, s.bitsPerSample)) ||
        FAILED(hr = device->SelectDevice(s.device)))
        return fail(hr);
    if (!s.sink)
        return fail(E_POINTER);
    auto floatSink = query<edit::IAudioFloatSink>(s.sink);
    std::vector<float> block;
    std::vector<std::int16_t> shorts;
    if (FAILED(hr = s.sink->PrepareStream(s.sampleRate, s.channels)))
        return fail(hr);
    if (FAILED(hr = stream->Start()))
        return fail(hr);
    if (FAILED(hr = s.sink->StartStream())) {
        stream->Stop();
        return fail(hr);
    }
    const int channels = s.channels;
    while (!s.stop.load()) {
        // The block is reset to 1024 floats on every pass; ReadBlock may shrink it, so its size
        // afterwards is what was captured.
        block.assign(1024, 0.0f);
        hr = stream->ReadBlock(block);
        if (FAILED(hr))
            break;
        const std::size_t n = block.size() - block.size() % static_cast<std::size_t>(channels);
        if (n == 0)
            continue;
        const float gain = s.gain.load();
        if (gain != 1.0f)
            for (std::size_t i = 0; i < n; ++i)
                block[i] *= gain;
        // Peaks are measured before the recording check, so the meters keep moving while paused
        // and before Record is pressed.
        const float left = ChannelPeak(block.data(), n, channels, 0);
        s.leftPeak = left;
        s.rightPeak = channels > 1 ? ChannelPeak(block.data(), n, channels, 1) : left;
        s.overruns = stream->Overruns();
        if (!s.recording.load())
            continue;
        const auto frames = static_cast<std::int64_t>(n) / channels;
        if (floatSink) {
            hr = floatSink->WriteFloatBlock(block.data(), frames);
        } else {
            // Without a float sink, samples are scaled to 16 bits, rounded and clamped: 1.0 gives
            // 32768, which is clamped to 32767, and -1.0 gives -32768.
            shorts.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                shorts[i] = static_cast<std::int16_t>(
                    std::clamp(std::nearbyint(block[i] * 32768.0f), -32768.0f, 32767.0f));
            hr = s.sink->WriteBlock(shorts.data(), frames);
        }
        if (FAILED(hr))
            break;
        // Position counts frames written, not frames captured, so it stands still during a pause.
        s.position += frames;
    }
    // Whatever ended the loop, the capture is stopped and the file closed,
    // so that what was recorded so far is complete on disk.
    stream->Stop();
    const HRESULT finish = s.sink->FinishStream();
    // hr holds the last read or write result; it is still a success when the loop ended on the
    // stop request.
    if (FAILED(hr) || FAILED(finish)) {
        fail(FAILED(hr) ? hr : finish);
        // finished is set only after result, so Close, which polls both, never sees the worker
        // done without its failure code.
        s.finished = true;
        return -1;
    }
    s.finished = true;
    return 0;
}

CRecordModel::CRecordModel(std::shared_ptr<edit::IAudioSink> sink, std::int32_t sampleRate,
                           std::int16_t channels, std::int16_t bitsPerSample,
                           std::unique_ptr<IRecordMixer> mixer)
    : mixer_(std::move(mixer)) {
    shared_.sink = std::move(sink);
    shared_.sampleRate = sampleRate;
    shared_.channels = channels;
    shared_.bitsPerSample = bitsPerSample;
    // Units per second are set to the sample rate, so a position counted in frames formats
    // directly as hours, minutes, seconds and milliseconds.
    time_.Set(CTimeString::HoursMinutesSecondsMillis, sampleRate, time_.beatsPerBar(),
              time_.beatLength());
    positionText_ = QString::fromStdString(time_.Format(0));
}

CRecordModel::~CRecordModel() {
    Close();
}

void CRecordModel::Start() {
    if (mixer_) {
        sources_ = mixer_->SourceNames();
        // When the mixer's selected line is not among its names, the first line is used; with no
        // lines, current_ stays -1 and SetSlider changes only the slider value.
        current_ = static_cast<int>(sources_.indexOf(mixer_->SelectedSource()));
        if (current_ < 0 && !sources_.isEmpty())
            current_ = 0;
        if (current_ >= 0)
            SelectSource(current_);
    }
    // The shared fields are reset before the thread starts, so a second Start after Close does not
    // see the previous run's stop, failure or position.
    shared_.stop = false;
    shared_.recording = false;
    shared_.finished = false;
    shared_.result = 0;
    shared_.position = 0;
    closed_ = false;
    worker_ = std::thread([this] { RecordWorker(shared_); });
}

bool CRecordModel::Tick() {
    if (shared_.result.load() < 0) {
        // The failure message is shown once, although Tick keeps returning false on every later
        // tick.
        if (!failureShown_) {
            failureShown_ = true;
            ShowMessage(nullptr, LoadStr(IDS_RECORD_DEVICE_FAILED), MsgButtons::Ok, MsgIcon::Error);
        }
        return false;
    }
    leftDb_ = PeakToDb(shared_.leftPeak.load());
    rightDb_ = PeakToDb(shared_.rightPeak.load());
    positionText_ = QString::fromStdString(time_.Format(shared_.position.load()));
    return true;
}

void CRecordModel::SelectSource(int index) {
    if (!mixer_ || index < 0 || index >= sources_.size())
        return;
    current_ = index;
    mixer_->SelectSource(sources_[index]);
    double v = 0.0;
    if (mixer_->GetSourceVolume(index, v))
        slider_ = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * kSliderMax));
    // The software gain is read back after each change, since the mixer decides whether the
    // samples are scaled or the card's volume does the work.
    shared_.gain = mixer_->SoftwareGain();
}

void CRecordModel::SetSlider(int value) {
    // The value is clamped to 0..kSliderMax before use: 1200 becomes 1000, which sets the line's
    // volume to 1.0.
    slider_ = std::clamp(value, 0, static_cast<int>(kSliderMax));
    if (!mixer_ || current_ < 0)
        return;
    mixer_->SetSourceVolume(current_, slider_ / static_cast<double>(kSliderMax));
    shared_.gain = mixer_->SoftwareGain();
}

void CRecordModel::Record() {
    shared_.recording = true;
    // canKeep_ is never cleared, so a take that was recorded and then paused can still be kept.
    canKeep_ = true;
}

void CRecordModel::Pause() {
    shared_.recording = false;
}

void CRecordModel::Close() {
    // A second Close, including the destructor's after an explicit one, returns at once.
    if (closed_)
        return;
    closed_ = true;
    shared_.stop = true;
    // Without a Start there is no thread to wait for.
    if (!worker_.joinable())
        return;
    // Polls every 100 ms until the worker has finished or reported a failure, then joins it.
    while (!shared_.finished.load() && shared_.result.load() >= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    worker_.join();
}

} // namespace zevlo::cutbay
