/*
 * Holds the list's rows as uniquely owned CRowRecord objects and exposes them as a flat Qt table
 * whose columns depend on showChecks. The mutators change records in place and emit dataChanged
 * for the rows they touch, while setRecords and clear reset the whole model. The delegate reads
 * the records through record() rather than through data().
 */
#include "MediaListModel.h"

#include "platform/StringTable.h"

#include <QSize>

#include <algorithm>

namespace zevlo {

CMediaListModel::CMediaListModel(bool showChecks, QObject* parent)
    : QAbstractTableModel(parent), showChecks_(showChecks) {}

CMediaListModel::ColumnKind CMediaListModel::columnKind(int column) const {
    // Every column that is neither the check nor the picture column counts as the name column,
    // out-of-range ones included.
    if (column == checkColumn())
        return CheckColumn;
    return column == thumbColumn() ? ThumbColumn : NameColumn;
}

void CMediaListModel::setRecords(std::vector<std::unique_ptr<CRowRecord>> records) {
    beginResetModel();
    rows_ = std::move(records);
    endResetModel();
}

void CMediaListModel::insertRecord(int index, std::unique_ptr<CRowRecord> record) {
    // Negative indexes insert at the top and indexes past the end append; with 5 rows, 9 becomes 5
    // and -1 becomes 0.
    index = std::clamp(index, 0, size());
    beginInsertRows({}, index, index);
    rows_.insert(rows_.begin() + index, std::move(record));
    endInsertRows();
}

void CMediaListModel::clear() {
    setRecords({});
}

void CMediaListModel::applyDetails(int row, const CCacheItem& details) {
    if (row < 0 || row >= size())
        return;
    CRowRecord& r = *rows_[static_cast<std::size_t>(row)];
    // The text is always replaced, even by an empty one. The picture is replaced only when the
    // details carry one that differs, so a missing picture keeps whatever the row had.
    r.pending = false;
    r.text = details.text;
    if (!details.picture.isNull() && details.picture != r.picture.image) {
        r.picture.image = details.picture;
        // Pictures from the details are marked opaque, so DrawPicture copies them instead of
        // blending them.
        r.picture.hasAlpha = false;
    }
    rowChanged(row);
}

void CMediaListModel::setPicture(int row, const CPicture& picture) {
    if (row < 0 || row >= size())
        return;
    rows_[static_cast<std::size_t>(row)]->picture = picture;
    rowChanged(row);
}

void CMediaListModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= size())
        return;
    rows_[static_cast<std::size_t>(row)]->checked = checked;
    rowChanged(row);
}

void CMediaListModel::toggleAllChecks() {
    // Folders count as checked here, so with no rows, or only folders, nothing changes. Three
    // files with two checked give all false, and then all three become checked.
    const bool all = std::all_of(rows_.begin(), rows_.end(), [](const auto& r) {
        return r->kind == CRowRecord::Folder || r->checked;
    });
    for (auto& r : rows_)
        if (r->kind != CRowRecord::Folder)
            r->checked = !all;
    allRowsChanged();
}

void CMediaListModel::clearChecks() {
    // Folders are unchecked too, although they never show a box.
    for (auto& r : rows_)
        r->checked = false;
    allRowsChanged();
}

void CMediaListModel::rowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CMediaListModel::allRowsChanged() {
    // With no rows, index(-1, …) would be invalid, so no signal is sent.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(size() - 1, columnCount() - 1));
}

int CMediaListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : size();
}

int CMediaListModel::columnCount(const QModelIndex& parent) const {
    // Three columns with check boxes, two without.
    return parent.isValid() ? 0 : nameColumn() + 1;
}

QVariant CMediaListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size())
        return {};
    const CRowRecord& r = record(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Only the name column has display text; the delegate paints everything else from the
        // record itself.
        return columnKind(index.column()) == NameColumn ? QVariant(r.displayName) : QVariant();
    case Qt::SizeHintRole:
        return QSize(0, kRowHeight);
    default:
        return {};
    }
}

QVariant CMediaListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ColumnKind kind = columnKind(section);
    switch (role) {
    case Qt::DisplayRole:
        return LoadStr(kind == CheckColumn ? 252 : kind == ThumbColumn ? 223 : 222);
    case Qt::TextAlignmentRole:
        return static_cast<int>(kind == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags CMediaListModel::flags(const QModelIndex& index) const {
    // Rows can be selected but not edited or checked through Qt flags; the check marks live in the
    // records.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace zevlo
