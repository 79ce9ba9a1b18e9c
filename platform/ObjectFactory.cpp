/*
 * Keeps one process-wide registry of class entries keyed by identifier and guarded by a single
 * mutex. Each identifier gets a registration number the first time it is seen, and the number
 * survives removal, so an entry that is registered again keeps its place in category order.
 * createObject copies the creator under the lock and runs it after releasing the lock.
 * ScopedClassOverride snapshots an entry when constructed and restores or removes it in its
 * destructor.
 */
#include "ObjectFactory.h"

#include <algorithm>

namespace zevlo {

ObjectFactory& ObjectFactory::instance() {
    // A function-local static, built on the first call; the language makes its initialisation
    // thread-safe.
    static ObjectFactory factory;
    return factory;
}

void ObjectFactory::registerClass(ClassInfo info) {
    std::lock_guard lock(mutex_);
    const Guid id = info.clsid;
    // Replacing an entry keeps its first number: if A is registered as 0 and B as 1, registering A
    // again leaves A at 0.
    if (!order_.contains(id))
        order_[id] = nextOrder_++;
    classes_[id] = std::move(info);
}

bool ObjectFactory::unregisterClass(const Guid& clsid) {
    std::lock_guard lock(mutex_);
    // The order stays remembered so that an entry put back sorts as before.
    return classes_.erase(clsid) > 0;
}

bool ObjectFactory::isRegistered(const Guid& clsid) const {
    std::lock_guard lock(mutex_);
    return classes_.contains(clsid);
}

std::optional<ClassInfo> ObjectFactory::info(const Guid& clsid) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(clsid);
    if (it == classes_.end())
        return std::nullopt;
    return it->second;
}

std::vector<ClassInfo> ObjectFactory::classesInCategory(const Guid& category) const {
    std::vector<std::pair<std::uint64_t, ClassInfo>> found;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, info] : classes_)
            if (info.category == category)
                found.emplace_back(order_.at(id), info);
    }
    // Sorts copies outside the lock. For example, entries with merit 8 (number 2), merit 8 (number
    // 0) and merit 4 come out as number 0, number 2, then the merit-4 entry.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.second.merit != b.second.merit)
            return a.second.merit > b.second.merit;
        return a.first < b.first;
    });
    std::vector<ClassInfo> result;
    result.reserve(found.size());
    for (auto& f : found)
        result.push_back(std::move(f.second));
    return result;
}

HRESULT ObjectFactory::createObject(const Guid& clsid, std::shared_ptr<IUnknown>& out) const {
    out.reset();
    std::function<std::shared_ptr<IUnknown>()> creator;
    {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(clsid);
        if (it == classes_.end() || !it->second.create)
            return REGDB_E_CLASSNOTREG;
        creator = it->second.create;
    }
    // The creator runs unlocked: constructors may create further objects.
    out = creator();
    // A creator that returns null gives E_FAIL and leaves out null.
    return out ? S_OK : E_FAIL;
}

ScopedClassOverride::ScopedClassOverride(ClassInfo info)
    : clsid_(info.clsid), previous_(ObjectFactory::instance().info(info.clsid)) {
    ObjectFactory::instance().registerClass(std::move(info));
}

ScopedClassOverride::ScopedClassOverride(const Guid& clsid)
    : clsid_(clsid), previous_(ObjectFactory::instance().info(clsid)) {
    ObjectFactory::instance().unregisterClass(clsid);
}

ScopedClassOverride::~ScopedClassOverride() {
    // Guards on the same identifier must end in reverse order; otherwise an outer guard's restore
    // is overwritten by an inner guard that ends later.
    if (previous_)
        ObjectFactory::instance().registerClass(std::move(*previous_));
    else
        ObjectFactory::instance().unregisterClass(clsid_);
}

} // namespace zevlo
