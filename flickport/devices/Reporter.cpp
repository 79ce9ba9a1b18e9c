/*
 * Keeps one process-wide reporter behind a mutex, creating a standard-error reporter on first use.
 * Also turns errno-based results into text for the user.
 */
#include "Reporter.h"

#include "platform/StringTable.h"

#include <cerrno>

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

QString FileErrorText(HRESULT hr) {
    // The errno comes from the low 16 bits of the result; a code not listed below gets the general
    // text with its number.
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

// The reference stays valid only while the installed reporter is owned; replacing it through
// SetReporter and dropping the returned pointer ends it.
IReporter& Reporter() {
    std::lock_guard lock(g_mutex);
    if (!g_reporter)
        g_reporter = std::make_shared<ErrorStreamReporter>();
    return *g_reporter;
}

// Returns the previous reporter so it can be restored. Installing null makes the next Reporter()
// call create the standard-error one again.
std::shared_ptr<IReporter> SetReporter(std::shared_ptr<IReporter> reporter) {
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_reporter);
    g_reporter = std::move(reporter);
    return previous;
}

} // namespace zevlo
