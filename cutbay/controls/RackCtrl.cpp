/*
 * Keeps the rack's strips in step with the attached editor's tracks: UpdateTracks copies names and
 * sound flags, rebuilds the strip widgets only when the sequence of track kinds changes, and
 * refreshes each slider and its dB label from the track's level. Slider moves go back to the
 * editor through SetTrackLevel, and the buttons go through RequestTrackAction. Attach or
 * UpdateTracks must run before the strips exist, because the strip count comes from the copied
 * names.
 */
#include "RackCtrl.h"

#include "cutbay/controls/ExSlider.h"
#include "cutbay/controls/MultitrackCtrl.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace zevlo::cutbay {

namespace {
constexpr int kNameHeight = 20;
constexpr int kButtonHeight = 22;
constexpr int kLabelHeight = 16;
constexpr int kMargin = 4;
} // namespace

int CRackCtrl::LevelToPos(float level) {
    if (!std::isfinite(level) || level <= 0.0f)
        return 0;
    const double db = 20.0 * std::log10(static_cast<double>(level));
    const long pos = std::lround(kUnityPos + db / kDbPerStep);
    // The lower bound of 1 keeps any tiny positive level off position 0, which stands only for
    // silence.
    return static_cast<int>(std::clamp<long>(pos, 1, CExSlider::kMaximum));
}

float CRackCtrl::PosToLevel(int pos) {
    if (pos <= 0)
        return 0.0f;
    pos = std::min(pos, CExSlider::kMaximum);
    // The inverse of LevelToPos. Example: position 800 is -6 dB, about 0.501.
    return static_cast<float>(std::pow(10.0, (pos - kUnityPos) * kDbPerStep / 20.0));
}

QString CRackCtrl::LevelText(float level) {
    if (!std::isfinite(level) || level <= 0.0f)
        return QStringLiteral("-\u221E dB");
    const double db = 20.0 * std::log10(static_cast<double>(level));
    // No "-0,0" for levels a hair below 1.
    const double shown = std::abs(db) < 0.05 ? 0.0 : db;
    // The German locale gives the decimal comma, so level 0.5 shows as "-6,0 dB".
    return QLocale(QLocale::German).toString(shown, 'f', 1) + QStringLiteral(" dB");
}

CRackCtrl::CRackCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CRackCtrl"));
}

CRackCtrl::~CRackCtrl() = default;

void CRackCtrl::Attach(CMultitrackCtrl* editor) {
    editor_ = editor;
    UpdateTracks();
}

void CRackCtrl::UpdateTracks() {
    QStringList names;
    std::vector<bool> audio;
    if (editor_) {
        for (int i = 0; i < editor_->TrackCount(); ++i) {
            names.push_back(editor_->Track(i).name);
            audio.push_back(editor_->Track(i).kind == TrackKind::Audio);
        }
    }
    // Only the kinds and the count decide a rebuild; a renamed track keeps its widgets and only
    // its painted name changes.
    const bool sameStrips = audio == audio_ && static_cast<int>(strips_.size()) == names.size();
    names_ = names;
    audio_ = audio;
    if (!sameStrips)
        RebuildStrips();
    for (int i = 0; i < StripCount(); ++i) {
        Strip& s = strips_[static_cast<std::size_t>(i)];
        // Video tracks have no slider and no label, so there is nothing to refresh.
        if (!s.slider)
            continue;
        const float level = editor_->Track(i).level;
        // A slider the user holds keeps its place; the model follows it.
        if (!s.slider->isSliderDown())
            s.slider->SetPos(LevelToPos(level));
        s.label->setText(LevelText(level));
    }
    UpdateCurrentTrack();
    update();
}

void CRackCtrl::RebuildStrips() {
    for (Strip& s : strips_) {
        delete s.slider;
        delete s.label;
        delete s.effects;
        delete s.record;
    }
    // Every strip starts with null controls; only sound tracks get them below, so a video track's
    // strip stays empty.
    strips_.assign(static_cast<std::size_t>(StripCount()), Strip{});
    for (int i = 0; i < StripCount(); ++i) {
        if (!audio_[static_cast<std::size_t>(i)])
            continue;
        Strip& s = strips_[static_cast<std::size_t>(i)];
        s.slider = new CExSlider(this);
        s.slider->setOrientation(Qt::Vertical);
        s.slider->setObjectName(QStringLiteral("Level%1").arg(i));
        s.slider->setToolTip(QStringLiteral("Lautstärke"));
        // Each lambda captures the strip index, which stays valid until the next rebuild replaces
        // these widgets.
        connect(s.slider, &CExSlider::Changed, this, [this, i](int pos) { OnSliderMoved(i, pos); });
        connect(s.slider, &QSlider::sliderPressed, this, [this, i] {
            // Every press starts a new drag, so its first move opens a new undoable step in
            // OnSliderMoved.
            strips_[static_cast<std::size_t>(i)].dragStepTaken = false;
            if (editor_)
                editor_->SetCurrentTrack(i);
        });
        s.label = new QLabel(this);
        s.label->setObjectName(QStringLiteral("LevelText%1").arg(i));
        s.label->setAlignment(Qt::AlignCenter);
        s.label->setStyleSheet(QStringLiteral("color: white;"));
        s.effects = new QPushButton(QStringLiteral("Effekte"), this);
        s.effects->setObjectName(QStringLiteral("Effects%1").arg(i));
        connect(s.effects, &QPushButton::clicked, this, [this, i] {
            if (editor_)
                editor_->RequestTrackAction(CMultitrackCtrl::kEffects, i);
        });
        s.record = new QPushButton(QStringLiteral("Aufnahme"), this);
        s.record->setObjectName(QStringLiteral("Record%1").arg(i));
        connect(s.record, &QPushButton::clicked, this, [this, i] {
            if (editor_)
                editor_->RequestTrackAction(CMultitrackCtrl::kRecord, i);
        });
        // Controls created after the rack is already visible stay hidden until they are shown.
        for (QWidget* w : {static_cast<QWidget*>(s.slider), static_cast<QWidget*>(s.label),
                           static_cast<QWidget*>(s.effects), static_cast<QWidget*>(s.record)})
            w->show();
    }
    LayoutStrips();
}

