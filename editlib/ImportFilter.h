#pragma once
// The import filter for sound on FFmpeg: every file FFmpeg reads with a
// sound stream (WAV, MP3, AAC/M4A, FLAC, Ogg Vorbis, Opus, WMA, the sound of
// movies). It decodes the first sound stream on a worker thread into an
// audio sink as interleaved 16-bit samples at the file's own rate and
// channel count.

#include "editlib/EditingLibrary.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zevlo::edit {

class CFFmpegImportFilter final : public IImportFilter,
                                  public IAudioFormatInfo,
                                  public IDecodeTask {
public:
    CFFmpegImportFilter() = default;
    ~CFFmpegImportFilter() override;

    HRESULT Probe(const std::string& path) override;
    HRESULT GetScore(std::int16_t& score) const override;
    HRESULT Open(const std::string& path, const std::shared_ptr<IAudioSink>& sink) override;
    HRESULT GetInformation(std::u16string& entry, std::u16string& patterns) const override;

    HRESULT GetFormat(std::int32_t& sampleRate, std::int16_t& channels) const override;
    HRESULT GetSampleBits(std::int16_t& bits) const override;

    HRESULT Start() override;
    HRESULT Cancel() override;
    HRESULT GetState(std::int32_t& state) const override;
    HRESULT GetProgress(double& fraction) const override;
    HRESULT GetName(std::u16string& name) const override;

private:
    void run();

    std::string path_;
    std::shared_ptr<IAudioSink> sink_;
    std::int16_t score_ = 0;
    std::int32_t rate_ = 0;
    std::int16_t channels_ = 0;
    std::int16_t bits_ = 0;
    std::int64_t duration_ = 0; // 100-ns units, 0 when unknown
    std::thread worker_;
    std::atomic<bool> abort_{false};
    std::atomic<std::int32_t> state_{0};
    std::atomic<double> progress_{0};
};

// Opens a movie and checks it has pictures; gives its length.
HRESULT ProbeVideoFile(const std::string& path, REFERENCE_TIME& duration);

} // namespace zevlo::edit
