#pragma once
// Pictures, shared backgrounds, anchored layout and the dialog base: the
// pieces Flickport's windows are drawn and laid out with.

#include "platform/AnchorLogic.h"

#include <QDialog>
#include <QImage>
#include <QRect>

#include <vector>

class QPainter;
class QWidget;

namespace zevlo {

// A picture with alpha kept premultiplied, ready to be blended.
struct CPicture {
    QImage image;
    bool hasAlpha = false;
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    bool isNull() const { return image.isNull(); }
};

CPicture LoadPicture(int id);
// Pictures with alpha are blended with the constant alpha (0..255); others
// are copied, or stretched smoothly when the sizes differ.
void DrawPicture(QPainter& p, const CPicture& pic, int alpha, const QRect& dst, const QRect& src);
void DrawPictureAt(const CPicture& pic, int x, int y, QPainter& p, int alpha);
// Corners at their size, edges and middle stretched; narrow or low targets
// drop the middle column or row and split the width or height in halves.
void DrawNineSlice(int border, const CPicture& pic, QPainter& p, const QRect& dst);
// The nine source and destination parts DrawNineSlice uses (for tests).
std::vector<std::pair<QRect, QRect>> NineSliceParts(int border, QSize picture, const QRect& dst);

// A window whose background its children borrow.
class CEraseHandler {
public:
    virtual ~CEraseHandler() = default;
    // Paints the background in the owner's coordinates.
    virtual void PaintBackground(QPainter& p) = 0;
    virtual QWidget* GetOwner() = 0;
};

// Paints into a child exactly the part of the owner's background behind it.
void PaintSharedBackground(QWidget* child, QPainter& p, CEraseHandler* handler);

// The program's dialogs: "§APPNAME§" in the caption and in every child's
// text becomes the program title when the dialog opens.
class CBaseDialog : public QDialog {
public:
    explicit CBaseDialog(QWidget* parent = nullptr);
    static void ReplaceAppNameIn(QWidget* w);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool replaced_ = false;
};

} // namespace zevlo