void CRackCtrl::LayoutStrips() {
    for (int i = 0; i < StripCount(); ++i) {
        const Strip& s = strips_[static_cast<std::size_t>(i)];
        if (!s.slider)
            continue;
        const QRect r = StripRect(i).adjusted(kMargin, kNameHeight, -kMargin, -kMargin);
        // Layout works upward from the bottom: the record button, a 2-pixel gap, the effects
        // button, a 2-pixel gap, the label, a 2-pixel gap, and the slider takes what is left.
        // Example: a rack 300 pixels high gives r from y 24 to 291, so the buttons start at 246,
        // the label at 228 and the slider gets 202 pixels.
        const int buttonsTop = r.bottom() + 1 - 2 * kButtonHeight - 2;
        s.record->setGeometry(r.left(), r.bottom() + 1 - kButtonHeight, r.width(), kButtonHeight);
        s.effects->setGeometry(r.left(), buttonsTop, r.width(), kButtonHeight);
        const int labelTop = buttonsTop - kLabelHeight - 2;
        s.label->setGeometry(r.left(), labelTop, r.width(), kLabelHeight);
        // The slider gets at least 20 pixels, even if it then overlaps the label in a very low
        // rack.
        const int sliderHeight = std::max(labelTop - 2 - r.top(), 20);
        s.slider->setGeometry(r.left() + (r.width() - 24) / 2, r.top(), 24, sliderHeight);
    }
}

void CRackCtrl::OnSliderMoved(int index, int pos) {
    Strip& s = strips_[static_cast<std::size_t>(index)];
    const float level = PosToLevel(pos);
    // The label follows the slider even without an editor.
    s.label->setText(LevelText(level));
    if (!editor_)
        return;
    // A drag makes one step; a key, a wheel turn or a click beside the
    // handle makes one each.
    const bool dragging = s.slider->isSliderDown();
    // The first move of a drag and every move that is not a drag open a new step; later moves of
    // the same drag join that step.
    const bool newStep = !dragging || !s.dragStepTaken;
    if (dragging)
        s.dragStepTaken = true;
    editor_->SetTrackLevel(index, level, newStep);
}

const CRackCtrl::Strip* CRackCtrl::StripAt(int index) const {
    if (index < 0 || index >= static_cast<int>(strips_.size()))
        return nullptr;
    return &strips_[static_cast<std::size_t>(index)];
}

CExSlider* CRackCtrl::LevelSlider(int index) const {
    const Strip* s = StripAt(index);
    return s ? s->slider : nullptr;
}
QLabel* CRackCtrl::LevelLabel(int index) const {
    const Strip* s = StripAt(index);
    return s ? s->label : nullptr;
}
QPushButton* CRackCtrl::EffectsButton(int index) const {
    const Strip* s = StripAt(index);
    return s ? s->effects : nullptr;
}
QPushButton* CRackCtrl::RecordButton(int index) const {
    const Strip* s = StripAt(index);
    return s ? s->record : nullptr;
}

void CRackCtrl::UpdateCurrentTrack() {
    // -1 marks no strip when there is no editor or no track.
    current_ = editor_ && StripCount() > 0 ? editor_->CurrentTrack() : -1;
    update();
}

QRect CRackCtrl::StripRect(int index) const {
    if (index < 0 || index >= StripCount())
        return {};
    // Strips sit 4 pixels apart with a 4-pixel border. Example: strip 2 starts at x 4 + 2*94 =
    // 192.
    return QRect(4 + index * (kStripWidth + 4), 4, kStripWidth, std::max(height() - 8, 1));
}

void CRackCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutStrips();
}

void CRackCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 44, 50));
    for (int i = 0; i < StripCount(); ++i) {
        const QRect r = StripRect(i);
        p.fillRect(r, i == current_ ? QColor(82, 130, 177) : QColor(70, 76, 86));
        p.setPen(QColor(20, 20, 20));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        // The name is drawn at the top of the strip, in the kNameHeight band above the controls.
        p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   names_.at(i));
    }
}

void CRackCtrl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < StripCount(); ++i) {
        // Presses on a strip's slider or buttons go to those child widgets, so this handles only
        // the strip's own background; a press between strips does nothing.
        if (StripRect(i).contains(event->position().toPoint())) {
            if (editor_)
                editor_->SetCurrentTrack(i);
            emit StripClicked(i);
            return;
        }
    }
}

void ConnectRackToEditor(CRackCtrl* rack, CMultitrackCtrl* editor) {
    rack->Attach(editor);
    // Using the rack as the context object ends the connection when the rack is destroyed; codes
    // other than 3 and 4 are ignored.
    QObject::connect(editor, &CMultitrackCtrl::Notify, rack, [rack](int code, int, qint64) {
        if (code == CMultitrackCtrl::kTracksChanged)
            rack->UpdateTracks();
        else if (code == CMultitrackCtrl::kCurrentTrack)
            rack->UpdateCurrentTrack();
    });
}

} // namespace zevlo::cutbay
