#include "Reporter.h"

#include "platform/StringTable.h"

#include <QTextStream>

#include <mutex>

namespace zevlo {

namespace {

// Until a window or the console installs its own: the error output.
class ErrorStreamReporter final : public IReporter {
public:
    void ShowError(const QString& text) override { QTextStream(stderr) << text << '\n'; }
    void ShowTransferError(const QString& text) override {
        QTextStream(stderr) << ReplaceAppName(text) << '\n';
    }
};

std::mutex g_mutex;
std::shared_ptr<IReporter> g_reporter;

} // namespace

IReporter& Reporter() {
    std::lock_guard lock(g_mutex);
    if (!g_reporter)
        g_reporter = std::make_shared<ErrorStreamReporter>();
    return *g_reporter;
}

std::shared_ptr<IReporter> SetReporter(std::shared_ptr<IReporter> reporter) {
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_reporter);
    g_reporter = std::move(reporter);
    return previous;
}

} // namespace zevlo
