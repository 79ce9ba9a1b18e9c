/*
 * Turns a track's effect chain into one length-prefixed blob and back, keeps that blob as a track
 * property through a property holder, and wraps a loaded chain as a render stage. SaveEffectChain
 * writes each link's class identifier, catalogue index and the effect's own state. LoadEffectChain
 * walks the same layout, makes each effect through the object factory and lets it read its state
 * from the shared stream, so an effect's LoadState must consume exactly what its SaveState wrote.
 * CEffectChainStage gives each effect the format once and then runs every block through the
 * effects in chain order, in place.
 */
#include "EffectChain.h"

#include <cstring>

namespace zevlo::edit {

// Null data with a zero length is allowed and stores an empty value; any earlier value of the id
// is replaced.
HRESULT CPropertyMapHolder::SetProperty(const Guid& id, const void* data, std::uint32_t length) {
    if (!data && length)
        return E_POINTER;
    const auto* p = static_cast<const std::uint8_t*>(data);
    map_[id] = std::vector<std::uint8_t>(p, p + length);
    return S_OK;
}

// Copies min(length, stored size) and still answers S_OK, so a caller can read just a head: asking
// 4 bytes of a 100-byte value copies 4.
HRESULT CPropertyMapHolder::GetProperty(const Guid& id, void* buffer, std::uint32_t length) {
    const auto it = map_.find(id);
    if (it == map_.end())
        return S_FALSE;
    if (!buffer && length)
        return E_POINTER;
    const std::size_t n = std::min<std::size_t>(length, it->second.size());
    if (n)
        std::memcpy(buffer, it->second.data(), n);
    return S_OK;
}

namespace {

// Always 16 bytes: data1 through WriteInt32, data2 and data3 low byte first, then data4; ReadGuid
// decodes data1 as little-endian, matching the layout's int32.
void WriteGuid(CMemoryStream& s, const Guid& g) {
    s.WriteInt32(static_cast<std::int32_t>(g.data1));
    const std::uint8_t b[4] = {
        static_cast<std::uint8_t>(g.data2), static_cast<std::uint8_t>(g.data2 >> 8),
        static_cast<std::uint8_t>(g.data3), static_cast<std::uint8_t>(g.data3 >> 8)};
    s.Write(b, 4);
    s.Write(g.data4.data(), 8);
}

bool ReadGuid(CMemoryStream& s, Guid& g) {
    std::uint8_t b[16];
    // All 16 bytes or nothing; a short stream leaves `g` untouched.
    if (FAILED(s.Read(b, 16)))
        return false;
    g.data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    g.data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.data4.data(), b + 8, 8);
    return true;
}

} // namespace

std::vector<std::uint8_t> SaveEffectChain(const std::vector<EffectLink>& chain) {
    CMemoryStream s;
    s.WriteInt32(0); // the total length, written last
    for (const EffectLink& link : chain) {
        WriteGuid(s, link.clsid);
        s.WriteInt32(link.image);
        if (link.effect)
            link.effect->SaveState(s);
    }
    // The total counts the length field itself, so an empty chain gives 4.
    const auto total = static_cast<std::int32_t>(s.size());
    s.Seek(0);
    s.WriteInt32(total);
    return s.bytes();
}

