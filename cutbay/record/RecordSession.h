#pragma once
// One recording: the state the record dialog shares with its worker
// thread, the worker itself (capture device -> recorder's sink), and the
// dialog's model, which runs without a window: the input lines of the
// mixer, the volume slider, record and pause, the meters and the position
// on a 50 ms tick, and a close that waits for the worker.

#include "cutbay/controls/TimeString.h"
#include "editlib/Recorder.h"
#include "platform/AudioMixer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace zevlo::cutbay {

// Written by the dialog: stop and recording; by the worker: result,
// position, peaks and finished. Fields are atomic; no lock is taken.
struct RecordShared {
    std::shared_ptr<edit::IAudioSink> sink;
    std::atomic<std::int32_t> result{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> finished{false};
    std::int32_t device = 0;
    std::int32_t sampleRate = 44100;
    std::int16_t channels = 2;
    std::int16_t bitsPerSample = 16;
    std::atomic<std::int64_t> position{0}; // frames recorded
    std::atomic<float> leftPeak{0.0f};
    std::atomic<float> rightPeak{0.0f};
    // Applied to the samples where the card has no volume of its own.
    std::atomic<float> gain{1.0f};
    // Overruns of the capture, for the record.
    std::atomic<int> overruns{0};
};

// The worker's body: 0 when it ended on the stop request, -1 on a failure
// (the reason code in shared.result).
int RecordWorker(RecordShared& shared);

// The largest absolute sample of a channel in an interleaved block.
float ChannelPeak(const float* samples, std::size_t elements, int channels, int channel);
// 20·log10(peak), -100 for silence.
double PeakToDb(float peak);

class CRecordModel {
public:
    static constexpr int kSliderMax = 1000;

    // The mixer may be null (no input lines to choose).
    CRecordModel(std::shared_ptr<edit::IAudioSink> sink, std::int32_t sampleRate,
                 std::int16_t channels, std::int16_t bitsPerSample,
                 std::unique_ptr<IRecordMixer> mixer);
    ~CRecordModel();
    CRecordModel(const CRecordModel&) = delete;
    CRecordModel& operator=(const CRecordModel&) = delete;

    // Fills the input lines, applies the current one and starts the worker.
    void Start();
    // One 50 ms tick: false when capture failed (the message is shown and
    // the dialog is to end as Cancel).
    bool Tick();

    const QStringList& Sources() const { return sources_; }
    int CurrentSource() const { return current_; }
    void SelectSource(int index);
    int SliderValue() const { return slider_; }
    void SetSlider(int value);

    void Record();
    void Pause();
    bool CanKeep() const { return canKeep_; }
    bool IsRecording() const { return shared_.recording.load(); }

    double LeftDb() const { return leftDb_; }
    double RightDb() const { return rightDb_; }
    const QString& PositionText() const { return positionText_; }
    std::int64_t Position() const { return shared_.position.load(); }

    // Ends the recording; returns once the worker has finished (at once
    // when capture had failed).
    void Close();
    bool Failed() const { return shared_.result.load() < 0; }
    const RecordShared& shared() const { return shared_; }

private:
    RecordShared shared_;
    std::unique_ptr<IRecordMixer> mixer_;
    std::thread worker_;
    QStringList sources_;
    int current_ = -1;
    int slider_ = 0;
    bool canKeep_ = false;
    bool closed_ = false;
    bool failureShown_ = false;
    double leftDb_ = -100.0;
    double rightDb_ = -100.0;
    CTimeString time_;
    QString positionText_;
};

} // namespace zevlo::cutbay
