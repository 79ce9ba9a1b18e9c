#pragma once
// Readers and demultiplexers.

#include "mediagraph/AsyncReader.h"
#include "mediagraph/BaseFilter.h"
#include "mediagraph/filters/FileName.h"

#include <atomic>
#include <thread>

namespace zevlo {

// The file reader and the network source: their output pin offers the
// bytes of the file (or of the http:// or https:// address) through the pull
// interface; the demultiplexer behind them reads through it.
class CFileReader final : public CBaseFilter, public IFileSourceFilter {
public:
    CFileReader(const Guid& clsid, bool network);
    HRESULT Load(const std::string& path, const MediaType* mt) override;
    HRESULT GetCurFile(std::string& path) const override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;

private:
    bool network_;
    CAsyncReaderPin* output_;
    CFileName fileName_;
};

// Demultiplexer on FFmpeg, reading through the pull interface of the reader
// connected upstream. With ownSource it is the graph's own source filter: it
// reads the path itself and has no input pin.
class CFFmpegDemux : public CBaseFilter, public IFileSourceFilter {
public:
    CFFmpegDemux(const Guid& clsid, bool ownSource);
    ~CFFmpegDemux() override;

    HRESULT Load(const std::string& path, const MediaType* mt) override;
    HRESULT GetCurFile(std::string& path) const override;

    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onConnected(CPin* pin) override;
    void onDisconnected(CPin* pin) override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    std::shared_ptr<IMediaSeeking> seekingFor(const CPin* pin) const override;

    class Seeking;

protected:
    HRESULT onStart() override;
    HRESULT onRun() override;
    void onStop() override;

    // How a disc title is read (the DVD demultiplexer turns these on before
    // it is connected). subpictures: DVD subpicture streams get output pins
    // of their own. exactRange: times count from the start position,
    // nothing before it or after the stop position goes out (a picture
    // decoder is told where its stream stops by a sample without data).
    // subpictureClock: while subpictures are delivered, samples without data
    // tell their decoder how far the title has been read, so it knows when
    // no subpicture can come for a picture any more.
    struct DiscOptions {
        bool subpictures = false;
        bool exactRange = false;
        bool subpictureClock = false;
    };
    DiscOptions disc_;

private:
    HRESULT open(const std::shared_ptr<IAsyncReader>& reader, const std::string& path);
    // Opens the input again (a container that cannot seek back to its start).
    HRESULT rewind();
    HRESULT openInput(const std::shared_ptr<IAsyncReader>& reader, const std::string& path,
                      std::unique_ptr<CReaderIO>& io, ff::InputPtr& input);
    void close();
    void readLoop();
    // Starts the reading thread with a queue per connected output.
    void startStreaming();
    // Ends the reading thread; what is queued is dropped.
    void stopStreaming();
    // A seek while paused or running: flush downstream, stop reading, seek
    // to the key frame before `position`, then a new segment and on.
    HRESULT seekActive(REFERENCE_TIME* position, REFERENCE_TIME* stop);
    HRESULT seekInputLocked(REFERENCE_TIME position, bool early);
    // Where reading begins for the start position.
    REFERENCE_TIME readFromLocked() const;
    // FFmpeg asks this while it waits: true ends the wait.
    static int checkInterrupt(void* opaque);

    struct Output {
        int streamIndex;
        CPin* pin;
        MediaType type;
        std::shared_ptr<Seeking> seeking;
        std::unique_ptr<COutputQueue> queue;
    };

    bool ownSource_;
    CFileName fileName_;
    mutable std::mutex mutex_;
    std::shared_ptr<IAsyncReader> reader_;
    std::unique_ptr<CReaderIO> io_; // outlives input_, which reads through it
    ff::InputPtr input_;
    std::vector<Output> outputs_;
    std::size_t inputPins_ = 0;
    std::thread thread_;
    std::mutex seekMutex_; // one seek at a time
    std::atomic<bool> abort_{false};
    bool fresh_ = false; // opened and not yet started
    REFERENCE_TIME startPosition_ = 0;
    REFERENCE_TIME stopPosition_ = -1;
    REFERENCE_TIME duration_ = 0;
};

} // namespace zevlo
