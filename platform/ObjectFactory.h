#pragma once
// Objects created by class identifier. Filters of the media graph, objects of
// the editing library and platform services register a creator here; callers
// ask for an object by identifier and for the interface they need. Tests add
// fakes under real identifiers or remove entries ("not installed").

#include "Guid.h"
#include "HResult.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zevlo {

// Root of every object made by the factory. Interfaces derive from it
// virtually so one object can offer several.
class IUnknown {
public:
    virtual ~IUnknown() = default;
};

// "Does the object offer this interface?"
template <class To, class From> std::shared_ptr<To> query(const std::shared_ptr<From>& obj) {
    return std::dynamic_pointer_cast<To>(obj);
}

struct ClassInfo {
    Guid clsid;
    std::string name;
    Guid category;           // e.g. the media graph's filter category; null when none
    std::uint32_t merit = 0; // higher is tried first by intelligent connect
    std::function<std::shared_ptr<IUnknown>()> create;
};

class ObjectFactory {
public:
    static ObjectFactory& instance();

    // Adds or replaces the entry for info.clsid.
    void registerClass(ClassInfo info);
    // Answers true when an entry was removed.
    bool unregisterClass(const Guid& clsid);
    bool isRegistered(const Guid& clsid) const;
    std::optional<ClassInfo> info(const Guid& clsid) const;

    // Entries of a category, highest merit first, then in order of registration.
    std::vector<ClassInfo> classesInCategory(const Guid& category) const;

    // REGDB_E_CLASSNOTREG when nothing is registered, E_FAIL when the
    // creator gave nothing, E_NOINTERFACE when the object lacks T.
    template <class T> HRESULT create(const Guid& clsid, std::shared_ptr<T>& out) const {
        out.reset();
        std::shared_ptr<IUnknown> obj;
        const HRESULT hr = createObject(clsid, obj);
        if (FAILED(hr))
            return hr;
        out = query<T>(obj);
        return out ? S_OK : E_NOINTERFACE;
    }
    HRESULT createObject(const Guid& clsid, std::shared_ptr<IUnknown>& out) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<Guid, ClassInfo> classes_;
    std::unordered_map<Guid, std::uint64_t> order_;
    std::uint64_t nextOrder_ = 0;
};

// Shortcut in the spirit of the platform's creation call.
template <class T> HRESULT CoCreateInstance(const Guid& clsid, std::shared_ptr<T>& out) {
    return ObjectFactory::instance().create(clsid, out);
}

// Replaces or removes one entry for the lifetime of the guard and puts the
// previous entry back afterwards (tests).
class ScopedClassOverride {
public:
    // Registers info in place of whatever was there.
    explicit ScopedClassOverride(ClassInfo info);
    // Removes the entry for clsid.
    explicit ScopedClassOverride(const Guid& clsid);
    ~ScopedClassOverride();
    ScopedClassOverride(const ScopedClassOverride&) = delete;
    ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;

private:
    Guid clsid_;
    std::optional<ClassInfo> previous_;
};

} // namespace zevlo
