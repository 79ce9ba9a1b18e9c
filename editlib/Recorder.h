#pragma once
// Recording objects of the editing library: the capture device (a sound
// input delivering interleaved float blocks) and the recorder, which writes
// what it is given into a WAV file and passes it on to the audio engine.

#include "editlib/EditingLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zevlo::edit {

inline constexpr Guid CLSID_AudioRecorder = "{B9928AE3-DB1D-4A3B-A08B-3F8EC7FA756D}"_guid;
inline constexpr Guid IID_IAudioRecorder = "{82F55CA9-527D-41E3-8132-215EC8B87D0D}"_guid;
inline constexpr Guid CLSID_CaptureDevice = "{26F2E15F-A6B7-481D-BCDF-CC9077AE5BF6}"_guid;
inline constexpr Guid IID_ICaptureDevice = "{15AF7257-A0F1-4A41-8059-73733ECF76BF}"_guid;
inline constexpr Guid IID_ICaptureStream = "{86B3DC4E-2401-48A9-A393-3D946F030260}"_guid;

class IAudioRecorder : public virtual IUnknown {
public:
    // Where the recording goes besides the file (the audio engine's sink).
    virtual HRESULT Connect(const std::shared_ptr<IAudioSink>& sink) = 0;
    // 8, 16 or 24.
    virtual HRESULT SetBitsPerSample(std::int16_t bits) = 0;
    virtual HRESULT SetTargetFile(const std::string& path) = 0;
};

// A sink that takes float samples (full scale 1.0) as they were captured;
// the recorder offers it beside IAudioSink so that 24-bit files keep every
// bit.
class IAudioFloatSink : public virtual IUnknown {
public:
    virtual HRESULT WriteFloatBlock(const float* samples, std::int64_t frames) = 0;
};

class ICaptureDevice : public virtual IUnknown {
public:
    virtual HRESULT SetFormat(std::int32_t sampleRate, std::int16_t channels,
                              std::int16_t bitsPerSample) = 0;
    // 0 is the configured input (else "default").
    virtual HRESULT SelectDevice(std::int32_t index) = 0;
};

class ICaptureStream : public virtual IUnknown {
public:
    // Fills `block` (interleaved floats, its size is the most asked for)
    // and shrinks it to what came; waits for data up to a fifth of a
    // second. S_FALSE with an empty block when nothing came in that time.
    virtual HRESULT ReadBlock(std::vector<float>& block) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Overruns recovered since Start.
    virtual int Overruns() const = 0;
};

// Adds the capture device and the recorder to the object factory where
// they are not registered yet.
void RegisterRecordingObjects();

// The temporary name a recording is written under until it is finished.
std::string RecordingPartName(const std::string& target);

} // namespace zevlo::edit
