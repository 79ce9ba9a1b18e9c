#pragma once
// Devices are made by the object factory, like the media graph's filters:
// each device class registers under its device identifier in the device
// category, and the document makes one of each, in the order of their
// places. A device's page is a class of its own, registered by the shell
// under the page class the device names.

#include "flickport/devices/Device.h"
#include "platform/ObjectFactory.h"

#include <typeinfo>

namespace zevlo {

inline constexpr Guid CATID_FlickportDevice = "{3E0C5D2A-9B71-4F0E-A6D4-1C8B7E25F940}"_guid;

// Places run from 0 (the first source tab) upwards; sources and targets
// share one sequence, as the document lists them.
template <class Device> void RegisterDeviceClass(int place, const Guid& pageClass = GUID_NULL) {
    ClassInfo info;
    info.clsid = Device::kDeviceId;
    info.name = typeid(Device).name();
    info.category = CATID_FlickportDevice;
    // The factory lists a category by falling merit: earlier places first.
    info.merit = static_cast<std::uint32_t>(0x7fffffff - place);
    info.create = [pageClass]() -> std::shared_ptr<IUnknown> {
        auto device = std::make_shared<Device>();
        device->pageClass = pageClass;
        return device;
    };
    ObjectFactory::instance().registerClass(std::move(info));
}

// One of each registered device, in the order of their places.
std::vector<std::shared_ptr<CBaseDevice>> CreateRegisteredDevices();

} // namespace zevlo
