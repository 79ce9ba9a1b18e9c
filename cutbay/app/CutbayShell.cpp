/*
 * Gathers Cutbay's program-wide actions: opening the manual and the web page, the version and the
 * About dialog, and registration at start. Every address goes through Open, which uses a
 * replaceable opener when one is set and the desktop's handler otherwise, and reports a failure in
 * a message box. RegisterCutbay makes Cutbay's string table current before it registers the
 * filters.
 */
#include "cutbay/app/CutbayShell.h"
#include "editlib/ImportFilter.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/SettingsStore.h"

#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StringTable.h"
#include "resources/CutbayShellStrings.h"
#include "resources/Strings.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace zevlo::cutbay {

using namespace zevlo::resources;

namespace {
UrlOpener& Opener() {
    // Built on first use; while the opener is empty, the desktop handler is used.
    static UrlOpener opener;
    return opener;
}

bool Open(QWidget* parent, const QUrl& url, const QString& shown) {
    const UrlOpener& opener = Opener();
    const bool ok = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!ok)
        ShowMessage(parent, FormatStr(IDS_CB_OPEN_URL_FAILED, shown), MsgButtons::Ok,
                    MsgIcon::Error);
    return ok;
}
} // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    // The previous opener is returned so that a caller can put it back.
    UrlOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

QString ManualPath() {
    return QFileInfo(ProgramFolder() + QStringLiteral("/../share/zevlo/cutbay-hilfe.html"))
        .absoluteFilePath();
}

bool OpenManual(QWidget* parent) {
    const QFileInfo manual(ManualPath());
    // The file's existence is checked first because canonicalFilePath is empty for a missing file;
    // the message names the absolute path it was looked for at.
    if (!manual.isFile()) {
        ShowMessage(parent, FormatStr(IDS_CB_MANUAL_MISSING, manual.absoluteFilePath()),
                    MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    // The canonical path, with links and ".." resolved, is both the one opened and the one shown
    // on failure.
    return Open(parent, QUrl::fromLocalFile(manual.canonicalFilePath()),
                manual.canonicalFilePath());
}

bool OpenWebPage(QWidget* parent) {
    const QString address = LoadStr(IDS_CB_WEB_PAGE);
    return Open(parent, QUrl(address), address);
}

std::array<int, 4> ProgramVersion() {
    // Four parts from build-time macros, shown in the About box.
    return {ZEVLO_VERSION_MAJOR, ZEVLO_VERSION_MINOR, ZEVLO_VERSION_PATCH, ZEVLO_VERSION_TWEAK};
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(LoadStr(IDS_CB_ABOUT_TITLE));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("cutbay")).pixmap(48, 48));
    auto* name = new QLabel(QStringLiteral("<b>Cutbay</b>"), this);
    const auto v = ProgramVersion();
    auto* version = new QLabel(FormatStr(IDS_CB_VERSION, v[0], v[1], v[2], v[3]), this);
    version->setObjectName(QStringLiteral("1087"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The product's web page, opened in the browser.
    const QString address = LoadStr(IDS_CB_WEB_PAGE);
    auto* link =
        new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), this);
    link->setObjectName(QStringLiteral("WebPage"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label does not follow clicks itself; they go to OpenWebPage, so the replaceable opener
    // and the failure message apply here too.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [this] { OpenWebPage(this); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(link);
    auto* top = new QHBoxLayout;
    // The icon sits top left beside the text column, which takes the extra width, with the OK
    // button below both.
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void RegisterCutbay() {
    // Cutbay's strings become current before any of the registrations run.
    StringTable::setCurrent(&resources::CutbayStrings());
    RegisterInstalledFilters();
    edit::RegisterEditingLibrary();
    // A first start lists the sound import filter where the machine's
    // settings can be written; an installation lists it itself.
    if (!SettingsStore::hive(Hive::LocalMachine)
             ->keyExists(QString::fromLatin1(edit::kImportFiltersKey)))
        edit::RegisterImportFilters();
}

} // namespace zevlo::cutbay
