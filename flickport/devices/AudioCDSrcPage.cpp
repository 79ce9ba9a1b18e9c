/*
 * Shows and drives the Audio CD device's model. The combo lists device_->drives plus a final image
 * entry, and the list shows device_->trackTexts. Each user choice goes to the device first, and
 * FillDriveList and FillTrackList then read the result back into the widgets. Checked rows become
 * source paths through the device's TrackSourcePath. A double click writes the track to a
 * temporary WAV on a worker thread held in player_, with stopPlayer_ shared as its abort flag, and
 * only one track is prepared at a time.
 */
#include "AudioCDSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/devices/AudioCDSrcDev.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/DesktopActions.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFileDialog>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>

#include <set>

namespace zevlo {

CAudioCDSrcPage::CAudioCDSrcPage(CAudioCDSrcDev& device, QWidget* parent)
    : CDevicePage(parent), device_(&device) {
    setObjectName(QStringLiteral("394"));
    resize(340, 400);
    driveLabel_ = new CExStatic(QStringLiteral("CD-Laufwerk:"), this);
    driveLabel_->setObjectName(QStringLiteral("1027"));
    driveLabel_->setGeometry(0, 4, 84, 22);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("1026"));
    combo_->setGeometry(86, 0, 254, 28);
    tracksLabel_ = new CExStatic(QStringLiteral("Auf der CD vorhandene Tonspuren"), this);
    tracksLabel_->setObjectName(QStringLiteral("1039"));
    tracksLabel_->setGeometry(0, 34, 340, 22);
    list_ = new CMediaListCtrl(this);
    list_->setObjectName(QStringLiteral("1040"));
    list_->setGeometry(0, 60, 340, 340);

    AddAnchor(driveLabel_, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(combo_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(tracksLabel_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    // activated fires only on a user choice, so the programmatic setCurrentIndex in FillDriveList
    // does not reach OnDriveChosen.
    connect(combo_, &QComboBox::activated, this, [this](int index) { OnDriveChosen(index); });
    list_->onNotify = [this](int code) {
        if (code != CMediaListCtrl::NM_ITEM_DBLCLICK)
            return;
        const QModelIndex current = list_->currentIndex();
        if (current.isValid())
            PlayTrack(current.row());
    };
}

CAudioCDSrcPage::~CAudioCDSrcPage() {
    if (player_) {
        // The flag is also the abort pointer of the running read, so setting it before wait() ends
        // the read early instead of waiting for the whole track.
        stopPlayer_ = true;
        player_->wait();
        delete player_; // its end is no longer heard: the page goes
    }
}

void CAudioCDSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    driveLabel_->SetEraseHandler(handler);
    tracksLabel_->SetEraseHandler(handler);
}

void CAudioCDSrcPage::showEvent(QShowEvent* e) {
    CDevicePage::showEvent(e);
    // Spontaneous shows come from the window system (for example restoring the window). Only shows
    // made by the program, such as activating the page, re-read the drives.
    if (!e->spontaneous())
        Refresh();
}

void CAudioCDSrcPage::OnDeviceCommand(int command, std::intptr_t) {
    // The device has read the drives and the disc again already.
    if (command == CMD_DEVICE_ARRIVED || command == CMD_DEVICE_REMOVED) {
        FillDriveList();
        FillTrackList();
    }
}

void CAudioCDSrcPage::Refresh() {
    device_->RefreshDrives();
    device_->ReadTracks();
    FillDriveList();
    FillTrackList();
}

void CAudioCDSrcPage::FillDriveList() {
    // The blocker silences the combo's signals while it is cleared and refilled.
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    combo_->addItems(device_->drives);
    combo_->addItem(LoadStr(resources::IDS_CD_OPEN_IMAGE));
    // With no drives nothing is selected, so the image entry is not shown as the current choice.
    combo_->setCurrentIndex(device_->drives.isEmpty() ? -1 : device_->selectedDrive);
}

void CAudioCDSrcPage::FillTrackList() {
    // Checks are kept by row number, not by track. If rows 2 and 5 were checked and the new disc
    // has four tracks, only row 2 stays checked.
    std::vector<int> checkedRows;
    for (int i = 0; i < list_->rowCount(); ++i)
        if (list_->IsChecked(i))
            checkedRows.push_back(i);
    list_->DeleteAllRows();
    const CPicture picture = LoadPicture(351);
    for (int i = 0; i < device_->trackTexts.size(); ++i)
        list_->AddItem(i, device_->trackTexts[i], picture);
    for (int i : checkedRows)
        if (i < list_->rowCount())
            list_->SetChecked(i, true);
}

void CAudioCDSrcPage::OnDriveChosen(int index) {
    // The last combo entry is the one FillDriveList appends after the drives.
    if (index == combo_->count() - 1) {
        // "Abbild öffnen…": the chosen image becomes the last drive entry.
        const QString path = ImageChooser()(this);
        if (!path.isEmpty())
            device_->OpenImage(path);
        // The lists are refilled even after a cancelled dialog. This moves the combo off the image
        // entry back to the device's selection.
        FillDriveList();
        FillTrackList();
        return;
    }
    device_->SelectDrive(index);
    FillTrackList();
}

void CAudioCDSrcPage::GetSelectedTitles(QStringList& titles) {
    titles.clear();
    std::vector<int> rows;
    // The paths use the drive selected now, so they match the rows shown.
    list_->GetCheckedIndexes(rows, true);
    for (int i : rows)
        titles << device_->TrackSourcePath(i);
}

void CAudioCDSrcPage::PlayTrack(int index) {
    if (player_ || index < 0 || index >= device_->trackTexts.size())
        return; // one track is being made ready already
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                           QStringLiteral("/flickport-cd");
    QDir().mkpath(folder);
    // The number counts from 1 and is two digits wide: index 0 gives Track01.wav.
    const QString wave = folder + QString::asprintf("/Track%02d.wav", index + 1);
    const QString drive = device_->GetDriveRoot();
    // Shared by the worker, which writes the result, and the finished handler, which reads it
    // after the thread has ended.
    auto result = std::make_shared<std::pair<HRESULT, QString>>(S_OK, QString());
    stopPlayer_ = false;
    player_ = QThread::create([drive, index, wave, result, this] {
        result->first = WriteTrackWave(drive, index, wave, result->second, &stopPlayer_);
    });
    connect(player_, &QThread::finished, this, [this, wave, index, result] {
        // deleteLater, because the thread object is the one emitting finished. Clearing player_
        // allows the next double click.
        player_->deleteLater();
        player_ = nullptr;
        // A stopped write was aborted on purpose, so nothing is opened or reported.
        if (stopPlayer_)
            return;
        if (SUCCEEDED(result->first))
            OpenForUser(this, wave);
        else
            ShowMessage(this, FormatStr(resources::IDS_CD_PLAY_FAILED, index + 1, result->second),
                        MsgButtons::Ok, MsgIcon::Error);
    });
    player_->start();
}

std::function<QString(QWidget*)>& CAudioCDSrcPage::ImageChooser() {
    // A single static function object returned by reference, so a caller can replace it for every
    // later call.
    static std::function<QString(QWidget*)> chooser = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, LoadStr(resources::IDS_CD_IMAGE_TITLE),
                                            QDir::homePath(),
                                            LoadStr(resources::IDS_CD_IMAGE_FILTER));
    };
    return chooser;
}

} // namespace zevlo
