#include "ComputerTgtPage.h"

#include "ComputerTarget.h"
#include "FormatDlg.h"
#include "flickport/controls/FlatButton.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/FolderCombo.h"
#include "platform/SpecialFolders.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>

namespace zevlo {

CComputerTgtPage::CComputerTgtPage(CComputerTgtDev& device)
    : CComputerTgtPage(&device, device.doc) {}

CComputerTgtPage::CComputerTgtPage(CComputerTgtDev* device, CCorvantaDoc* doc, QWidget* parent)
    : CFolderPage(doc, parent), device_(device) {
    setObjectName(QStringLiteral("109"));
    // The template's geometry; the anchors keep it as the page grows.
    resize(340, 400);
    auto label = [this](const QString& text, int id, QRect r) {
        auto* l = new CExStatic(text, this);
        l->setObjectName(QString::number(id));
        l->setGeometry(r);
        labels_.push_back(l);
        return l;
    };
    auto* folderLabel = label(QStringLiteral("Zielverzeichnis:"), 1007, {0, 4, 96, 22});
    auto* combo = new CFolderCombo(this);
    combo->setObjectName(QStringLiteral("1014"));
    combo->setGeometry(98, 0, 200, 28);
    browse_ = new CFlatButton(this);
    browse_->setObjectName(QStringLiteral("1017"));
    browse_->setGeometry(302, 0, 36, 28);
    browse_->SetPicture(374);
    browse_->setToolTip(QStringLiteral("Ordner wählen…"));
    UseSystemColours(browse_);
    auto* formatLabel = label(QStringLiteral("Zielformat:"), 1021, {0, 38, 96, 22});
    formats_ = new QComboBox(this);
    formats_->setObjectName(QStringLiteral("1015"));
    formats_->setGeometry(98, 34, 240, 28);
    auto* profileLabel = label(QStringLiteral("Profil:"), 1022, {0, 72, 96, 22});
    profiles_ = new QComboBox(this);
    profiles_->setObjectName(QStringLiteral("1018"));
    profiles_->setGeometry(98, 68, 240, 28);
    settings_ = new QPushButton(QStringLiteral("Einstellungen..."), this);
    settings_->setObjectName(QStringLiteral("1016"));
    settings_->setGeometry(218, 102, 120, 28);
    auto* contentLabel = label(QStringLiteral("Inhalt des Zielordners"), 1020, {0, 138, 338, 22});
    contentLabel_ = contentLabel;
    auto* list = new CMediaListCtrl(this, false);
    list->setObjectName(QStringLiteral("1044"));
    list->setGeometry(0, 162, 340, 238);
    // Converted sound files (WAV, MP3, M4A) belong to the folder's content too.
    list->showAudio = true;

    AddAnchor(folderLabel, 3);
    AddAnchor(formatLabel, 3);
    AddAnchor(profileLabel, 3);
    AddAnchor(combo, 7);
    AddAnchor(formats_, 7);
    AddAnchor(profiles_, 7);
    AddAnchor(contentLabel, 7);
    AddAnchor(browse_, 6);
    AddAnchor(settings_, 6);
    AddAnchor(list, 15);
    BindFolderControls(combo, list);

    connect(formats_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnFormatChanged(i); });
    connect(profiles_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnProfileChanged(i); });
    connect(settings_, &QPushButton::clicked, this, [this] { OnSettings(); });
    connect(browse_, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
}

void CComputerTgtPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    for (CExStatic* l : labels_)
        l->SetEraseHandler(handler);
    browse_->SetEraseHandler(handler);
}

void CComputerTgtPage::OnFirstShow() {
    // The device starts with the user's last choices (the videos folder,
    // the first format and its first profile the first time).
    {
        const QSignalBlocker block(formats_);
        formats_->clear();
        formats_->addItems(device_->formatDescriptions());
        int current = device_->handlers().empty() ? -1 : 0;
        for (std::size_t i = 0; i < device_->handlers().size(); ++i)
            if (device_->handlers()[i].get() == device_->currentHandler())
                current = static_cast<int>(i);
        formats_->setCurrentIndex(current);
    }
    const QString folder = device_->outputFolder();
    ShowFolder(folder.isEmpty() ? SpecialFolderPath(SpecialFolder::Videos) : folder);
    fillProfiles();
}

void CComputerTgtPage::fillProfiles() {
    const QSignalBlocker block(profiles_);
    profiles_->clear();
    if (CTargetHandler* h = device_->currentHandler()) {
        profiles_->addItems(h->profileNames());
        // The profile the handler will use (its own, kept while other
        // formats were chosen, and restored from the last run).
        profiles_->setCurrentIndex(h->profileCount() > 0 ? h->currentProfile() : -1);
    }
    settings_->setEnabled(device_->currentHandler() != nullptr);
}

void CComputerTgtPage::OnFormatChanged(int index) {
    if (index < 0)
        return;
    device_->setCurrentHandler(index);
    fillProfiles();
    device_->SaveChoices();
}

void CComputerTgtPage::OnProfileChanged(int index) {
    if (CTargetHandler* h = device_->currentHandler(); h && index >= 0) {
        h->SelectProfile(index);
        device_->SaveChoices();
    }
}

void CComputerTgtPage::OnSettings() {
    if (CTargetHandler* h = device_->currentHandler()) {
        CFormatDlg dlg(h, this);
        dlg.exec();
        // The dialog may have changed the profile, kept even when cancelled:
        // the list shows the one that will be used.
        const QSignalBlocker block(profiles_);
        profiles_->setCurrentIndex(h->profileCount() > 0 ? h->currentProfile() : -1);
        // Kept for the next start too, profile and fine-tuned settings.
        device_->SaveChoices();
    }
}

void CComputerTgtPage::OnBrowse() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Zielverzeichnis wählen"), device_->outputFolder());
    if (folder.isEmpty())
        return;
    list_->ShowFolder(folder);
    OnListNotify(CMediaListCtrl::NM_FOLDER_CHANGED);
}

void CComputerTgtPage::OnFolderShown(const QString& folder) {
    // Files can only go into a real folder ("Computer" lists the volumes):
    // while it shows, there is no output folder and the page says why.
    const QString chosen = QFileInfo(folder).isDir() ? folder : QString();
    const bool changed = chosen != device_->outputFolder();
    device_->setOutputFolder(chosen);
    // Stored when the user goes to another folder; showing the one the
    // device started with stores nothing (a stored folder that is missing
    // for now stays stored).
    if (changed)
        device_->SaveChoices();
    const QString blocked = device_->TransferBlockedReason();
    contentLabel_->setText(blocked.isEmpty() ? QStringLiteral("Inhalt des Zielordners") : blocked);
}

} // namespace zevlo
