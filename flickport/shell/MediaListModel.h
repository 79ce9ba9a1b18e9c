#pragma once
// The rows of a media list: one record per row, with the columns the list
// shows (check box, picture, name) and the check marks.

#include "flickport/shell/MediaDetails.h"
#include "flickport/shell/Pictures.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace zevlo {

// The row's data; the row owns it.
struct CRowRecord {
    enum Kind { Video = 1, Audio = 2, Folder = 3, Item = 4 };
    CPicture picture;
    bool hasShellItem = true; // false for rows a page added
    QString path;             // full path
    QString displayName;
    bool pending = false; // details still to be read
    qint64 fileTime = 0;  // seconds since the epoch, last change
    int kind = Item;
    QString text;
    bool checked = false;

    bool isFile() const { return kind == Video || kind == Audio; }
};

class CMediaListModel final : public QAbstractTableModel {
public:
    enum ColumnKind { CheckColumn, ThumbColumn, NameColumn };
    static constexpr int kRowHeight = 60;

    explicit CMediaListModel(bool showChecks, QObject* parent = nullptr);

    bool showChecks() const { return showChecks_; }
    // Column indexes; the check column is -1 without check boxes.
    int checkColumn() const { return showChecks_ ? 0 : -1; }
    int thumbColumn() const { return showChecks_ ? 1 : 0; }
    int nameColumn() const { return thumbColumn() + 1; }
    ColumnKind columnKind(int column) const;

    int size() const { return static_cast<int>(rows_.size()); }
    const CRowRecord& record(int row) const { return *rows_.at(static_cast<std::size_t>(row)); }

    // Replaces every row.
    void setRecords(std::vector<std::unique_ptr<CRowRecord>> records);
    // Inserts a row at index (clamped to the rows there are).
    void insertRecord(int index, std::unique_ptr<CRowRecord> record);
    void clear();

    // The details read in the background.
    void applyDetails(int row, const CCacheItem& details);
    // A page's own row gets another picture (a thumbnail that arrived).
    void setPicture(int row, const CPicture& picture);
    void setChecked(int row, bool checked);
    // The header's click: when every row but the folders is checked, all
    // are unchecked, else all are checked.
    void toggleAllChecks();
    void clearChecks();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rowChanged(int row);
    void allRowsChanged();

    bool showChecks_;
    std::vector<std::unique_ptr<CRowRecord>> rows_;
};

} // namespace zevlo
