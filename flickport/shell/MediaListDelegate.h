#pragma once
// Paints the media list's rows, one cell at a time: the row's background
// (the selection picture or white) and its dotted separator, each cell its
// share, then the check box, the picture or the text of the cell.

#include "flickport/shell/Pictures.h"

#include <QStyledItemDelegate>

namespace zevlo {

struct CRowRecord;

class CMediaListDelegate final : public QStyledItemDelegate {
public:
    explicit CMediaListDelegate(QObject* parent = nullptr);

    // option.widget is the list; its focus picks the selection picture.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The name cell's text: the first line bold, the others under it at one
    // tab stop when the text has tabs, else word-wrapped.
    static void PaintText(QPainter& p, const QString& text, const QRect& rect, const QFont& font);

private:
    CPicture selFocus_, selNoFocus_, checked_, unchecked_;
};

} // namespace zevlo
