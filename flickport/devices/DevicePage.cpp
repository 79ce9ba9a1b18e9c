/*
 * Gives each device page the strip's shared background, anchor layout on resize, a one-time
 * first-show hook and a key filter that swallows Enter and Escape. The placeholder page draws the
 * device's picture and name centred, with a note when the device is not available.
 */
#include "DevicePage.h"

#include "Device.h"

#include <QKeyEvent>
#include <QPainter>

namespace zevlo {

CDevicePage::CDevicePage(QWidget* parent) : QWidget(parent) {
    // The page is its own anchor frame, so each resize lays its controls out against its own
    // edges.
    SetAnchorWindow(this);
}

void CDevicePage::SetBackground(CEraseHandler* handler) {
    background_ = handler;
    update();
}

void CDevicePage::paintEvent(QPaintEvent*) {
    if (background_) {
        QPainter p(this);
        PaintSharedBackground(this, p, background_);
    }
}

void CDevicePage::resizeEvent(QResizeEvent*) {
    LayoutAnchors();
}

void CDevicePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Cleared before the call, so OnFirstShow runs only once even if it causes another show.
    if (firstShow_) {
        firstShow_ = false;
        OnFirstShow();
    }
}

void CDevicePage::keyPressEvent(QKeyEvent* e) {
    // A page never closes like a dialog: Enter and Escape end here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

CPlaceholderPage::CPlaceholderPage(CBaseDevice& device, QWidget* parent)
    : CDevicePage(parent), device_(&device) {
    picture_ = LoadPicture(device.bitmapId);
}

void CPlaceholderPage::paintEvent(QPaintEvent* e) {
    CDevicePage::paintEvent(e);
    QPainter p(this);
    // A 120-pixel band centred vertically: the picture at its top, the name 8 pixels below the
    // picture, the note 36 pixels below it.
    const QRect box(0, height() / 2 - 60, width(), 120);
    DrawPictureAt(picture_, (width() - picture_.width()) / 2, box.top(), p, 255);
    p.setPen(QColor(0x2a, 0x2e, 0x34));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(box.adjusted(0, picture_.height() + 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               device_->name);
    if (!device_->IsAvailable()) {
        p.setFont(font());
        p.setPen(QColor(0x5c, 0x63, 0x6d));
        p.drawText(box.adjusted(0, picture_.height() + 36, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Nicht angeschlossen"));
    }
}

} // namespace zevlo
