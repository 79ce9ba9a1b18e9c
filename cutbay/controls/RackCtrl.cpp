#include "RackCtrl.h"

#include "cutbay/controls/MultitrackCtrl.h"

#include <QMouseEvent>
#include <QPainter>

namespace zevlo::cutbay {

CRackCtrl::CRackCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CRackCtrl"));
}

void CRackCtrl::Attach(CMultitrackCtrl* editor) {
    editor_ = editor;
    UpdateTracks();
}

void CRackCtrl::UpdateTracks() {
    names_.clear();
    if (editor_) {
        for (int i = 0; i < editor_->TrackCount(); ++i)
            names_.push_back(editor_->Track(i).name);
    }
    UpdateCurrentTrack();
    update();
}

void CRackCtrl::UpdateCurrentTrack() {
    current_ = editor_ && StripCount() > 0 ? editor_->CurrentTrack() : -1;
    update();
}

QRect CRackCtrl::StripRect(int index) const {
    if (index < 0 || index >= StripCount())
        return {};
    return QRect(4 + index * (kStripWidth + 4), 4, kStripWidth, std::max(height() - 8, 1));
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
        p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   names_.at(i));
    }
}

void CRackCtrl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < StripCount(); ++i) {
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
    QObject::connect(editor, &CMultitrackCtrl::Notify, rack, [rack](int code, int, qint64) {
        if (code == CMultitrackCtrl::kTracksChanged)
            rack->UpdateTracks();
        else if (code == CMultitrackCtrl::kCurrentTrack)
            rack->UpdateCurrentTrack();
    });
}

} // namespace zevlo::cutbay