std::vector<EffectLink> LoadEffectChain(const std::uint8_t* data, std::size_t size,
                                        bool* complete) {
    std::vector<EffectLink> chain;
    // Stays false on every early return; only a finished loop sets it.
    if (complete)
        *complete = false;
    if (!data || size < 4)
        return chain;
    CMemoryStream s(data, size);
    std::int32_t total = 0;
    s.ReadInt32(total);
    // The length field decides where the entries end; one that claims more
    // than there is, or less than itself, is damage: read what is there.
    bool damaged = total < 4 || static_cast<std::size_t>(total) > size;
    // Example: total 120 in a 200-byte blob ends the entries at 120 and ignores the rest; total
    // 300 in 200 bytes is damage, so all 200 are read and `complete` ends false even if each entry
    // loads.
    const std::size_t end = damaged ? size : static_cast<std::size_t>(total);
    // A stream cut at `end` keeps an effect's LoadState from reading past the declared total.
    CMemoryStream entries(data, end);
    entries.Seek(4);
    while (entries.position() < end) {
        Guid clsid;
        std::int32_t image = 0;
        if (!ReadGuid(entries, clsid) || FAILED(entries.ReadInt32(image))) {
            damaged = true;
            break;
        }
        std::shared_ptr<IAudioEffect> effect;
        // An unknown class ends reading: the layout records no state length, so its state cannot
        // be skipped.
        if (FAILED(CoCreateInstance(clsid, effect)) || !effect) {
            damaged = true;
            break;
        }
        if (FAILED(effect->LoadState(entries))) {
            damaged = true;
            break;
        }
        // Only links whose state loaded fully are kept.
        chain.push_back({clsid, std::move(effect), image});
    }
    if (complete)
        *complete = !damaged;
    return chain;
}

std::vector<EffectLink> LoadEffectChain(IPropertyHolder& holder, bool* complete) {
    // Zeroed, because a stored value shorter than 4 bytes copies fewer bytes and leaves the rest
    // zero.
    std::uint8_t head[4] = {};
    // True for the unset and zero-length cases, where nothing was lost; the inner load overwrites
    // it otherwise.
    if (complete)
        *complete = true;
    if (holder.GetProperty(PROPID_EffectChain, head, 4) != S_OK)
        return {};
    const std::uint32_t total =
        static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
        static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (total == 0)
        return {};
    // Far more than any chain: a damaged length is not worth the memory.
    constexpr std::uint32_t kLimit = 16u << 20;
    // Sized from the head, capped at 16 MiB; a larger total then exceeds the blob and the inner
    // load reads it as damaged. A stored value shorter than its total leaves the buffer's tail
    // zero.
    std::vector<std::uint8_t> blob(std::min(total, kLimit));
    holder.GetProperty(PROPID_EffectChain, blob.data(), static_cast<std::uint32_t>(blob.size()));
    return LoadEffectChain(blob.data(), blob.size(), complete);
}

HRESULT StoreEffectChain(IPropertyHolder& holder, const std::vector<EffectLink>& chain) {
    const std::vector<std::uint8_t> blob = SaveEffectChain(chain);
    return holder.SetProperty(PROPID_EffectChain, blob.data(),
                              static_cast<std::uint32_t>(blob.size()));
}

CEffectChainStage::CEffectChainStage(std::vector<EffectLink> chain, int sampleRate, int channels)
    : chain_(std::move(chain)), channels_(channels) {
    for (auto& link : chain_)
        if (link.effect)
            link.effect->SetFormat(sampleRate, channels);
}

void CEffectChainStage::Process(float* samples, int frames, int channels, REFERENCE_TIME) {
    // A block with another channel count passes unchanged, since each effect was given the
    // constructor's count.
    if (channels != channels_)
        return; // not the format the effects were made for
    for (auto& link : chain_)
        if (link.effect)
            link.effect->Process(samples, frames);
}

void CEffectChainStage::Reset() {
    for (auto& link : chain_)
        if (link.effect)
            link.effect->Reset();
}

std::shared_ptr<IAudioStage> MakeEffectChainStage(const PropertyMap& properties,
                                                  const AudioFormat& format) {
    const auto it = properties.find(PROPID_EffectChain);
    if (it == properties.end())
        return nullptr;
    // A chain that loaded only partly still gives a stage with the links read so far.
    auto chain = LoadEffectChain(it->second.data(), it->second.size());
    if (chain.empty())
        return nullptr;
    return std::make_shared<CEffectChainStage>(std::move(chain), format.sampleRate,
                                               format.channels);
}

} // namespace zevlo::edit
