/*
 * Shows the DVD source's drive choice and its titles. The combo lists the device's drives plus a
 * final "open folder or image" item, and the list shows one checkable row per title of the
 * selected entry. Non-spontaneous shows and drive arrival or removal refill the combo, read the
 * disc and refill the list, in that order. Double-click or the context menu opens the properties
 * dialog for the first highlighted title. GetSelectedTitles hands the checked rows to the device's
 * CreateTasks. The file chooser and dialog opener are static, replaceable function objects.
 */
#include "VideoDVDSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/devices/Reporter.h"
#include "flickport/devices/TitlePropertiesDlg.h"
#include "flickport/devices/VideoDVDSrcDev.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>

namespace zevlo {

CVideoDVDSrcPage::CVideoDVDSrcPage(CVideoDVDSrcDev& device, QWidget* parent)
    : CDevicePage(parent), device_(&device) {
    setObjectName(QStringLiteral("107"));
    resize(340, 400);
    driveLabel_ = new CExStatic(LoadStr(resources::IDS_DVD_DRIVE_LABEL), this);
    driveLabel_->setObjectName(QStringLiteral("1027"));
    driveLabel_->setGeometry(0, 4, 84, 22);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("1026"));
    combo_->setGeometry(86, 0, 254, 28);
    titlesLabel_ = new CExStatic(LoadStr(resources::IDS_DVD_TITLES_LABEL), this);
    titlesLabel_->setObjectName(QStringLiteral("1009"));
    titlesLabel_->setGeometry(0, 34, 340, 22);
    list_ = new CMediaListCtrl(this);
    list_->setObjectName(QStringLiteral("1006"));
    list_->setGeometry(0, 60, 340, 340);

