#pragma once
// How the conversion code tells the user about failures. The windows
// (message boxes, the error window) install their reporter; the console mode
// prints; tests record.

#include "platform/HResult.h"

#include <QString>

#include <memory>

namespace zevlo {

class IReporter {
public:
    virtual ~IReporter() = default;
    // A message box with the error icon (string 300 for an unsupported file).
    virtual void ShowError(const QString& text) = 0;
    // The program's modeless error window (string 219 for a failed transfer).
    virtual void ShowTransferError(const QString& text) = 0;
};

// The cause of a failed file operation (a result made from an errno) in
// words for the user.
QString FileErrorText(HRESULT hr);

// The reporter in use: the error output unless another was installed.
IReporter& Reporter();
std::shared_ptr<IReporter> SetReporter(std::shared_ptr<IReporter> reporter);

} // namespace zevlo
