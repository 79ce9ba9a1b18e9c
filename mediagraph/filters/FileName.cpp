/*
 * Holds a reader's or writer's file name under its own mutex; CFileSinkName forwards
 * IFileSinkFilter calls to it and refuses empty names.
 */
#include "FileName.h"

namespace zevlo {

HRESULT CFileName::set(const std::string& path, bool allowEmpty) {
    if (path.empty() && !allowEmpty)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    path_ = path;
    return S_OK;
}

HRESULT CFileName::get(std::string& path) const {
    std::lock_guard lock(mutex_);
    path = path_;
    // path is overwritten even while the name is empty, so E_FAIL comes with an empty string.
    return path_.empty() ? E_FAIL : S_OK;
}

std::string CFileName::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void CFileName::clear() {
    std::lock_guard lock(mutex_);
    path_.clear();
}

HRESULT CFileSinkName::SetFileName(const std::string& path, const MediaType*) {
    return fileName_.set(path);
}

HRESULT CFileSinkName::GetCurFile(std::string& path) const {
    return fileName_.get(path);
}

} // namespace zevlo
