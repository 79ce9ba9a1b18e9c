/*
 * Implements the byte stream that effect states are saved into, and the four built-in effects on a
 * shared base class. The base class holds the current values, their defaults and the presets.
 * Every path that changes a value or the format (SetParameter, SelectPreset, LoadState, SetFormat)
 * ends in the effect's configure, which turns the values into coefficients and buffers; SetFormat
 * then calls Reset to clear the ringing state. Process reads only those derived fields, which is
 * why each effect's constructor runs configure and Reset. RegisterAudioEffects enters the four
 * effects in the object factory under their class identifiers.
 */
#include "AudioEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zevlo::edit {

// ---------------------------------------------------------------- stream

HRESULT CMemoryStream::Write(const void* data, std::size_t size) {
    // An empty write succeeds even with a null pointer and leaves the stream unchanged.
    if (size == 0)
        return S_OK;
    if (!data)
        return E_POINTER;
    // A write past the end grows the buffer, while a write inside it overwrites in place, so a
    // Seek back followed by Write replaces bytes.
    if (pos_ + size > bytes_.size())
        bytes_.resize(pos_ + size);
    std::memcpy(bytes_.data() + pos_, data, size);
    pos_ += size;
    return S_OK;
}

HRESULT CMemoryStream::Read(void* data, std::size_t size) {
    // pos_ never exceeds the size, because Seek clamps it and Read and Write only advance to at
    // most the end. So this subtraction cannot wrap, and it avoids computing pos_ + size.
    if (size > bytes_.size() - pos_)
        return E_FAIL;
    // The copy is skipped for zero bytes, so a null destination is allowed in that case.
    if (size)
        std::memcpy(data, bytes_.data() + pos_, size);
    pos_ += size;
    return S_OK;
}

HRESULT CMemoryStream::WriteInt32(std::int32_t v) {
    std::uint8_t b[4];
    // Bytes go out least significant first, so the layout is little-endian on any host: 0x01020304
    // is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    return Write(b, 4);
}

HRESULT CMemoryStream::ReadInt32(std::int32_t& v) {
    std::uint8_t b[4];
    // On a short read, v is left untouched and the position is unchanged, because Read reads
    // nothing when it fails.
    if (FAILED(Read(b, 4)))
        return E_FAIL;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    // Going through the unsigned value restores negative numbers from their two's-complement
    // bytes.
    v = static_cast<std::int32_t>(u);
    return S_OK;
}

HRESULT CMemoryStream::WriteFloat(float v) {
    std::uint32_t u;
    // The float's bit pattern is carried as an integer, so NaN, infinities and signed zero come
    // back bit for bit through ReadFloat.
    std::memcpy(&u, &v, 4);
    return WriteInt32(static_cast<std::int32_t>(u));
}

HRESULT CMemoryStream::ReadFloat(float& v) {
    std::int32_t i;
    if (FAILED(ReadInt32(i)))
        return E_FAIL;
    const auto u = static_cast<std::uint32_t>(i);
    std::memcpy(&v, &u, 4);
    return S_OK;
}

// Returns whatever the stream holds after SaveState, without looking at its result.
std::vector<std::uint8_t> SavedState(IAudioEffect& effect) {
    CMemoryStream s;
    effect.SaveState(s);
    return s.bytes();
}

// ---------------------------------------------------------------- base

