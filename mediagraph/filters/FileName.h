#pragma once
// The file name of a reader or a writer, kept under a lock of its own so
// that asking for it never waits for the filter's work.

#include "mediagraph/Interfaces.h"

#include <mutex>
#include <string>

namespace zevlo {

class CFileName {
public:
    // E_INVALIDARG for an empty name unless allowEmpty.
    HRESULT set(const std::string& path, bool allowEmpty = false);
    // E_FAIL while there is no name.
    HRESULT get(std::string& path) const;
    std::string path() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::string path_;
};

// A writer's IFileSinkFilter: the name it is given, refused when empty.
class CFileSinkName : public IFileSinkFilter {
public:
    HRESULT SetFileName(const std::string& path, const MediaType* mt) override;
    HRESULT GetCurFile(std::string& path) const override;

protected:
    std::string fileName() const { return fileName_.path(); }
    CFileName fileName_;
};

} // namespace zevlo
