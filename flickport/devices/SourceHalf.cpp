/*
 * Picks a source half by how the title is spelt and adds its filters to a graph. Addresses get the
 * network source for both the reader and the source; files get the async reader, or the graph's
 * own choice of source filter.
 */
#include "SourceHalf.h"

#include "mediagraph/filters/FilterIds.h"

namespace zevlo {

namespace {
// Creates the filter, adds it to the graph unnamed, then loads the path through its file source
// interface. The first failing step's result is returned, and a filter without that interface
// gives E_FAIL.
HRESULT addLoaded(IGraphBuilder& graph, const Guid& clsid, const QString& path, FilterPtr& filter) {
    HRESULT hr = CoCreateInstance(clsid, filter);
    if (FAILED(hr))
        return hr;
    hr = graph.AddFilter(filter, {});
    if (FAILED(hr))
        return hr;
    auto file = query<IFileSourceFilter>(filter);
    if (!file)
        return E_FAIL;
    return file->Load(path.toStdString(), nullptr);
}
} // namespace

std::unique_ptr<CSourceHalf> CSourceHalf::For(const QString& path) {
    if (CHttpSourceHalf::Handles(path))
        return std::make_unique<CHttpSourceHalf>();
    return std::make_unique<CFileSourceHalf>();
}

bool CHttpSourceHalf::Handles(const QString& path) {
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

HRESULT CHttpSourceHalf::AddReader(IGraphBuilder& graph, const QString& path,
                                   FilterPtr& reader) const {
    return addLoaded(graph, CLSID_NetworkSource, path, reader);
}

HRESULT CHttpSourceHalf::AddSource(IGraphBuilder& graph, const QString& path,
                                   FilterPtr& source) const {
    // The network source's own streams: what the graph demultiplexes.
    return addLoaded(graph, CLSID_NetworkSource, path, source);
}

HRESULT CFileSourceHalf::AddReader(IGraphBuilder& graph, const QString& path,
                                   FilterPtr& reader) const {
    return addLoaded(graph, CLSID_AsyncReader, path, reader);
}

HRESULT CFileSourceHalf::AddSource(IGraphBuilder& graph, const QString& path,
                                   FilterPtr& source) const {
    // The path serves both as the file to open and as the filter's name in the graph.
    return graph.AddSourceFilter(path.toStdString(), path.toStdString(), source);
}

} // namespace zevlo
