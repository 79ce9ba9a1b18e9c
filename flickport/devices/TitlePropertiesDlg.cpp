#include "TitlePropertiesDlg.h"

#include "flickport/devices/VideoDVDSrcDev.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace zevlo {

CTitlePropertiesDlg::CTitlePropertiesDlg(CTitleInfo& title, CVideoDVDSrcDev&, QWidget* parent)
    : CBaseDialog(parent), title_(&title) {
    setObjectName(QStringLiteral("355"));
    setWindowTitle(QStringLiteral("DVD-Kapitel-Eigenschaften"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Audiostream"), this), 0, 0);
    audio_ = new QComboBox(this);
    audio_->setObjectName(QStringLiteral("1041"));
    grid->addWidget(audio_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Untertitel:"), this), 1, 0);
    subtitles_ = new QComboBox(this);
    subtitles_->setObjectName(QStringLiteral("1042"));
    grid->addWidget(subtitles_, 1, 1);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("1043"));
    slider_->setRange(0, 1000);
    grid->addWidget(slider_, 2, 0, 1, 2);
    auto* start = new QPushButton(QStringLiteral("Anfang festlegen"), this);
    start->setObjectName(QStringLiteral("1044"));
    auto* end = new QPushButton(QStringLiteral("Schluss festlegen"), this);
    end->setObjectName(QStringLiteral("1045"));
    grid->addWidget(start, 3, 0);
    grid->addWidget(end, 3, 1);
    // The picture preview needs a playing graph; until then the points are
    // set on the slider alone.
    play_ = new QPushButton(LoadStr(241), this);
    play_->setObjectName(QStringLiteral("1047"));
    play_->setEnabled(false);
    grid->addWidget(play_, 4, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(start, &QPushButton::clicked, this, [this] { OnSetStart(); });
    connect(end, &QPushButton::clicked, this, [this] { OnSetEnd(); });

    if (const CTitleSetInfo* set = title.titleSet) {
        for (int i = 0; i < set->audioStreams.size(); ++i)
            audio_->addItem(set->GetAudioName(i));
        for (int i = 0; i < set->subtitleStreams.size(); ++i)
            subtitles_->addItem(set->GetSubtitleName(i));
    }
    audio_->setCurrentIndex(title.audioStream);
    subtitles_->setCurrentIndex(title.subtitleStream);
    connect(audio_, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0 && row != title_->audioStream)
            title_->audioStream = row;
    });
    connect(subtitles_, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0 && row != title_->subtitleStream)
            title_->subtitleStream = row;
    });
    if (title.startTime != -1 && title.stopTime != -1) {
        selStart_ = static_cast<int>(title.startTime * 1000 / Duration());
        selEnd_ = static_cast<int>(title.stopTime * 1000 / Duration());
    }
    showSelection();
}

std::int64_t CTitlePropertiesDlg::Duration() const {
    return std::max<std::int64_t>(1, std::int64_t(title_->durationSeconds) * 10000000);
}

std::int64_t CTitlePropertiesDlg::CurrentPosition() const {
    return std::int64_t(slider_->value()) * Duration() / 1000;
}

void CTitlePropertiesDlg::OnSetStart() {
    const std::int64_t position = CurrentPosition();
    title_->startTime = position;
    const int s = static_cast<int>(position * 1000 / Duration());
    selStart_ = s;
    selEnd_ = std::max(s, selEnd_);
    showSelection();
}

void CTitlePropertiesDlg::OnSetEnd() {
    const std::int64_t position = CurrentPosition();
    title_->stopTime = position;
    const int e = static_cast<int>(position * 1000 / Duration());
    selStart_ = std::min(selStart_, e);
    selEnd_ = e;
    showSelection();
}

void CTitlePropertiesDlg::showSelection() {
    // The slider has no selection band of its own: its tooltip tells it.
    slider_->setToolTip(QStringLiteral("%1 – %2").arg(selStart_).arg(selEnd_));
}

} // namespace zevlo
