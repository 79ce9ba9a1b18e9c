#pragma once
// The four audio effects of the editor and their shared base.
//
//   Echo: a delay line with feedback, the repeats mixed to the original.
//   Hall: a reverberator of parallel comb filters with damping in their
//     loops and allpass filters behind them; each comb's feedback is
//     computed from the reverberation time, so every comb decays by 60 dB in
//     that time whatever the room size. A pre-delay sits before the combs.
//   Equalizer: ten peaking bands an octave apart (31 Hz to 16 kHz), +-12 dB.
//   Optimierung: a harmonic exciter (the highs above a corner frequency
//     driven through a soft saturation, its overtones added) and a gentle,
//     linked compressor with make-up gain for loudness, ending in a soft
//     limit below full scale.
//
// Written here rather than through filter graphs: they work in place on the
// render thread's blocks of any length, change settings without rebuilding
// anything, and their states are plain values.

#include "editlib/effects/AudioEffect.h"

#include <string>
#include <vector>

namespace zevlo::edit {

struct BuiltInPreset {
    std::string name;
    std::vector<float> values; // one per parameter
};

class CAudioEffectBase : public IAudioEffect, public IEffectPresets {
public:
    HRESULT SetFormat(int sampleRate, int channels) override;
    HRESULT SaveState(CMemoryStream& stream) override;
    HRESULT LoadState(CMemoryStream& stream) override;
    const std::vector<EffectParameter>& Parameters() const override { return params_; }
    std::vector<EffectPage> Pages() const override;
    float Parameter(int index) const override;
    HRESULT SetParameter(int index, float value) override;

    int PresetCount() const override { return static_cast<int>(presets_.size()); }
    std::string PresetName(int index) const override;
    HRESULT SelectPreset(int index) override;

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }

    // States hold at most this many parameters.
    static constexpr int kMaxStateParameters = 64;

protected:
    CAudioEffectBase(std::vector<EffectParameter> params, std::vector<float> defaults,
                     std::vector<BuiltInPreset> presets);
    // The settings or the format changed: derive what processing needs.
    virtual void configure() = 0;

    float value(int index) const { return values_[static_cast<std::size_t>(index)]; }

    int rate_ = 44100;
    int channels_ = 2;

private:
    std::vector<EffectParameter> params_;
    std::vector<float> defaults_;
    std::vector<float> values_;
    std::vector<BuiltInPreset> presets_;
};

class CEchoEffect final : public CAudioEffectBase {
public:
    enum { Delay, Feedback, Wet, Dry };
    CEchoEffect();
    void Process(float* samples, int frames) override;
    void Reset() override;

private:
    void configure() override;
    int delay_ = 1;
    float feedback_ = 0, wet_ = 0, dry_ = 1;
    std::vector<float> line_; // channels x delay
    int pos_ = 0;
};

class CHallEffect final : public CAudioEffectBase {
public:
    enum { RoomSize, DecayTime, Damping, PreDelay, Wet, Dry };
    CHallEffect();
    void Process(float* samples, int frames) override;
    void Reset() override;
    std::vector<EffectPage> Pages() const override;

    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

private:
    void configure() override;
    struct Comb {
        std::vector<float> buf;
        int pos = 0;
        float feedback = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buf;
        int pos = 0;
    };
    struct Channel {
        Comb combs[kCombs];
        Allpass allpasses[kAllpasses];
    };
    std::vector<Channel> chans_;
    std::vector<float> pre_;
    int prePos_ = 0;
    float damp_ = 0, wet_ = 0, dry_ = 1;
    // The geometry the buffers were made for; a change of it clears them.
    int builtRate_ = 0, builtChannels_ = 0;
    float builtSize_ = -1, builtPre_ = -1;
};

class CEqualizerEffect final : public CAudioEffectBase {
public:
    static constexpr int kBands = 10;
    static constexpr float kBandFrequencies[kBands] = {31.25f, 62.5f, 125,  250,  500,
                                                       1000,   2000,  4000, 8000, 16000};
    enum { Output = kBands };
    CEqualizerEffect();
    void Process(float* samples, int frames) override;
    void Reset() override;
    std::vector<EffectPage> Pages() const override;

private:
    void configure() override;
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    std::vector<Biquad> active_; // bands that change anything
    std::vector<double> state_;  // per channel and active band: z1, z2
    float output_ = 1;
};

class CEnhancerEffect final : public CAudioEffectBase {
public:
    enum { Brilliance, Corner, Loudness };
    CEnhancerEffect();
    void Process(float* samples, int frames) override;
    void Reset() override;

private:
    void configure() override;
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    Biquad hp_;
    std::vector<double> state_; // per channel: two high-passes, z1 z2 each
    float amount_ = 0;
    float ratio_ = 1, threshold_ = 1, makeup_ = 1;
    float attack_ = 0, release_ = 0;
    float env_ = 0;
};

} // namespace zevlo::edit