    AddAnchor(driveLabel_, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(combo_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(titlesLabel_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    // Only the title list stretches in both directions; the labels and combo stay at the top.
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    menu_ = new QMenu(LoadStr(resources::IDS_DVD_TITLE_MENU), this);
    menu_->setObjectName(QStringLiteral("349"));
    QAction* properties = menu_->addAction(LoadStr(resources::IDS_DVD_SHOW_PROPERTIES));
    properties->setObjectName(QStringLiteral("32787"));
    menu_->setDefaultAction(properties);
    connect(properties, &QAction::triggered, this, [this] { OpenProperties(); });

    connect(combo_, &QComboBox::activated, this, [this](int index) { OnDriveChosen(index); });
    list_->onNotify = [this](int code) {
        if (code == CMediaListCtrl::NM_ITEM_DBLCLICK)
            OpenProperties();
        else if (code == CMediaListCtrl::NM_ITEM_CONTEXTMENU)
            menu_->popup(QCursor::pos());
    };
}

void CVideoDVDSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    driveLabel_->SetEraseHandler(handler);
    titlesLabel_->SetEraseHandler(handler);
}

void CVideoDVDSrcPage::showEvent(QShowEvent* e) {
    CDevicePage::showEvent(e);
    // Spontaneous shows come from the window system, for example restoring the window, and do not
    // read the disc again.
    if (!e->spontaneous())
        Refresh();
}

void CVideoDVDSrcPage::OnDeviceCommand(int command, std::intptr_t) {
    if (command == CMD_DEVICE_ARRIVED || command == CMD_DEVICE_REMOVED)
        Refresh();
}

void CVideoDVDSrcPage::ReadDiscWaiting() {
    // Reading title sets can be slow on a disc, so a wait cursor covers it; the result of ReadDisc
    // is not checked, and an unreadable entry simply lists no titles.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    device_->ReadDisc();
    QApplication::restoreOverrideCursor();
}

void CVideoDVDSrcPage::Refresh() {
    FillDriveCombo();
    ReadDiscWaiting();
    FillTitleList();
}

void CVideoDVDSrcPage::FillDriveCombo() {
    // Signals stay blocked while the combo is rebuilt, so filling it never counts as a drive
    // choice.
    const QSignalBlocker quiet(combo_);
    const int remembered = combo_->currentIndex();
    combo_->clear();
    device_->EnumerateDrives();
    combo_->addItems(device_->drives);
    combo_->addItem(LoadStr(resources::IDS_DVD_OPEN_FOLDER));
    // The choice is kept by its position in the combo; an index past the new drive list falls back
    // to 0. With no drives, only the open item remains and nothing is shown as current.
    const int index = remembered > 0 && remembered < device_->drives.size() ? remembered : 0;
    device_->selectedDrive = index;
    combo_->setCurrentIndex(device_->drives.isEmpty() ? -1 : index);
}

void CVideoDVDSrcPage::FillTitleList() {
    // Checks are kept by row number across refilling; rows beyond the new title count are dropped.
    std::vector<int> checkedRows;
    for (int i = 0; i < list_->rowCount(); ++i)
        if (list_->IsChecked(i))
            checkedRows.push_back(i);
    list_->DeleteAllRows();
    const CPicture picture = LoadPicture(342);
    for (int i = 0; i < static_cast<int>(device_->titles.size()); ++i)
        list_->AddItem(i, device_->TitleText(i), picture);
    for (int i : checkedRows)
        if (i < list_->rowCount())
            list_->SetChecked(i, true);
}

void CVideoDVDSrcPage::OnDriveChosen(int index) {
    // The last combo item is always the open item, after all drive entries.
    if (index == combo_->count() - 1) {
        // "Ordner oder Abbild öffnen…": the folder becomes the last drive entry.
        const QString path = FolderChooser()(this);
        QString reason;
        // An empty path means the chooser was cancelled, and nothing is opened or reported.
        if (!path.isEmpty() && !device_->OpenFolder(path, &reason))
            Reporter().ShowError(reason);
        const QSignalBlocker quiet(combo_);
        // The combo is rebuilt from the device's lists without listing the drives again, so the
        // selection OpenFolder made stays. After a cancel, it shows the previous entry again
        // instead of the open item.
        combo_->clear();
        combo_->addItems(device_->drives);
        combo_->addItem(LoadStr(resources::IDS_DVD_OPEN_FOLDER));
        combo_->setCurrentIndex(device_->drives.isEmpty() ? -1 : device_->selectedDrive);
        // OpenFolder has already read the disc through SelectDrive, so only the rows are refilled;
        // on a cancel or failure the previous titles stay.
        FillTitleList();
        return;
    }
    device_->selectedDrive = index;
    ReadDiscWaiting();
    FillTitleList();
}

void CVideoDVDSrcPage::GetSelectedTitles(QStringList& titles) {
    titles.clear();
    std::vector<int> rows;
    list_->GetCheckedIndexes(rows, true);
    // The checks are cleared as the numbers are taken, so the same titles are not queued twice.
    list_->ClearChecks();
    for (int i : rows)
        titles << QString::number(i + 1);
}

void CVideoDVDSrcPage::OpenProperties() {
    // The first highlighted row.
    int first = -1;
    // selectedIndexes can hold several cells per row; the lowest row number wins.
    if (list_->selectionModel())
        for (const QModelIndex& i : list_->selectionModel()->selectedIndexes())
            if (first < 0 || i.row() < first)
                first = i.row();
    if (first < 0 || first >= static_cast<int>(device_->titles.size()))
        return;
    // Rows are rebuilt only after OK, so a changed sound or subtitle name shows in the row text.
    if (PropertiesOpener()(this, *device_, first))
        FillTitleList();
}

std::function<QString(QWidget*)>& CVideoDVDSrcPage::FolderChooser() {
    // Returned by reference, so it can be replaced. The dialog starts in the home folder and
    // answers an empty string on cancel.
    static std::function<QString(QWidget*)> chooser = [](QWidget* parent) {
        // A folder holding VIDEO_TS is opened through any of its files
        // (VIDEO_TS.IFO), an image by itself.
        return QFileDialog::getOpenFileName(parent, LoadStr(resources::IDS_DVD_FOLDER_TITLE),
                                            QDir::homePath(),
                                            LoadStr(resources::IDS_DVD_IMAGE_FILTER));
    };
    return chooser;
}

std::function<bool(QWidget*, CVideoDVDSrcDev&, int)>& CVideoDVDSrcPage::PropertiesOpener() {
    static std::function<bool(QWidget*, CVideoDVDSrcDev&, int)> opener = [](QWidget* parent,
                                                                            CVideoDVDSrcDev& device,
                                                                            int index) {
        // Modal; the dialog works on the device's title object itself, and an accepted close
        // returns true.
        CTitlePropertiesDlg dlg(*device.titles[static_cast<std::size_t>(index)], device, parent);
        return dlg.exec() == QDialog::Accepted;
    };
    return opener;
}

} // namespace zevlo
