#pragma once
// What Cutbay's window hands to the desktop (the German manual, the product
// web page) and its about box. Addresses go to the desktop's browser; tests
// replace the opener so that no browser is ever started from them.

#include <QDialog>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>

class QWidget;

namespace zevlo::cutbay {

// Opens an address with the desktop's default application; true when the
// desktop took it.
using UrlOpener = std::function<bool(const QUrl&)>;
// Installs another opener (nullptr: the desktop's again); answers the
// previous one.
UrlOpener SetUrlOpener(UrlOpener opener);

// What every start of Cutbay needs before its first object: the string
// table, the installed filters, the editing library and, where the
// machine's settings lack it, the list of sound import filters.
void RegisterCutbay();

// The shipped manual: share/zevlo/cutbay-hilfe.html beside the program's
// folder (installed and in the build tree alike).
QString ManualPath();
// Opens the manual (F1); a missing manual or a desktop that refuses is
// told to the user.
bool OpenManual(QWidget* parent);
// Opens the product's web page (string 180).
bool OpenWebPage(QWidget* parent);

// The program's version in four parts, most significant first.
std::array<int, 4> ProgramVersion();

// The about box: the version, the maker's notice and the web page.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace zevlo::cutbay
