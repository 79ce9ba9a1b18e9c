#include "Reporter.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <mutex>

namespace zevlo {

namespace {

class MessageBoxReporter final : public IReporter {
public:
    void ShowError(const QString& text) override {
        ShowMessage(nullptr, text, MsgButtons::Ok, MsgIcon::Error);
    }
    void ShowTransferError(const QString& text) override {
        ShowMessage(nullptr, ReplaceAppName(text), MsgButtons::Ok, MsgIcon::Error);
    }
};

std::mutex g_mutex;
std::shared_ptr<IReporter> g_reporter;

} // namespace

IReporter& Reporter() {
    std::lock_guard lock(g_mutex);
    if (!g_reporter)
        g_reporter = std::make_shared<MessageBoxReporter>();
    return *g_reporter;
}

std::shared_ptr<IReporter> SetReporter(std::shared_ptr<IReporter> reporter) {
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_reporter);
    g_reporter = std::move(reporter);
    return previous;
}

} // namespace zevlo
