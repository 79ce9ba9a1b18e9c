#pragma once
// A transcode task: the conversion of one title from one source device to
// one target device in one media graph.

#include "mediagraph/Interfaces.h"

#include <QString>

#include <memory>

namespace zevlo {

class CSourceDevice;
class CTargetDevice;
class CEncoderHalf;

class ITask {
public:
    virtual ~ITask() = default;
    virtual bool Start() = 0;
    virtual void Cancel() = 0;
    virtual bool IsRunning() = 0;
    virtual float GetProgress() = 0;
    virtual QString GetDescription() = 0;
    // True once the task ended in a failure (its start, or a streaming error).
    virtual bool HasFailed() const = 0;
};

class CTranscodeTask final : public ITask {
public:
    CTranscodeTask(CSourceDevice* source, CTargetDevice* target, QString titleName,
                   QString sourcePath, bool audioOnly,
                   std::shared_ptr<IGraphBuilder> graph = nullptr);
    ~CTranscodeTask() override;

    bool Start() override;
    void Cancel() override;
    bool IsRunning() override;
    float GetProgress() override;
    QString GetDescription() override;
    bool HasFailed() const override { return failed_; }

    std::shared_ptr<IGraphBuilder> GetGraph() const { return graph_; }
    const QString& GetTitleName() const { return titleName_; }
    const QString& GetSourcePath() const { return sourcePath_; }
    const QString& GetOutputFile() const { return outputFile_; }
    void SetOutputFile(const QString& path) { outputFile_ = path; }
    bool IsAudioOnly() const { return audioOnly_; }
    // The source half found sound only in a file named like a movie.
    void SetAudioOnly(bool audioOnly) { audioOnly_ = audioOnly; }
    void SetEncoderInputs(PinPtr video, PinPtr audio);
    // The encoding half the target added, kept until it completes the graph.
    void SetEncoderHalf(std::unique_ptr<CEncoderHalf> half);
    std::unique_ptr<CEncoderHalf> TakeEncoderHalf();
    PinPtr GetVideoInput() const { return videoInput_; }
    PinPtr GetAudioInputPin() const { return audioInput_; }
    // S_OK and the pin, or E_FAIL when none is set.
    HRESULT GetAudioInput(PinPtr& pin) const;
    void SetSeeking(std::shared_ptr<IMediaSeeking> seeking);
    std::shared_ptr<IMediaSeeking> GetSeeking() const { return seeking_; }
    void SetTimeGrabber(std::shared_ptr<ITimeGrabber> grabber) {
        timeGrabber_ = std::move(grabber);
    }
    void SetDuration(REFERENCE_TIME duration) { duration_ = duration; }
    CSourceDevice* GetSource() const { return source_; }
    CTargetDevice* GetTarget() const { return target_; }

private:
    void fail();
    void setAwake(bool on);

    std::shared_ptr<IGraphBuilder> graph_;
    std::unique_ptr<CEncoderHalf> encoderHalf_;
    PinPtr videoInput_;
    PinPtr audioInput_;
    std::shared_ptr<IMediaSeeking> seeking_;
    std::shared_ptr<ITimeGrabber> timeGrabber_;
    QString titleName_;
    QString outputFile_;
    QString sourcePath_;
    REFERENCE_TIME duration_ = -1;
    bool audioOnly_;
    CSourceDevice* source_;
    CTargetDevice* target_;
    bool failed_ = false;
    bool awake_ = false;
};

} // namespace zevlo
