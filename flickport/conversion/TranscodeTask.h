#pragma once
// A transcode task: the conversion of one title from one source device to
// one target device in one media graph.

#include "mediagraph/Interfaces.h"

#include <QString>

#include <functional>
#include <memory>

namespace zevlo {

class CSourceDevice;
class CTargetDevice;
class CEncoderHalf;
class PartFile;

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
    // Why it failed, in words for the user; empty when no cause is known.
    virtual QString GetFailureReason() const = 0;
    // Set when the task kept a result that is not the whole title (the
    // source ended before its declared length); the text says how much is
    // missing. The task counts as incomplete, not as a success.
    virtual QString GetWarning() const = 0;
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
    QString GetFailureReason() const override { return failureReason_; }
    QString GetWarning() const override { return warning_; }
    // A device tells why the step it is about to fail failed; the report
    // of the failure shows it.
    void SetFailureReason(const QString& reason) { failureReason_ = reason; }

    std::shared_ptr<IGraphBuilder> GetGraph() const { return graph_; }
    const QString& GetTitleName() const { return titleName_; }
    const QString& GetSourcePath() const { return sourcePath_; }
    // The final name: the one expected while the task runs, the one taken
    // once it is complete.
    const QString& GetOutputFile() const { return outputFile_; }
    void SetOutputFile(const QString& path) { outputFile_ = path; }
    // The writers write a temporary file; once the result is checked it is
    // moved to the first free name nameFor(1), nameFor(2), ... (see
    // CTargetDevice::PrepareOutputFile). Cancelling or failing removes it.
    void SetPartFile(std::unique_ptr<PartFile> part, std::function<QString(int)> nameFor);
    // The file being written: the temporary one, else the output file.
    QString GetWorkingFile() const;
    // Which encoder inputs become streams of the output file (both unless
    // the target says otherwise: a sound format drops the pictures).
    void SetStoredInputs(bool video, bool audio) {
        storesVideo_ = video;
        storesAudio_ = audio;
    }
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
    // Stops, removes what was written and reports string 219 with the reason.
    void releaseGraph();
    QString graphReason(int fallbackId, HRESULT hr) const;
    void fail(const QString& reason = {});
    // The checks between building the graph and running it; a reason when
    // the task cannot give a proper result.
    QString checkBuiltGraph();
    // After completion: the file holds what was promised, then takes its name.
    void finishOutput();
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
    std::unique_ptr<PartFile> partFile_;
    std::function<QString(int)> nameFor_;
    bool storesVideo_ = true, storesAudio_ = true;
    bool expectVideo_ = false, expectAudio_ = false;
    double cutShort_ = 0; // seconds the source found missing at its end
    QString failureReason_;
    QString warning_;
};

} // namespace zevlo
