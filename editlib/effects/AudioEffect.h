#pragma once
// Audio effects of the editor: the effect interface, the byte stream their
// states are saved into, and the identifiers of the four effects.
//
// An effect works in place on interleaved float samples (full scale 1.0) of
// the format last given to SetFormat. Its state is its settings only (the
// sound still ringing in it is not part of it); SaveState writes it in a
// layout that says its own length, so states can follow each other in one
// stream (the track's effect chain).

#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/ObjectFactory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zevlo::edit {

using namespace zevlo::guid_literals;

inline constexpr Guid CLSID_EchoEffect = "{69DF091E-0575-4931-AFDC-816641662D7B}"_guid;
inline constexpr Guid CLSID_HallEffect = "{B790B5E6-3972-4A95-BDF2-15FF9989D978}"_guid;
inline constexpr Guid CLSID_EqualizerEffect = "{1E4B9A96-D0FE-44E6-BCD7-89B8DED593A4}"_guid;
inline constexpr Guid CLSID_EnhancerEffect = "{B563B2E1-6858-4CAD-B9F1-A01F48A9AF98}"_guid;

inline constexpr Guid IID_IAudioEffect = "{33D0CB85-FBD6-49AC-90F4-96E0AAD31EDC}"_guid;
inline constexpr Guid IID_IEffectPresets = "{36A22460-0CC9-11D0-8574-00A0C9053912}"_guid;

// A growable byte stream with a position, as effects save into and load
// from. Reads past the end fail and read nothing.
class CMemoryStream {
public:
    CMemoryStream() = default;
    explicit CMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    CMemoryStream(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

    HRESULT Write(const void* data, std::size_t size);
    // S_OK with all `size` bytes, or E_FAIL with nothing read and the
    // position unchanged.
    HRESULT Read(void* data, std::size_t size);
    HRESULT WriteInt32(std::int32_t v);
    HRESULT ReadInt32(std::int32_t& v);
    HRESULT WriteFloat(float v);
    HRESULT ReadFloat(float& v);

    std::size_t position() const { return pos_; }
    void Seek(std::size_t pos) { pos_ = std::min(pos, bytes_.size()); }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// One setting of an effect as its settings page shows it.
struct EffectParameter {
    std::string name; // German, UTF-8
    std::string unit; // "dB", "ms", "%", "s", "Hz" or empty
    float minimum = 0;
    float maximum = 1;
    float step = 0.01f;
};

// The settings pages of an effect: a title and the parameters it shows.
struct EffectPage {
    std::string title;
    std::vector<int> parameters;
};

class IAudioEffect : public virtual IUnknown {
public:
    // Sample rate (8000..384000) and channel count (1..8); clears what
    // rings in the effect. E_INVALIDARG outside the range.
    virtual HRESULT SetFormat(int sampleRate, int channels) = 0;
    virtual HRESULT SaveState(CMemoryStream& stream) = 0;
    // On a failure the stream's position and the settings are as before.
    virtual HRESULT LoadState(CMemoryStream& stream) = 0;

    // In place, `frames` frames of the format's channels.
    virtual void Process(float* samples, int frames) = 0;
    // Clears what rings in the effect (a jump in the sound).
    virtual void Reset() = 0;

    virtual const std::vector<EffectParameter>& Parameters() const = 0;
    virtual std::vector<EffectPage> Pages() const = 0;
    virtual float Parameter(int index) const = 0;
    // Clamped to the parameter's range; E_INVALIDARG for an unknown index.
    virtual HRESULT SetParameter(int index, float value) = 0;
};

// The read-only presets built into an effect.
class IEffectPresets : public virtual IUnknown {
public:
    virtual int PresetCount() const = 0;
    virtual std::string PresetName(int index) const = 0; // German, UTF-8
    virtual HRESULT SelectPreset(int index) = 0;
};

// The effect's state as SaveState writes it.
std::vector<std::uint8_t> SavedState(IAudioEffect& effect);

// Registers the four effects with the object factory (once per process is
// enough; again does no harm).
void RegisterAudioEffects();

} // namespace zevlo::edit
