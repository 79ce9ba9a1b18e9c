/*
 * Makes one device of each class listed in the device category, in the factory's listing order; a
 * class whose creation fails is left out.
 */
#include "DeviceRegistry.h"

namespace zevlo {

std::vector<std::shared_ptr<CBaseDevice>> CreateRegisteredDevices() {
    std::vector<std::shared_ptr<CBaseDevice>> devices;
    auto& factory = ObjectFactory::instance();
    for (const ClassInfo& info : factory.classesInCategory(CATID_FlickportDevice)) {
        std::shared_ptr<CBaseDevice> device;
        if (SUCCEEDED(factory.create(info.clsid, device)))
            devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace zevlo
