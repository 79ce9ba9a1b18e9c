#include "Reporter.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <cerrno>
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

QString FileErrorText(HRESULT hr) {
    const int err = static_cast<int>(static_cast<std::uint32_t>(hr) & 0xFFFFu);
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return LoadStr(11213);
    case EACCES:
    case EPERM:
        return LoadStr(11214);
    case EROFS:
        return LoadStr(11215);
    case ENOSPC:
    case EDQUOT:
        return LoadStr(11216);
    case ENAMETOOLONG:
        return LoadStr(11217);
    default:
        return FormatStr(11218, err);
    }
}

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
