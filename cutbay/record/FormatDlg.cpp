/*
 * Backs the record format dialog with a model and a view. The model reads the last sample rate,
 * resolution and channel count from the user's settings, checks the dialog's entries and writes
 * them back. The dialog shows the model and hands its fields to Accept when OK is pressed, staying
 * open while Accept refuses. The target file is proposed anew each time and never stored.
 */
#include "cutbay/record/FormatDlg.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/CutbayRecordStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zevlo::cutbay {

namespace {

RegKey profile() {
    // All three values live under this one key for the current user.
    return RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Cutbay\\RecordFormatDlg"));
}

} // namespace

CFormatModel::CFormatModel() {
    const RegKey key = profile();
    sampleRate = static_cast<int>(key.readDword(QStringLiteral("SampleRate"), 44100));
    bitsPerSample = static_cast<int>(key.readDword(QStringLiteral("Resolution"), 16));
    channels = static_cast<int>(key.readDword(QStringLiteral("Channels"), 2));
    // Values from elsewhere that the dialog could not show fall back.
    if (sampleRate < 1 || sampleRate > 512000)
        sampleRate = 44100;
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24)
        bitsPerSample = 16;
    if (channels != 1 && channels != 2)
        channels = 2;
    target = ProposeTarget();
}

QString CFormatModel::ProposeTarget() {
    const QString folder = SpecialFolderPath(SpecialFolder::Music);
    // The loop has no upper bound: it returns the first numbered name from 1 on that no existing
    // file takes.
    for (int n = 1;; ++n) {
        // The template joins folder and name with a backslash.
        QString path = FormatStr(resources::IDS_CB_RECORD_TARGET, folder, n);
        // Backslashes become forward slashes before the existence check, so the path is in Qt's
        // form.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!QFileInfo::exists(path))
            return path;
    }
}

bool CFormatModel::Accept(const QString& targetText, const QString& rateText, int resolutionIndex,
                          bool stereo, QString& message) {
    bool ok = false;
    // Surrounding spaces are allowed, so "48000 " passes while "48k" fails with ok false.
    const int rate = rateText.trimmed().toInt(&ok);
    if (!ok || rate < 1 || rate > 512000) {
        message = LoadStr(resources::IDS_CB_RECORD_BAD_RATE);
        return false;
    }
    const QString path = targetText.trimmed();
    // An empty entry or an existing folder is refused, and the folder the file would go into must
    // exist and be writable.
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        message = LoadStr(resources::IDS_CB_RECORD_NO_TARGET);
        return false;
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        message = FormatStr(resources::IDS_CB_RECORD_FOLDER_UNWRITABLE, folder.filePath());
        return false;
    }
    // An index outside 0..2 falls back to 1, which gives 16 bits; index 2 gives 8·3 = 24.
    if (resolutionIndex < 0 || resolutionIndex > 2)
        resolutionIndex = 1;
    // The model changes only after every check passed, and only the three format values go to the
    // settings.
    target = path;
    sampleRate = rate;
    bitsPerSample = 8 * (resolutionIndex + 1);
    channels = stereo ? 2 : 1;
    RegKey key = profile();
    key.writeDword(QStringLiteral("SampleRate"), static_cast<std::uint32_t>(sampleRate));
    key.writeDword(QStringLiteral("Resolution"), static_cast<std::uint32_t>(bitsPerSample));
    key.writeDword(QStringLiteral("Channels"), static_cast<std::uint32_t>(channels));
    return true;
}

CFormatDlg::CFormatDlg(CFormatModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Aufnahmeformat"));
    auto* form = new QFormLayout;
    target_ = new QLineEdit(model.target);
    target_->setObjectName(QStringLiteral("1080"));
    auto* browse = new QPushButton(QStringLiteral("Durchsuchen..."));
    browse->setObjectName(QStringLiteral("1081"));
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(target_);
    targetRow->addWidget(browse);
    form->addRow(QStringLiteral("Zieldatei:"), targetRow);
    rate_ = new QLineEdit(QString::number(model.sampleRate));
    rate_->setObjectName(QStringLiteral("1076"));
    form->addRow(QStringLiteral("Abtastrate:"), rate_);
    resolution_ = new QComboBox;
    resolution_->setObjectName(QStringLiteral("1077"));
    resolution_->addItems(
        {QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit")});
    resolution_->setCurrentIndex(model.ResolutionIndex());
    form->addRow(QStringLiteral("Auflösung:"), resolution_);
    mono_ = new QRadioButton(QStringLiteral("Monoaufnahme"));
    mono_->setObjectName(QStringLiteral("1078"));
    stereo_ = new QRadioButton(QStringLiteral("Stereoaufnahme"));
    stereo_->setObjectName(QStringLiteral("1079"));
    (model.channels == 1 ? mono_ : stereo_)->setChecked(true);
    form->addRow(mono_);
    form->addRow(stereo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFormatDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFormatDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CFormatDlg::Browse);
}

bool CFormatDlg::DoModal() {
    return exec() == QDialog::Accepted;
}

void CFormatDlg::Browse() {
    // "Name (*.wav)|*.wav|" as the dialog's filter.
    const QStringList parts = LoadStr(resources::IDS_CB_RECORD_FILTER).split(QLatin1Char('|'));
    const QString filter = parts.value(0);
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), target_->text(), filter, nullptr);
    // A cancelled file dialog keeps the old text, and a chosen name without ".wav" gets it
    // appended.
    if (!path.isEmpty())
        target_->setText(path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)
                             ? path
                             : path + QStringLiteral(".wav"));
}

void CFormatDlg::accept() {
    QString message;
    // When the model refuses, its message is shown and the dialog stays open with the entries as
    // typed.
    if (!model_.Accept(target_->text(), rate_->text(), resolution_->currentIndex(),
                       stereo_->isChecked(), message)) {
        ShowMessage(this, message, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace zevlo::cutbay
