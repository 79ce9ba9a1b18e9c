#pragma once
// What the device model needs of a device's page. The page windows build on
// this (they add the widget side).

#include <QStringList>

namespace zevlo {

class CDevicePage {
public:
    virtual ~CDevicePage() = default;
    // Full paths of the titles the user selected, in display order.
    virtual void GetSelectedTitles(QStringList& titles) { titles.clear(); }
    // The selection has been turned into tasks.
    virtual void OnTasksQueued() {}
};

} // namespace zevlo
