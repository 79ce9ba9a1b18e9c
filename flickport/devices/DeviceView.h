#pragma once
// What the device model asks of a device's page, without knowing that the
// page is a window: the titles the user selected, and the document's device
// commands. The shell's pages implement it; tests use small fakes.

#include <QStringList>

#include <cstdint>

namespace zevlo {

class IDeviceView {
public:
    virtual ~IDeviceView() = default;
    // Device commands of the document (100 task finished, 101 cancelled, 102
    // and 103 devices, 105 files changed).
    virtual void OnDeviceCommand(int /*command*/, std::intptr_t /*param*/) {}
    // Full paths of the titles the user selected, in display order.
    virtual void GetSelectedTitles(QStringList& titles) { titles.clear(); }
    // The selection has been turned into tasks.
    virtual void OnTasksQueued() {}
};

} // namespace zevlo
