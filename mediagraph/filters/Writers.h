#pragma once
// The MP4 multiplexer, the file writer and the raw stream writer.

#include "mediagraph/AsyncReader.h"
#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/FileName.h"

#include <cstdio>

namespace zevlo {

// Pins "Input 0", "Input 1" and "Output". It writes the container through
// its output pin as bytes at file positions; the file writer behind it puts
// them into the file.
class CMP4Multiplexer final : public CBaseFilter, public CFilterSettings {
public:
    CMP4Multiplexer();
    ~CMP4Multiplexer() override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    bool knowsKey(const Guid& key) const override;
    HRESULT onStart() override;
    void onStop() override;

private:
    HRESULT writeHeader();
    static int writeBytes(void* opaque, uint8_t* buf, int size);
    static int64_t seekBytes(void* opaque, int64_t offset, int whence);

    struct Input {
        CPin* pin = nullptr;
        int stream = -1;
        AVRational timeBase{1, 1};
        bool ended = false;
    };
    std::mutex mutex_;
    ff::IOPtr io_; // outlives out_, which writes through it
    ff::OutputPtr out_;
    std::vector<Input> inputs_;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
    HRESULT ioError_ = S_OK;
};

// Pin "in": writes byte samples at their positions into the named file.
class CFileWriter final : public CBaseFilter, public CFileSinkName {
public:
    CFileWriter();
    ~CFileWriter() override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    HRESULT onStart() override;
    void onStop() override;

private:
    mutable std::mutex mutex_;
    int fd_ = -1;
};

// Pin "In": takes the type it is told (IAcceptedMediaType; a null subtype
// means any). With a file name it writes the raw data of every sample into
// the file; without one it discards it.
class CRawStreamWriter final : public CBaseFilter, public CFileSinkName, public IAcceptedMediaType {
public:
    CRawStreamWriter();
    ~CRawStreamWriter() override;
    HRESULT SetAcceptedType(Guid majortype, Guid subtype) override;
    // An empty name is taken: the data is then discarded.
    HRESULT SetFileName(const std::string& path, const MediaType* mt) override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    HRESULT onStart() override;
    void onStop() override;

private:
    mutable std::mutex mutex_;
    Guid major_, sub_;
    FILE* file_ = nullptr;
};

} // namespace zevlo
