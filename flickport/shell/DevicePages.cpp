#include "DevicePages.h"

#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/ComputerTgtPage.h"
#include "flickport/devices/ComputerSrcPage.h"
#include "flickport/devices/PendingDevices.h"

namespace zevlo {

std::unique_ptr<CDevicePage> CreateDevicePage(CBaseDevice& device) {
    if (device.id == DEVICEID_ComputerSource)
        return std::make_unique<CComputerSrcPage>(device.doc);
    if (auto* computer = dynamic_cast<CComputerTgtDev*>(&device))
        return std::make_unique<CComputerTgtPage>(computer, device.doc);
    return std::make_unique<CPlaceholderPage>(&device);
}

} // namespace zevlo
