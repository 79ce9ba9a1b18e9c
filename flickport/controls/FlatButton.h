#pragma once
// Small controls of the pages: a label and a flat picture button that both
// show their page's shared background.

#include "flickport/shell/Pictures.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

namespace zevlo {

class CExStatic : public QLabel {
public:
    using QLabel::QLabel;
    void SetEraseHandler(CEraseHandler* handler) { background_ = handler; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CEraseHandler* background_ = nullptr;
};

class CFlatButton : public QAbstractButton {
public:
    explicit CFlatButton(QWidget* parent = nullptr);
    void SetPicture(int id);
    void SetColours(QColor background, QColor pressedBackground, QColor text, QColor pressedText);
    void SetEraseHandler(CEraseHandler* handler) { background_ = handler; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int pictureId_ = 0;
    CPicture picture_;
    QColor background_colour_{Qt::transparent}, pressed_{0x2f, 0x80, 0xed}, text_{Qt::white},
        pressedText_{Qt::white};
    CEraseHandler* background_ = nullptr;
};

} // namespace zevlo
