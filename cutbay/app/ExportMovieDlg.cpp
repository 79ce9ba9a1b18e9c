/*
 * Keeps the export choices in CExportMovieModel, which asks the shared CPreviewPlayer for its
 * target handlers and their profiles, and shows them in CExportMovieDlg. The dialog updates the
 * model as the type and profile boxes change. It writes width, height and frame rate back only in
 * accept, which keeps the dialog open while the file name is empty. CSpinArrows steps a number
 * edit by one within fixed bounds: 64 to 2048 for the size and 5 to 30 for the rate. Path()
 * derives the target file from the edit and the chosen handler's extension.
 */
#include "cutbay/app/ExportMovieDlg.h"

#include "platform/StringTable.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevlo::cutbay {

CExportMovieModel::CExportMovieModel(std::shared_ptr<CPreviewPlayer> p) : player(std::move(p)) {}

// One entry per handler, in the player's handler order, so an entry's index is the handler number
// that the model stores.
QStringList CExportMovieModel::FileTypes() const {
    QStringList out;
    for (int i = 0; i < player->GetHandlerCount(); ++i) {
        QString name, ext;
        int count = 0;
        player->GetHandlerInfo(i, name, ext, count);
        // String 166 without its pattern part: "Name-Dateien (*.ext)".
        QString entry = FormatStr(166, name, ext, ext);
        // section keeps the text before the first '|'. Text without one stays whole, so "A|B"
        // gives "A".
        entry = entry.section(QLatin1Char('|'), 0, 0);
        out << entry;
    }
    return out;
}

// If the call fails because the handler is out of range, ext stays empty and so does the result.
QString CExportMovieModel::Extension() const {
    QString name, ext;
    int count = 0;
    player->GetHandlerInfo(handler, name, ext, count);
    return ext;
}

QStringList CExportMovieModel::Profiles() const {
    QString name, ext;
    int count = 0;
    QStringList out;
    // An out-of-range handler gives an empty list, which also leaves SetProfile nothing to accept.
    if (FAILED(player->GetHandlerInfo(handler, name, ext, count)))
        return out;
    for (int j = 0; j < count; ++j) {
        QString profileName;
        // A profile name that cannot be read is added as an empty string, so the list keeps count
        // entries.
        player->GetProfileName(handler, j, profileName);
        out << profileName;
    }
    return out;
}

void CExportMovieModel::SetHandler(int index) {
    // Indexes outside the player's handlers are ignored and leave handler and profile unchanged.
    // This includes the -1 a combo box reports while it is empty.
    if (index < 0 || index >= player->GetHandlerCount())
        return;
    handler = index;
    profile = 0;
}

void CExportMovieModel::SetProfile(int index) {
    // The bounds come from a fresh Profiles() call, so they follow the handler chosen at that
    // moment.
    if (index >= 0 && index < Profiles().size())
        profile = index;
}