namespace {

constexpr double kPi = std::numbers::pi;

// Converts decibels to amplitude: 20 dB gives 10, 0 dB gives exactly 1, and -6 dB gives about 0.5.
float DbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Peaking, shelving-free band and high-pass after the well-known biquad
// cookbook formulas, normalised to a0 = 1.
template <class B> B Peaking(double f, double q, double db, int rate) {
    // a is the square root of the linear gain (db/40). At 0 dB, a = 1, so b0 = 1, b2 = a2 and b1 =
    // a1, and the filter passes its input unchanged.
    const double a = std::pow(10.0, db / 40.0);
    // w is the centre frequency in radians per sample; 1 kHz at 48000 Hz gives about 0.131.
    const double w = 2 * kPi * f / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double cw = std::cos(w);
    const double a0 = 1 + alpha / a;
    B b;
    b.b0 = (1 + alpha * a) / a0;
    b.b1 = -2 * cw / a0;
    b.b2 = (1 - alpha * a) / a0;
    b.a1 = -2 * cw / a0;
    b.a2 = (1 - alpha / a) / a0;
    return b;
}

// The numerator sums to (1+cw)/2 - (1+cw) + (1+cw)/2 = 0, so a constant offset is removed
// entirely.
template <class B> B HighPass(double f, double q, int rate) {
    const double w = 2 * kPi * f / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double cw = std::cos(w);
    const double a0 = 1 + alpha;
    B b;
    b.b0 = (1 + cw) / 2 / a0;
    b.b1 = -(1 + cw) / a0;
    b.b2 = (1 + cw) / 2 / a0;
    b.a1 = -2 * cw / a0;
    b.a2 = (1 - alpha) / a0;
    return b;
}

// Transposed direct form II; z holds the two state values.
template <class B> inline double Run(const B& b, double x, double* z) {
    // The output uses b0 and the first state only, then both states are updated from the new
    // output. So z must start at zero or hold this filter's own earlier values, and belong to one
    // channel alone.
    const double y = b.b0 * x + z[0];
    z[0] = b.b1 * x - b.a1 * y + z[1];
    z[1] = b.b2 * x - b.a2 * y;
    return y;
}

// A setting of 0..100 % in steps of 1.
EffectParameter Percent(const char* name) {
    return {name, "%", 0, 100, 1};
}

} // namespace

// values_ starts as a copy of the defaults, and the base indexes params_, defaults_ and values_
// with one shared index per parameter.
CAudioEffectBase::CAudioEffectBase(std::vector<EffectParameter> params, std::vector<float> defaults,
                                   std::vector<BuiltInPreset> presets)
    : params_(std::move(params)), defaults_(std::move(defaults)), values_(defaults_),
      presets_(std::move(presets)) {}

HRESULT CAudioEffectBase::SetFormat(int sampleRate, int channels) {
    // Out-of-range input leaves the previous format and ringing state as they were.
    if (sampleRate < 8000 || sampleRate > 384000 || channels < 1 || channels > 8)
        return E_INVALIDARG;
    rate_ = sampleRate;
    channels_ = channels;
    // configure runs first because it may resize the buffers that Reset then clears.
    configure();
    Reset();
    return S_OK;
}

// The state: the number of parameters, then each as a 32-bit float, all
// little-endian.
HRESULT CAudioEffectBase::SaveState(CMemoryStream& stream) {
    // After a failed write, the remaining values are skipped, so the first failure is what is
    // returned.
    HRESULT hr = stream.WriteInt32(static_cast<std::int32_t>(values_.size()));
    for (float v : values_)
        if (SUCCEEDED(hr))
            hr = stream.WriteFloat(v);
    return hr;
}

HRESULT CAudioEffectBase::LoadState(CMemoryStream& stream) {
    // The start is kept so that every failure can restore the position, and values_ is not touched
    // until all floats are read.
    const std::size_t start = stream.position();
    std::int32_t count = 0;
    // A negative or too large count is refused before any allocation, which bounds the allocation
    // to kMaxStateParameters floats.
    if (FAILED(stream.ReadInt32(count)) || count < 0 || count > kMaxStateParameters) {
        stream.Seek(start);
        return E_FAIL;
    }
    // All count floats are read even when the effect has fewer parameters. The position therefore
    // ends just after this state, and the next effect in the chain reads from there; surplus
    // values are ignored.
    std::vector<float> read(static_cast<std::size_t>(count));
    for (float& v : read)
        if (FAILED(stream.ReadFloat(v))) {
            stream.Seek(start);
            return E_FAIL;
        }
    // A state of an older layout may lack the last settings: they keep their
    // defaults. Values beyond the range are brought into it; values that are
    // no number take the default.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const EffectParameter& p = params_[i];
        // A saved NaN for a parameter whose default is 40 becomes 40, and a saved 150 on a 0..100
        // range becomes 100.
        const float v = i < read.size() && std::isfinite(read[i]) ? read[i] : defaults_[i];
        values_[i] = std::clamp(v, p.minimum, p.maximum);
    }
    // Loading does not call Reset; only buffers that configure itself rebuilds are cleared.
    configure();
    return S_OK;
}

