#pragma once
// A track's chain of audio effects and its byte layout (the track property
// below), and the stage that runs a chain in the render engine.
//
// Layout, little-endian: int32 total length (this field included), then per
// effect its 16-byte class identifier, an int32 catalogue index and the
// effect's saved state. An empty chain is the 4-byte blob holding 4.

#include "editlib/Timeline.h"
#include "editlib/effects/AudioEffect.h"

#include <memory>
#include <vector>

namespace zevlo::edit {

inline constexpr Guid PROPID_EffectChain = "{95155D15-F7BB-4BB9-8D33-30DA4A2DD205}"_guid;
inline constexpr Guid IID_IPropertyHolder = "{D9321AAC-CB3A-4F7C-A69B-8AF08B1139B6}"_guid;

// The property operations of a track or a clip.
class IPropertyHolder : public virtual IUnknown {
public:
    virtual HRESULT SetProperty(const Guid& id, const void* data, std::uint32_t length) = 0;
    // Copies at most `length` bytes; S_FALSE when the property is not set
    // (nothing copied).
    virtual HRESULT GetProperty(const Guid& id, void* buffer, std::uint32_t length) = 0;
};

// The property holder over a property map of the timeline model.
class CPropertyMapHolder final : public IPropertyHolder {
public:
    explicit CPropertyMapHolder(PropertyMap& map) : map_(map) {}
    HRESULT SetProperty(const Guid& id, const void* data, std::uint32_t length) override;
    HRESULT GetProperty(const Guid& id, void* buffer, std::uint32_t length) override;

private:
    PropertyMap& map_;
};

// One link of a chain.
struct EffectLink {
    Guid clsid;
    std::shared_ptr<IAudioEffect> effect;
    int image = 0; // catalogue index
};

// The chain's blob.
std::vector<std::uint8_t> SaveEffectChain(const std::vector<EffectLink>& chain);

// Reads a blob: each effect is made through the object factory and loads
// its state. Reading stops at an effect that cannot be made or whose state
// does not load (the layout gives no way past it) and at a damaged length;
// the links read so far stay. `complete` tells whether the whole blob was
// read.
std::vector<EffectLink> LoadEffectChain(const std::uint8_t* data, std::size_t size,
                                        bool* complete = nullptr);

// Reads the chain of a property holder (empty when the property is unset).
std::vector<EffectLink> LoadEffectChain(IPropertyHolder& holder, bool* complete = nullptr);
HRESULT StoreEffectChain(IPropertyHolder& holder, const std::vector<EffectLink>& chain);

// A render stage running the effects of a chain one after the other.
class CEffectChainStage final : public IAudioStage {
public:
    // Gives each effect the format.
    CEffectChainStage(std::vector<EffectLink> chain, int sampleRate, int channels);
    void Process(float* samples, int frames, int channels, REFERENCE_TIME at) override;
    void Reset() override;
    std::size_t size() const { return chain_.size(); }

private:
    std::vector<EffectLink> chain_;
    int channels_;
};

// The stage for a track's effect-chain property in a group's format; null
// when the track has no effects.
std::shared_ptr<IAudioStage> MakeEffectChainStage(const PropertyMap& properties,
                                                  const AudioFormat& format);

} // namespace zevlo::edit