int CExportMovieModel::ReadNumber(const QString& text) {
    bool ok = false;
    // Surrounding spaces are dropped first. " 25 " gives 25, while "25 fps" and "" both give 0.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

CSpinArrows::CSpinArrows(QLineEdit* buddy, int low, int high, QWidget* parent)
    : QWidget(parent), buddy_(buddy), low_(low), high_(high), up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (auto* b : {up_, down_}) {
        // Holding an arrow repeats Step. NoFocus keeps the keyboard focus in the buddy edit.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(up_);
    column->addWidget(down_);
    // Each click reads the edit anew, so text typed between clicks is the starting point.
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinArrows::Step(int direction) {
    // A number outside the range (typed) comes back to its nearer end.
    const int now = CExportMovieModel::ReadNumber(buddy_->text());
    // With low 64, "abc" reads as 0, 0+1 = 1, and that is clamped to 64. With high 2048, "3000"
    // stepped up gives 3001, which is clamped to 2048.
    const int next = std::clamp(now + direction, low_, high_);
    buddy_->setText(QString::number(next));
}

CExportMovieDlg::CExportMovieDlg(CExportMovieModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("CExportMovieDlg"));
    // When string 32849 is empty, the German title is used instead.
    setWindowTitle(LoadStr(32849).isEmpty() ? QStringLiteral("Film exportieren") : LoadStr(32849));
    auto* grid = new QGridLayout(this);
    file_ = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Durchsuchen..."), this);
    type_ = new QComboBox(this);
    profile_ = new QComboBox(this);
    // The edits start from the model's values, so a dialog opened again on the same model shows
    // the numbers last written by accept.
    width_ = new QLineEdit(QString::number(model_.width), this);
    height_ = new QLineEdit(QString::number(model_.height), this);
    rate_ = new QLineEdit(QString::number(model_.frameRate), this);
    widthSpin_ = new CSpinArrows(width_, 64, 2048, this);
    heightSpin_ = new CSpinArrows(height_, 64, 2048, this);
    rateSpin_ = new CSpinArrows(rate_, 5, 30, this);
    widthSpin_->setObjectName(QStringLiteral("1088"));
    heightSpin_->setObjectName(QStringLiteral("1090"));
    rateSpin_->setObjectName(QStringLiteral("1092"));
    width_->setObjectName(QStringLiteral("1087"));
    height_->setObjectName(QStringLiteral("1089"));
    rate_->setObjectName(QStringLiteral("1091"));
    profile_->setObjectName(QStringLiteral("1085"));
    type_->addItems(model_.FileTypes());
    // This is set before the currentIndexChanged connection below, so the starting index does not
    // go through SetHandler and reset the model's profile.
    type_->setCurrentIndex(model_.handler);

    grid->addWidget(new QLabel(QStringLiteral("Dateiname:"), this), 0, 0);
    grid->addWidget(file_, 0, 1, 1, 3);
    grid->addWidget(browse, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Dateityp:"), this), 1, 0);
    grid->addWidget(type_, 1, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Profil:"), this), 2, 0);
    grid->addWidget(profile_, 2, 1, 1, 4);
    // Each edit with its arrows at its right.
    const auto withArrows = [this](QLineEdit* edit, CSpinArrows* arrows) {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(edit);
        row->addWidget(arrows);
        return box;
    };
    grid->addWidget(new QLabel(QStringLiteral("Videogröße:"), this), 3, 0);
    grid->addWidget(withArrows(width_, widthSpin_), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("x"), this), 3, 2);
    grid->addWidget(withArrows(height_, heightSpin_), 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Bildfrequenz:"), this), 4, 0);
    grid->addWidget(withArrows(rate_, rateSpin_), 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bilder per Sekunde"), this), 4, 2, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 5, 0, 1, 5);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExportMovieDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // SetHandler has already set the profile to 0. FillProfiles then rebuilds the list for the new
    // type and shows that first profile.
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.SetHandler(index);
        FillProfiles();
    });
    connect(profile_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.SetProfile(index); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The type's text "Name (*.ext)" doubles as the file dialog's filter. A cancelled dialog
        // returns an empty path, which leaves the edit as it was.
        const QString path =
            QFileDialog::getSaveFileName(this, QString(), file_->text(), type_->currentText());
        if (!path.isEmpty())
            file_->setText(path);
    });
    // Fills the profiles of the starting handler and sets the model's profile to 0, whatever it
    // held before.
    FillProfiles();
}

void CExportMovieDlg::FillProfiles() {
    // Signals are blocked so that clear() and addItems do not push -1 or intermediate indexes into
    // the model. That is why model_.profile is set by hand afterwards.
    profile_->blockSignals(true);
    profile_->clear();
    profile_->addItems(model_.Profiles());
    profile_->setCurrentIndex(0);
    profile_->blockSignals(false);
    model_.profile = 0;
}

QString CExportMovieDlg::Path() const {
    QString path = file_->text().trimmed();
    if (path.isEmpty())
        return path;
    const QString ext = model_.Extension();
    // The comparison ignores case. "clip.MP4" with extension "mp4" stays, "clip.avi" becomes
    // "clip.avi.mp4", and "clip" becomes "clip.mp4".
    if (QFileInfo(path).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + ext;
    // A relative name resolves against the process's current directory.
    return QFileInfo(path).absoluteFilePath();
}

void CExportMovieDlg::accept() {
    // Values are stored as read, without the arrows' bounds: typed "3000" becomes 3000 and "abc"
    // becomes 0. They are stored even when the dialog then stays open.
    model_.width = CExportMovieModel::ReadNumber(width_->text());
    model_.height = CExportMovieModel::ReadNumber(height_->text());
    model_.frameRate = CExportMovieModel::ReadNumber(rate_->text());
    // An empty file name keeps the dialog open and accepted is not emitted.
    if (Path().isEmpty())
        return;
    QDialog::accept();
}

} // namespace zevlo::cutbay