std::vector<EffectPage> CAudioEffectBase::Pages() const {
    // By default a single page lists every parameter in order.
    EffectPage page{"Einstellungen", {}};
    for (int i = 0; i < static_cast<int>(params_.size()); ++i)
        page.parameters.push_back(i);
    return {page};
}

float CAudioEffectBase::Parameter(int index) const {
    // An unknown index reads as 0 rather than failing.
    if (index < 0 || index >= static_cast<int>(values_.size()))
        return 0;
    return values_[static_cast<std::size_t>(index)];
}

HRESULT CAudioEffectBase::SetParameter(int index, float v) {
    // NaN and infinities are refused here, whereas LoadState replaces them with the default.
    if (index < 0 || index >= static_cast<int>(values_.size()) || !std::isfinite(v))
        return E_INVALIDARG;
    const EffectParameter& p = params_[static_cast<std::size_t>(index)];
    values_[static_cast<std::size_t>(index)] = std::clamp(v, p.minimum, p.maximum);
    configure();
    return S_OK;
}

std::string CAudioEffectBase::PresetName(int index) const {
    // An out-of-range index gives an empty name.
    if (index < 0 || index >= PresetCount())
        return {};
    return presets_[static_cast<std::size_t>(index)].name;
}

HRESULT CAudioEffectBase::SelectPreset(int index) {
    if (index < 0 || index >= PresetCount())
        return E_INVALIDARG;
    const auto& vals = presets_[static_cast<std::size_t>(index)].values;
    // Only as many values as both the preset and the effect have are set. Parameters the preset
    // leaves out keep their current values, not their defaults.
    for (std::size_t i = 0; i < values_.size() && i < vals.size(); ++i)
        values_[i] = std::clamp(vals[i], params_[i].minimum, params_[i].maximum);
    configure();
    return S_OK;
}

// ---------------------------------------------------------------- echo

CEchoEffect::CEchoEffect()
    : CAudioEffectBase({{"Verzögerung", "ms", 1, 2000, 1},
                        EffectParameter{"Rückkopplung", "%", 0, 90, 1},
                        Percent("Effektanteil"),
                        Percent("Originalanteil")},
                       {250, 40, 50, 100},
                       {{"Kleiner Raum", {60, 20, 30, 100}},
                        {"Slapback", {120, 0, 50, 100}},
                        {"Stadion", {300, 45, 45, 100}},
                        {"Gebirge", {600, 55, 60, 100}}}) {
    // Builds the derived fields and the delay line from the default values.
    configure();
    Reset();
}

void CEchoEffect::configure() {
    // Feedback stays below one, so the repeats always die away.
    feedback_ = std::min(value(Feedback), 90.0f) / 100.0f;
    wet_ = value(Wet) / 100.0f;
    dry_ = value(Dry) / 100.0f;
    // The delay in frames, at least 1: 250 ms at 48000 Hz gives 12000 frames, and the line holds
    // that many frames of every channel.
    const int delay = std::max(1, static_cast<int>(std::lround(value(Delay) * 0.001 * rate_)));
    // The line is rebuilt and cleared only when its length changes, so changing the feedback or
    // the mix leaves the echo ringing.
    if (delay != delay_ || line_.size() != static_cast<std::size_t>(delay) * channels_) {
        delay_ = delay;
        line_.assign(static_cast<std::size_t>(delay_) * channels_, 0.0f);
        pos_ = 0;
    }
}

void CEchoEffect::Reset() {
    std::fill(line_.begin(), line_.end(), 0.0f);
    pos_ = 0;
}

void CEchoEffect::Process(float* samples, int frames) {
    const int ch = channels_;
    for (int i = 0; i < frames; ++i) {
        // line_ is a ring of delay_ frames. The frame at pos_ was written delay_ frames ago and is
        // read before being overwritten with the input plus the fed-back echo.
        float* line = line_.data() + static_cast<std::size_t>(pos_) * ch;
        float* s = samples + static_cast<std::size_t>(i) * ch;
        for (int c = 0; c < ch; ++c) {
            const float delayed = line[c];
            const float in = s[c];
            line[c] = in + feedback_ * delayed;
            // The old cell value goes to the output, so the first echo arrives exactly delay_
            // frames late.
            s[c] = dry_ * in + wet_ * delayed;
        }
        if (++pos_ == delay_)
            pos_ = 0;
    }
}

