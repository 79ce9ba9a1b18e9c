/*
 * Lets the user change one target handler's profile and its video and audio settings. The
 * constructor fills the profile and codec lists once, then calls fillOptions, which refills the
 * resolution, frame rate, sample rate and audio bitrate lists from the handler and selects the
 * entries matching its settings. Picking another profile selects it on the handler at once and
 * refills them. Each entry carries its value as item data, while its selection is found by
 * displayed text. accept writes the selected values back into the handler's settings.
 */
#include "FormatDlg.h"

#include "encoding/TargetHandler.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

namespace zevlo {

namespace {

QComboBox* makeList(QWidget* parent, int id) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    c->setMinimumWidth(180);
    return c;
}

// A row with its unit after the control.
QWidget* withUnit(QWidget* control, const QString& unit) {
    // The control takes all spare width, with its unit label at its right.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control, 1);
    row->addWidget(new QLabel(unit, box));
    return box;
}

// Selects the entry whose text matches; no match leaves no selection.
void selectByText(QComboBox* c, const QString& text) {
    // findText gives -1 when nothing matches, which clears the selection; with duplicate texts the
    // first entry wins.
    c->setCurrentIndex(c->findText(text, Qt::MatchExactly));
}

QString valueText(std::int32_t v) {
    return v == 0 ? LoadStr(129) : Format(QStringLiteral("%d"), v);
}

QString frameRateText(std::int32_t v) {
    // Rates are in hundredths: 2997 shows 29.97, and a negative rate shows its absolute value, so
    // -2500 and 2500 both read 25.00.
    return v == 0 ? LoadStr(129) : Format(QStringLiteral("%.2f"), std::abs(v) / 100.0);
}

QString sizeText(int w, int h) {
    // Only 0 by 0 is the special entry; 640 by 480 shows as 640 x 480.
    return w == 0 && h == 0 ? LoadStr(129) : Format(QStringLiteral("%d x %d"), w, h);
}

} // namespace

CFormatDlg::CFormatDlg(CTargetHandler* handler, QWidget* parent)
    : CBaseDialog(parent), handler_(handler) {
    setObjectName(QStringLiteral("363"));
    setWindowTitle(QStringLiteral("Formateinstellungen"));
    auto* layout = new QVBoxLayout(this);
    auto* profileRow = new QFormLayout;
    profiles_ = makeList(this, 1018);
    profileRow->addRow(QStringLiteral("Profil:"), profiles_);
    layout->addLayout(profileRow);

    auto* video = new QGroupBox(QStringLiteral("Video-Einstellungen"), this);
    auto* vf = new QFormLayout(video);
    videoCodecs_ = makeList(video, 1061);
    sizes_ = makeList(video, 1063);
    frameRates_ = makeList(video, 1060);
    bitrate_ = new QSpinBox(video);
    bitrate_->setObjectName(QStringLiteral("1071"));
    // The spin box's own edit field gets an object name of its own, so it can be found by id like
    // the lists.
    bitrate_->findChild<QLineEdit*>()->setObjectName(QStringLiteral("1062"));
    vf->addRow(QStringLiteral("Codec:"), videoCodecs_);
    vf->addRow(QStringLiteral("Auflösung:"), sizes_);
    vf->addRow(QStringLiteral("Bildfrequenz:"),
               withUnit(frameRates_, QStringLiteral("Bilder per Sekunde")));
    vf->addRow(QStringLiteral("Bitrate:"), withUnit(bitrate_, QStringLiteral("KBit per Sekunde")));
    layout->addWidget(video);

    auto* audio = new QGroupBox(QStringLiteral("Audio-Einstellungen"), this);
    auto* af = new QFormLayout(audio);
    audioCodecs_ = makeList(audio, 1064);
    sampleRates_ = makeList(audio, 1069);
    audioBitrates_ = makeList(audio, 1067);
    af->addRow(QStringLiteral("Codec:"), audioCodecs_);
    af->addRow(QStringLiteral("Abtastrate:"),
               withUnit(sampleRates_, QStringLiteral("Abtastwerte pro Sekunde")));
    af->addRow(QStringLiteral("Bitrate:"),
               withUnit(audioBitrates_, QStringLiteral("KBit per Sekunde")));
    layout->addWidget(audio);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFormatDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Opening: profiles, then the codec lists, then the options.
    profiles_->addItems(handler_->profileNames());
    profiles_->setCurrentIndex(handler_->currentProfile());
    QString name;
    Guid clsid;
    // Item i carries encoder i's CLSID text, so accept can pass the list index straight back to
    // GetAudioEncoder or GetVideoEncoder.
    for (int i = 0; i < handler_->GetAudioEncoderCount(); ++i) {
        handler_->GetAudioEncoder(i, name, clsid);
        audioCodecs_->addItem(name, QString::fromStdString(clsid.toString()));
    }
    // A single codec leaves nothing to choose, so the list is disabled.
    audioCodecs_->setEnabled(handler_->GetAudioEncoderCount() > 1);
    for (int i = 0; i < handler_->GetVideoEncoderCount(); ++i) {
        handler_->GetVideoEncoder(i, name, clsid);
        videoCodecs_->addItem(name, QString::fromStdString(clsid.toString()));
    }
    videoCodecs_->setEnabled(handler_->GetVideoEncoderCount() > 1);
    fillOptions();
    // Connected last, so setting the opening profile and filling the options trigger no
    // OnProfileChanged.
    connect(profiles_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnProfileChanged(i); });
}

