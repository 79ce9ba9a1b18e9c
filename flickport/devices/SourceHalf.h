#pragma once
// Where the default source halves get a title's bytes: a file through the
// file reader, or an address through the network source. The one place that
// tells an address from a path.

#include "mediagraph/Interfaces.h"

#include <QString>

#include <memory>

namespace zevlo {

class CSourceHalf {
public:
    virtual ~CSourceHalf() = default;
    // The half for a title's path or address.
    static std::unique_ptr<CSourceHalf> For(const QString& path);

    // Adds the filter that reads the title, loaded with it.
    virtual HRESULT AddReader(IGraphBuilder& graph, const QString& path,
                              FilterPtr& reader) const = 0;
    // Adds the graph's own source for the title (demultiplexed streams).
    virtual HRESULT AddSource(IGraphBuilder& graph, const QString& path,
                              FilterPtr& source) const = 0;
    // Whether the title can be looked into apart from the graph (a local file).
    virtual bool IsLocalFile() const = 0;
};

// "http://" and "https://" addresses, exactly so spelt.
class CHttpSourceHalf final : public CSourceHalf {
public:
    static bool Handles(const QString& path);
    HRESULT AddReader(IGraphBuilder& graph, const QString& path, FilterPtr& reader) const override;
    HRESULT AddSource(IGraphBuilder& graph, const QString& path, FilterPtr& source) const override;
    bool IsLocalFile() const override { return false; }
};

class CFileSourceHalf final : public CSourceHalf {
public:
    HRESULT AddReader(IGraphBuilder& graph, const QString& path, FilterPtr& reader) const override;
    HRESULT AddSource(IGraphBuilder& graph, const QString& path, FilterPtr& source) const override;
    bool IsLocalFile() const override { return true; }
};

} // namespace zevlo
