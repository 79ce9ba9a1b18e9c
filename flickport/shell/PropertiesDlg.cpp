/*
 * Builds a two-column name/value dialog for one list row. It shows the file's modification date,
 * then, when a media-info object can be created and opens the file, whether the file has video and
 * audio, with their sizes, duration, frame rate and audio format. Folders get an empty list. The
 * OK button accepts the dialog.
 */
#include "PropertiesDlg.h"

#include "MediaListModel.h"
#include "mediagraph/MediaInfo.h"
#include "platform/ObjectFactory.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zevlo {

CPropertiesDlg::CPropertiesDlg(const CRowRecord& r, QWidget* parent) : CBaseDialog(parent) {
    setObjectName(QStringLiteral("370"));
    setWindowTitle(LoadStr(resources::IDS_MLC_PROPERTIES_TITLE));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("1087"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({LoadStr(222), LoadStr(265)});
    list_->setColumnWidth(0, 200);
    list_->setColumnWidth(1, 200);
    layout->addWidget(list_);
    auto add = [this](const QString& name, const QString& value) {
        list_->addTopLevelItem(new QTreeWidgetItem({name, value}));
    };
    auto yesNo = [](bool b) { return LoadStr(b ? 267 : 268); };
    if (r.kind != CRowRecord::Folder) {
        // The date is read from the file on disk now, not from the row's stored fileTime.
        const FileDate d = DateOf(QFileInfo(r.path).lastModified().toSecsSinceEpoch());
        // Day and month are padded to two digits and the year to four.
        add(LoadStr(266), Format(QStringLiteral("%.2d.%.2d.%.4d"), d.day, d.month, d.year));
    }
    std::shared_ptr<IMediaInfo> info;
    // If creating the object or opening the file fails, only the date row is shown.
    if (r.kind != CRowRecord::Folder && SUCCEEDED(CoCreateInstance(CLSID_MediaInfo, info)) &&
        info && SUCCEEDED(info->Open(r.path.toStdString()))) {
        // The values start as false and 0, so a getter that fails leaves those in the rows.
        bool video = false, audio = false;
        double duration = 0;
        info->HasVideo(video);
        info->HasAudio(audio);
        info->GetDuration(duration);
        add(LoadStr(276), yesNo(video));
        if (video) {
            int w = 0, h = 0;
            info->GetVideoSize(w, h);
            add(LoadStr(269), Format(QStringLiteral("%d"), w));
            add(LoadStr(270), Format(QStringLiteral("%d"), h));
            // The duration is listed only for files with video, with two decimals.
            add(LoadStr(271), Format(QStringLiteral("%.2f"), duration));
            double fps = 0;
            // The frame-rate row appears only when its getter succeeds.
            if (SUCCEEDED(info->GetFrameRate(fps)))
                add(LoadStr(400), Format(QStringLiteral("%.2f"), fps));
        }
        add(LoadStr(275), yesNo(audio));
        if (audio) {
            int rate = 0, channels = 0, bits = 0;
            info->GetAudioFormat(rate, channels, bits);
            add(LoadStr(272), Format(QStringLiteral("%d"), rate));
            add(LoadStr(273), Format(QStringLiteral("%d"), channels));
            add(LoadStr(274), Format(QStringLiteral("%d"), bits));
        }
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(440, 320);
}

} // namespace zevlo
