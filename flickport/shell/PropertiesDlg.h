#pragma once
// The properties of a media list's file (dialog 370): name and value pairs
// read through the media-information component.

#include "flickport/shell/Pictures.h"

#include <QTreeWidget>

namespace zevlo {

struct CRowRecord;

class CPropertiesDlg final : public CBaseDialog {
public:
    CPropertiesDlg(const CRowRecord& row, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

} // namespace zevlo
