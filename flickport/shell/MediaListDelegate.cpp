/*
 * Paints one cell of a media-list row at a time. paint works out the whole row's rectangle from
 * the view's viewport and draws the selection picture or a white background, clipped to the cell.
 * It then draws the cell's own content, chosen by CMediaListModel::columnKind, and last the cell's
 * part of the dotted separator. PaintText lays out the name cell's lines, and sizeHint gives every
 * row the model's fixed height.
 */
#include "MediaListDelegate.h"

#include "MediaListModel.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace zevlo {

CMediaListDelegate::CMediaListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), selFocus_(LoadPicture(343)), selNoFocus_(LoadPicture(344)),
      checked_(LoadPicture(366)), unchecked_(LoadPicture(365)) {}

// The height is always kRowHeight (60), whatever the content; the width is simply the option's.
QSize CMediaListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), CMediaListModel::kRowHeight};
}

void CMediaListDelegate::PaintText(QPainter& p, const QString& text, const QRect& rect,
                                   const QFont& font) {
    // SkipEmptyParts drops blank lines, so "A\n\nB" gives two lines and B is drawn directly under
    // the bold A.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;
    p.setPen(Qt::black);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    const QFontMetrics boldMetrics(bold);
    // Every following line advances by the bold font's height, even though it is drawn in the
    // regular font.
    const int lineHeight = boldMetrics.height();
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               boldMetrics.elidedText(lines.first(), Qt::ElideRight, rect.width()));
    p.setFont(font);
    const QRect restRect = rect.adjusted(0, lineHeight, 0, 0);
    // Without any tab, all lines after the first are drawn as one word-wrapped block.
    if (!text.contains(QLatin1Char('\t'))) {
        p.drawText(restRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringList(lines.mid(1)).join(QLatin1Char('\n')));
        return;
    }
    // One tab stop for all lines: the widest head before a tab, plus 14.
    const QFontMetrics fm(font);
    // The heads of all lines count, the first one included, measured in the regular font; heads of
    // 40 and 30 pixels put the tab stop 54 pixels from the left edge.
    int tab = 0;
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\t')))
            tab = std::max(tab, fm.horizontalAdvance(line.section(QLatin1Char('\t'), 0, 0)));
    tab += 14;
    int y = restRect.top();
    for (const QString& line : lines.mid(1)) {
        p.drawText(QRect(restRect.left(), y, restRect.width(), lineHeight),
                   Qt::AlignLeft | Qt::TextSingleLine, line.section(QLatin1Char('\t'), 0, 0));
        if (line.contains(QLatin1Char('\t')))
            p.drawText(QRect(restRect.left() + tab, y, restRect.width() - tab, lineHeight),
                       Qt::AlignLeft | Qt::TextSingleLine, line.section(QLatin1Char('\t'), 1));
        y += lineHeight;
    }
}

void CMediaListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Anything that is not a CMediaListModel, or a row past its size, is left unpainted.
    const auto* model = dynamic_cast<const CMediaListModel*>(index.model());
    if (!model || index.row() >= model->size())
        return;
    const CRowRecord& r = model->record(index.row());
    const auto* view = dynamic_cast<const QAbstractItemView*>(option.widget);
    // Without a view, the row is taken to end at the cell's right edge.
    const int rowWidth = view ? view->viewport()->width() : option.rect.right() + 1;
    const QRect rowRect(0, option.rect.top(), rowWidth, option.rect.height());
    const QRect cell = option.rect;

    // The row's background and separator are drawn whole and clipped to the
    // cell (the last one reaching to the right edge), so the cells together
    // look like one row.
    QRect clip = cell;
    // Only the last column's clip reaches to the viewport's right edge, so the background also
    // fills the space right of the final column.
    if (index.column() == model->columnCount() - 1)
        clip.setRight(std::max(cell.right(), rowRect.right()));
    p->save();
    p->setClipRect(clip);
    if (option.state & QStyle::State_Selected)
        DrawNineSlice(2, view && view->hasFocus() ? selFocus_ : selNoFocus_, *p, rowRect);
    else
        p->fillRect(clip, Qt::white);

    switch (model->columnKind(index.column())) {
    case CMediaListModel::CheckColumn:
        // Folders get no check box; their cell keeps only the background.
        if (r.kind != CRowRecord::Folder) {
            const CPicture& box = r.checked ? checked_ : unchecked_;
            // The box is centred in the cell; a 30-pixel-wide cell and a 13-pixel box put it 8
            // pixels in.
            DrawPictureAt(box, cell.left() + (cell.width() - box.width()) / 2,
                          cell.top() + (cell.height() - box.height()) / 2, *p, 255);
        }
        break;
    case CMediaListModel::ThumbColumn:
        // Centred at the top of its cell.
        if (!r.picture.isNull()) {
            // The picture is inset 6 pixels, centred across but aligned to the inset top, and
            // drawn at its own size without scaling.
            const QRect thumb = cell.adjusted(6, 6, -6, -6);
            DrawPictureAt(r.picture, thumb.left() + (thumb.width() - r.picture.width()) / 2,
                          thumb.top(), *p, 255);
        }
        break;
    case CMediaListModel::NameColumn:
        PaintText(*p, r.text, cell.adjusted(6, 2, -6, -2), option.font);
        break;
    }

    // The separator runs along the row's bottom pixel, 6 pixels short of each end, in the button
    // colour made 15 % darker; the clip keeps each cell to its own share.
    const QColor dots = option.palette.color(QPalette::Button).darker(115);
    p->setPen(QPen(dots, 1, Qt::DotLine));
    p->drawLine(rowRect.left() + 6, rowRect.bottom(), rowRect.right() - 6, rowRect.bottom());
    p->restore();
}

} // namespace zevlo
