#include "ComputerTarget.h"

#include "TranscodeTask.h"
#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"

namespace zevlo {

CComputerTgtDev::CComputerTgtDev() {
    name = LoadStr(197);
    id = DEVICEID_Computer;
    bitmapId = 312;
    direction = 1;
    handlers_.push_back(std::make_unique<CMPEG4TargetHandler>());
    handlers_.push_back(std::make_unique<CWMVTargetHandler>());
    handlers_.push_back(std::make_unique<CWaveTargetHandler>());
    handlers_.push_back(std::make_unique<CM4ATargetHandler>());
    handlers_.push_back(std::make_unique<CLAMETargetHandler>());
    current_ = handlers_.front().get();
    outputFolder_ = SpecialFolderPath(SpecialFolder::Videos);
}

CComputerTgtDev::~CComputerTgtDev() = default;

void CComputerTgtDev::setCurrentHandler(int index) {
    if (index >= 0 && index < static_cast<int>(handlers_.size()))
        current_ = handlers_[static_cast<std::size_t>(index)].get();
}

CTargetHandler* CComputerTgtDev::handlerForExtension(const QString& ext) const {
    for (const auto& h : handlers_)
        if (h->GetExtension().compare(ext, Qt::CaseInsensitive) == 0)
            return h.get();
    return nullptr;
}

QStringList CComputerTgtDev::formatDescriptions() const {
    QStringList list;
    for (const auto& h : handlers_)
        list << h->GetDescription();
    return list;
}

QString CComputerTgtDev::TransferBlockedReason() const {
    return outputFolder_.isEmpty() ? LoadStr(13002) : QString();
}

HRESULT CComputerTgtDev::BuildTarget(CSourceDevice*, CTranscodeTask* task) {
    if (!current_ || !task || outputFolder_.isEmpty())
        return E_FAIL;
    auto graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    // The writers fill a temporary file; the task gives it its name when done.
    QString path;
    HRESULT hr = PrepareOutputFile(outputFolder_, task, current_->GetExtension(), path);
    if (FAILED(hr))
        return hr;
    task->SetStoredInputs(current_->GetVideoEncoderCount() > 0,
                          current_->GetAudioEncoderCount() > 0);
    PinPtr video, audio;
    std::unique_ptr<CEncoderHalf> half;
    hr = current_->AddEncoders({path, graph, &video, &audio}, half);
    if (FAILED(hr))
        return hr;
    task->SetEncoderInputs(video, audio);
    task->SetEncoderHalf(std::move(half));
    return S_OK;
}

HRESULT CComputerTgtDev::FinishGraph(CSourceDevice*, CTranscodeTask* task) {
    // The half this task's graph was begun with, whatever the current
    // handler and its settings are now.
    auto half = task ? task->TakeEncoderHalf() : nullptr;
    if (!half)
        return E_FAIL;
    const HRESULT hr = half->CompleteGraph();
    if (FAILED(hr))
        return hr;
    return InsertTimeGrabber(task);
}

} // namespace zevlo