// ---------------------------------------------------------------- hall

namespace {
// Comb and allpass lengths at 44.1 kHz for a room size of 50 %; further
// channels are offset so they do not ring alike.
constexpr int kCombTuning[CHallEffect::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[CHallEffect::kAllpasses] = {556, 441, 341, 225};
// This is added per channel to every length: channel 1's first comb has 1139 cells at 44.1 kHz and
// 50 %.
constexpr int kChannelSpread = 23;
constexpr float kCombInput = 0.015f;
constexpr float kWetScale = 3.0f;
constexpr float kAllpassFeedback = 0.5f;
} // namespace

CHallEffect::CHallEffect()
    : CAudioEffectBase({Percent("Raumgröße"),
                        {"Nachhallzeit", "s", 0.1f, 10, 0.1f},
                        Percent("Dämpfung"),
                        {"Vorverzögerung", "ms", 0, 200, 1},
                        Percent("Effektanteil"),
                        Percent("Originalanteil")},
                       {50, 1.5f, 40, 20, 30, 100},
                       {{"Kleiner Raum", {20, 0.5f, 60, 5, 25, 100}},
                        {"Konzertsaal", {70, 2.2f, 40, 25, 30, 100}},
                        {"Kathedrale", {100, 6, 20, 60, 40, 90}},
                        {"Badezimmer", {10, 0.8f, 10, 0, 35, 100}}}) {
    configure();
    Reset();
}

std::vector<EffectPage> CHallEffect::Pages() const {
    return {{"Raum", {RoomSize, DecayTime, Damping, PreDelay}}, {"Mischung", {Wet, Dry}}};
}

void CHallEffect::configure() {
    const float size = value(RoomSize);
    const float pre = value(PreDelay);
    // Comb lengths scale with the rate and with room size, from 0.6 of the tuning at 0 % to 1.4 at
    // 100 %. At 48000 Hz and 50 %, the first comb gets lround(1116 * 1.0884) = 1215 cells.
    const double scale = rate_ / 44100.0 * (0.6 + 0.8 * size / 100.0);
    // Buffers are rebuilt, and so cleared, only when the rate, the channel count or the size
    // changes. builtRate_ is updated only after the pre-delay check below, so both checks compare
    // against the old rate.
    if (builtRate_ != rate_ || builtChannels_ != channels_ || builtSize_ != size) {
        chans_.assign(static_cast<std::size_t>(channels_), Channel{});
        for (int c = 0; c < channels_; ++c) {
            for (int k = 0; k < kCombs; ++k)
                chans_[c].combs[k].buf.assign(
                    static_cast<std::size_t>(
                        std::max(1L, std::lround((kCombTuning[k] + c * kChannelSpread) * scale))),
                    0.0f);
            // Allpass lengths follow the rate only, not the room size.
            for (int k = 0; k < kAllpasses; ++k)
                chans_[c].allpasses[k].buf.assign(
                    static_cast<std::size_t>(std::max(
                        1L,
                        std::lround((kAllpassTuning[k] + c * kChannelSpread) * rate_ / 44100.0))),
                    0.0f);
        }
        builtSize_ = size;
        builtChannels_ = channels_;
    }
    if (builtRate_ != rate_ || builtPre_ != pre) {
        // The line has one more cell than the delay in frames: 20 ms at 48000 Hz gives 961 cells.
        // At 0 ms it has a single cell, and the input passes through undelayed.
        pre_.assign(static_cast<std::size_t>(std::lround(pre * 0.001 * rate_)) + 1, 0.0f);
        prePos_ = 0;
        builtPre_ = pre;
    }
    builtRate_ = rate_;
    // Each comb loses 60 dB over the reverberation time: g^(T*rate/len) = 1e-3.
    const double t60 = value(DecayTime);
    // A 1215-cell comb at 48000 Hz with a 1.5 s decay gets g = 10^(-3*1215/72000), about 0.890.
    // The decay time's range starts at 0.1 s, so the divisor is never zero.
    for (auto& ch : chans_)
        for (auto& comb : ch.combs)
            comb.feedback = static_cast<float>(
                std::pow(10.0, -3.0 * static_cast<double>(comb.buf.size()) / (t60 * rate_)));
    // Damping of 0..100 % becomes a low-pass coefficient of 0..0.4 inside the comb loops.
    damp_ = value(Damping) / 100.0f * 0.4f;
    wet_ = value(Wet) / 100.0f * kWetScale;
    dry_ = value(Dry) / 100.0f;
}

void CHallEffect::Reset() {
    for (auto& ch : chans_) {
        for (auto& comb : ch.combs) {
            std::fill(comb.buf.begin(), comb.buf.end(), 0.0f);
            comb.pos = 0;
            comb.store = 0;
        }
        for (auto& ap : ch.allpasses) {
            std::fill(ap.buf.begin(), ap.buf.end(), 0.0f);
            ap.pos = 0;
        }
    }
    std::fill(pre_.begin(), pre_.end(), 0.0f);
    prePos_ = 0;
}

void CHallEffect::Process(float* samples, int frames) {
    const int ch = channels_;
    // damp1 weights the previous filtered value and damp2 the new one, so more damping makes the
    // fed-back signal change more slowly.
    const float damp1 = damp_, damp2 = 1 - damp_;
    const int preLen = static_cast<int>(pre_.size());
    for (int i = 0; i < frames; ++i) {
        float* s = samples + static_cast<std::size_t>(i) * ch;
        // All channels feed one mono sum into the reverb; channels differ only through their
        // offset buffer lengths.
        float mono = 0;
        for (int c = 0; c < ch; ++c)
            mono += s[c];
        mono /= static_cast<float>(ch);
        // The pre-delay line is one longer than the delay: reading the
        // oldest value before writing gives exactly the delay.
        pre_[static_cast<std::size_t>(prePos_)] = mono;
        if (++prePos_ == preLen)
            prePos_ = 0;
        // A small offset keeps the loops out of denormal numbers.
        const float in = pre_[static_cast<std::size_t>(prePos_)] * kCombInput + 1e-20f;
        for (int c = 0; c < ch; ++c) {
            Channel& chan = chans_[static_cast<std::size_t>(c)];
            float out = 0;
            // Each comb reads its oldest cell, low-passes it into store, and writes the input plus
            // store times feedback. The eight combs run in parallel and their outputs are summed.
            for (auto& comb : chan.combs) {
                float& cell = comb.buf[static_cast<std::size_t>(comb.pos)];
                const float y = cell;
                comb.store = y * damp2 + comb.store * damp1;
                cell = in + comb.store * comb.feedback;
                if (++comb.pos == static_cast<int>(comb.buf.size()))
                    comb.pos = 0;
                out += y;
            }
            // The four allpasses run in series on the comb sum. Each writes its input plus half
            // its stored value, and passes on the stored value minus its input.
            for (auto& ap : chan.allpasses) {
                float& cell = ap.buf[static_cast<std::size_t>(ap.pos)];
                const float b = cell;
                cell = out + b * kAllpassFeedback;
                out = b - out;
                if (++ap.pos == static_cast<int>(ap.buf.size()))
                    ap.pos = 0;
            }
            // The dry part is the channel's own input, not the mono sum.
            s[c] = s[c] * dry_ + out * wet_;
        }
    }
}

// ---------------------------------------------------------------- equalizer

namespace {
// Ten bands of ±12 dB in 0.5 dB steps, followed by the output level as the last parameter.
std::vector<EffectParameter> EqualizerParameters() {
    std::vector<EffectParameter> p;
    const char* names[CEqualizerEffect::kBands] = {"31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz",
                                                   "1 kHz", "2 kHz", "4 kHz",  "8 kHz",  "16 kHz"};
    for (const char* n : names)
        p.push_back({n, "dB", -12, 12, 0.5f});
    p.push_back({"Ausgangspegel", "dB", -12, 12, 0.5f});
    return p;
}
} // namespace

// Every default is 0 dB, so a new equalizer has no active band and unity output.
CEqualizerEffect::CEqualizerEffect()
    : CAudioEffectBase(EqualizerParameters(), std::vector<float>(kBands + 1, 0.0f),
                       {{"Neutral", std::vector<float>(kBands + 1, 0.0f)},
                        {"Bässe anheben", {8, 7, 5, 2, 0, 0, 0, 0, 0, 0, -2}},
                        {"Sprache", {-8, -6, -3, 0, 2, 4, 4, 2, 0, -2, 0}},
                        {"Höhen anheben", {0, 0, 0, 0, 0, 0, 2, 4, 6, 7, -2}},
                        {"Loudness", {7, 5, 2, 0, -1, -1, 0, 2, 5, 6, -3}}}) {
    configure();
    Reset();
}

std::vector<EffectPage> CEqualizerEffect::Pages() const {
    EffectPage bands{"Frequenzbänder", {}};
    for (int i = 0; i < kBands; ++i)
        bands.parameters.push_back(i);
    return {bands, {"Pegel", {Output}}};
}

void CEqualizerEffect::configure() {
    // An octave wide bell per band; a band at 0 dB or beyond what the rate
    // can carry changes nothing and is left out.
    constexpr double kQ = 1.41;
    // active_ holds only the bands that change the sound, so Process costs grow with the number of
    // non-zero bands. At 8000 Hz, any band at or above 3600 Hz is left out.
    active_.clear();
    for (int b = 0; b < kBands; ++b) {
        const float db = value(b);
        if (db == 0.0f || kBandFrequencies[b] >= 0.45 * rate_)
            continue;
        active_.push_back(Peaking<Biquad>(kBandFrequencies[b], kQ, db, rate_));
    }
    output_ = DbToGain(value(Output));
    // Each active band has two state values per channel. They are reallocated and cleared only
    // when that count changes, so a change of gain alone keeps the filters' memory.
    if (state_.size() != active_.size() * 2 * static_cast<std::size_t>(channels_))
        state_.assign(active_.size() * 2 * static_cast<std::size_t>(channels_), 0.0);
}

void CEqualizerEffect::Reset() {
    std::fill(state_.begin(), state_.end(), 0.0);
}

void CEqualizerEffect::Process(float* samples, int frames) {
    const int ch = channels_;
    const std::size_t bands = active_.size();
    for (int c = 0; c < ch; ++c) {
        // Channels are processed one after another over the whole block. Channel c's states start
        // at c * bands * 2, with band b's pair at offset 2 * b.
        double* z = state_.data() + static_cast<std::size_t>(c) * bands * 2;
        for (int i = 0; i < frames; ++i) {
            float& s = samples[static_cast<std::size_t>(i) * ch + c];
            double x = s;
            for (std::size_t b = 0; b < bands; ++b)
                x = Run(active_[b], x, z + 2 * b);
            // The output gain is applied after all bands.
            s = static_cast<float>(x) * output_;
        }
    }
}

// ---------------------------------------------------------------- enhancer

CEnhancerEffect::CEnhancerEffect()
    : CAudioEffectBase(
          {Percent("Brillanz"), {"Einsatzfrequenz", "Hz", 1000, 10000, 100}, Percent("Lautheit")},
          {40, 3000, 40},
          {{"Dezent", {20, 4000, 20}},
           {"Sprache verdeutlichen", {50, 2500, 50}},
           {"Musik auffrischen", {60, 5000, 60}},
           {"Maximal", {100, 3000, 100}}}) {
    configure();
    Reset();
}

void CEnhancerEffect::configure() {
    // The corner is held below 0.4 of the rate, keeping w under 0.8 pi: at 16000 Hz, a 10000 Hz
    // setting becomes 6400 Hz.
    const double corner = std::min<double>(value(Corner), 0.4 * rate_);
    hp_ = HighPass<Biquad>(corner, 0.707, rate_);
    amount_ = value(Brilliance) / 100.0f;
    // Loudness: from no compression to 3:1 above -24 dBFS, with make-up
    // gain for half of what the compression takes at -6 dBFS.
    const float loud = value(Loudness) / 100.0f;
    // Loudness of 0..100 % gives a ratio of 1..3.
    ratio_ = 1 + 2 * loud;
    threshold_ = DbToGain(-24);
    // This is the reduction in dB at -6 dBFS, 18 dB above the threshold. At 3:1 it is 18 - 6 = 12
    // dB, so makeup is 6 dB (about 2.0); at 1:1 it is 0 and makeup is 1.
    const float reductionAt6 = (18.0f - 18.0f / ratio_);
    makeup_ = DbToGain(reductionAt6 * 0.5f);
    // One-pole coefficients for a 5 ms attack and a 200 ms release; at 48000 Hz the attack is 1 -
    // e^(-1/240), about 0.00416.
    attack_ = static_cast<float>(1 - std::exp(-1.0 / (0.005 * rate_)));
    release_ = static_cast<float>(1 - std::exp(-1.0 / (0.200 * rate_)));
    // Each channel has four states: the first pair for the input high-pass and the second for the
    // high-pass on the overtones. Both stages use the same coefficients.
    if (state_.size() != 4 * static_cast<std::size_t>(channels_))
        state_.assign(4 * static_cast<std::size_t>(channels_), 0.0);
}

void CEnhancerEffect::Reset() {
    std::fill(state_.begin(), state_.end(), 0.0);
    env_ = 0;
}

void CEnhancerEffect::Process(float* samples, int frames) {
    const int ch = channels_;
    // Above the threshold, the gain is (env/threshold)^(1/ratio - 1). At ratio 3, an envelope 18
    // dB above the threshold gets 18 * -2/3 = -12 dB.
    const float exponent = 1.0f / ratio_ - 1.0f;
    for (int i = 0; i < frames; ++i) {
        float* s = samples + static_cast<std::size_t>(i) * ch;
        float peak = 0;
        for (int c = 0; c < ch; ++c) {
            double* z = state_.data() + static_cast<std::size_t>(c) * 4;
            const double high = Run(hp_, s[c], z);
            // Odd overtones from the saturation, even ones from the square;
            // the second high-pass takes the square's offset and keeps the
            // overtones above the corner.
            const double driven = std::tanh(2.5 * high) / 2.5 + 0.5 * high * std::abs(high);
            const double overtones = Run(hp_, driven - high, z + 2);
            // 0.3 of the plain high band is added as well, so Brilliance lifts the highs directly
            // and not only through the overtones.
            const float x = s[c] + amount_ * static_cast<float>(overtones + 0.3 * high);
            s[c] = x;
            peak = std::max(peak, std::abs(x));
        }
        // A single envelope follows the loudest channel, so every channel of a frame gets the same
        // gain.
        env_ += (peak - env_) * (peak > env_ ? attack_ : release_);
        float gain = makeup_;
        // With a ratio of 1, or below the threshold, only makeup applies.
        if (ratio_ > 1.0f && env_ > threshold_)
            gain *= std::pow(env_ / threshold_, exponent);
        for (int c = 0; c < ch; ++c) {
            // Soft limit: linear below 0.9, then bending towards full scale.
            float y = s[c] * gain;
            const float a = std::abs(y);
            if (a > 0.9f)
                y = std::copysign(0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f), y);
            s[c] = y;
        }
    }
}

// ---------------------------------------------------------------- factory

void RegisterAudioEffects() {
    // Each class is entered with its identifier, a display name and a creator lambda that makes a
    // new instance per call, returned as IUnknown.
    auto& f = ObjectFactory::instance();
    f.registerClass({CLSID_EchoEffect, "Echo", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(std::make_shared<CEchoEffect>());
                     }});
    f.registerClass({CLSID_HallEffect, "Hall", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(std::make_shared<CHallEffect>());
                     }});
    f.registerClass({CLSID_EqualizerEffect, "Equalizer", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(
                             std::make_shared<CEqualizerEffect>());
                     }});
    f.registerClass({CLSID_EnhancerEffect, "Optimierung", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(
                             std::make_shared<CEnhancerEffect>());
                     }});
}

} // namespace zevlo::edit
