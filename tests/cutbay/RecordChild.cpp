// Records from the default input into a WAV until it is killed: the
// recording worker and the recorder as Cutbay runs them, without a window.
// Usage: record-child TARGET RATE CHANNELS BITS. Prints "recording" once
// the first block is in the file.

#include "cutbay/record/RecordSession.h"
#include "editlib/Recorder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace zevlo;

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    edit::RegisterRecordingObjects();
    std::shared_ptr<edit::IAudioRecorder> recorder;
    if (FAILED(CoCreateInstance(edit::CLSID_AudioRecorder, recorder)))
        return 1;
    recorder->SetTargetFile(argv[1]);
    recorder->SetBitsPerSample(static_cast<std::int16_t>(std::atoi(argv[4])));
    cutbay::RecordShared shared;
    shared.sink = query<edit::IAudioSink>(recorder);
    shared.sampleRate = std::atoi(argv[2]);
    shared.channels = static_cast<std::int16_t>(std::atoi(argv[3]));
    shared.bitsPerSample = static_cast<std::int16_t>(std::atoi(argv[4]));
    shared.recording = true;
    std::thread worker([&shared] { cutbay::RecordWorker(shared); });
    while (shared.position.load() == 0 && shared.result.load() >= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("%s\n", shared.result.load() >= 0 ? "recording" : "failed");
    std::fflush(stdout);
    worker.join();
    return shared.result.load() < 0 ? 1 : 0;
}