QComboBox* CFormatDlg::list(int id) const {
    // Searches all descendants by object name, so 1060 finds the frame rate list inside the video
    // group.
    return findChild<QComboBox*>(QString::number(id));
}

void CFormatDlg::fillOptions() {
    const VideoSettings& v = handler_->videoSettings();
    const AudioSettings& a = handler_->audioSettings();
    const bool hasVideoEncoder = handler_->GetVideoEncoderCount() > 0;
    // The codec is selected by CLSID text in the item data; an encoder that is not listed leaves
    // no selection.
    audioCodecs_->setCurrentIndex(
        audioCodecs_->findData(QString::fromStdString(a.encoderClsid.toString())));
    videoCodecs_->setCurrentIndex(
        videoCodecs_->findData(QString::fromStdString(v.encoderClsid.toString())));

    std::vector<Resolution> sizes;
    handler_->GetResolutions(sizes);
    sizes_->clear();
    for (const Resolution& r : sizes)
        sizes_->addItem(sizeText(r.width, r.height), QSize(r.width, r.height));
    selectByText(sizes_, sizeText(v.width, v.height));
    sizes_->setEnabled(sizes.size() >= 2 && hasVideoEncoder);

    int lowest = 0, highest = 0;
    handler_->GetVideoBitrateRange(lowest, highest);
    // max keeps the range from inverting: lowest 64 and highest 0 give 64..64.
    bitrate_->setRange(lowest, std::max(lowest, highest));
    bitrate_->setValue(v.bitrate);
    // setValue clamps into the range, so a profile bitrate of 0 with range 100..8000 shows 100;
    // shownBitrate_ keeps that shown value so accept can tell whether the user moved it.
    shownBitrate_ = bitrate_->value();
    // A highest below 1 leaves no bitrate to choose.
    bitrate_->setEnabled(highest >= 1 && hasVideoEncoder);

    std::vector<std::int32_t> values;
    handler_->GetFrameRates(values);
    frameRates_->clear();
    for (std::int32_t r : values)
        frameRates_->addItem(frameRateText(r), r);
    selectByText(frameRates_, frameRateText(v.frameRate));
    frameRates_->setEnabled(values.size() >= 2 && hasVideoEncoder);

    values.clear();
    handler_->GetSampleRates(values);
    sampleRates_->clear();
    for (std::int32_t r : values)
        sampleRates_->addItem(valueText(r), r);
    selectByText(sampleRates_, valueText(a.sampleRate));
    // The audio lists depend only on how many values they offer, not on a video encoder.
    sampleRates_->setEnabled(values.size() > 1);

    values.clear();
    handler_->GetAudioBitrates(values);
    audioBitrates_->clear();
    for (std::int32_t r : values)
        audioBitrates_->addItem(valueText(r), r);
    selectByText(audioBitrates_, valueText(a.bitrate));
    audioBitrates_->setEnabled(values.size() > 1);
}

void CFormatDlg::OnProfileChanged(int index) {
    // An index of -1, meaning no entry, selects nothing.
    if (index < 0)
        return;
    // Reaches the handler at once; "Abbrechen" does not undo it.
    handler_->SelectProfile(index);
    fillOptions();
}

void CFormatDlg::accept() {
    VideoSettings& v = handler_->videoSettings();
    AudioSettings& a = handler_->audioSettings();
    // Each list writes back only when it has a selection, so a setting that matched no entry stays
    // as it was.
    if (sizes_->currentIndex() >= 0) {
        const QSize size = sizes_->currentData().toSize();
        v.width = size.width();
        v.height = size.height();
        // A real size turns scaling on with mode 1; the 0 by 0 entry stores zero size and leaves
        // the mode unchanged.
        if (v.width > 0)
            v.scaleMode = 1;
    }
    if (audioBitrates_->currentIndex() >= 0)
        a.bitrate = audioBitrates_->currentData().toInt();
    if (sampleRates_->currentIndex() >= 0)
        a.sampleRate = sampleRates_->currentData().toInt();
    if (frameRates_->currentIndex() >= 0)
        v.frameRate = frameRates_->currentData().toInt();
    QString name;
    // The encoder's name is discarded; only its CLSID is written, straight into the settings.
    if (videoCodecs_->currentIndex() >= 0)
        handler_->GetVideoEncoder(videoCodecs_->currentIndex(), name, v.encoderClsid);
    if (audioCodecs_->currentIndex() >= 0)
        handler_->GetAudioEncoder(audioCodecs_->currentIndex(), name, a.encoderClsid);
    // A profile at constant quality (bitrate 0) shows the lowest bitrate; it
    // keeps its constant quality unless the user picks a bitrate.
    if (bitrate_->value() != shownBitrate_)
        v.bitrate = bitrate_->value();
    CBaseDialog::accept();
}

} // namespace zevlo
