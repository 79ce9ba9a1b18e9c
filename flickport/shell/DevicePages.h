#pragma once
// Flickport's devices and their pages, in one list: a device is added with
// one registration line in RegisterFlickportDevices. The device class comes
// from the device model; its page class from the shell. A page class makes
// its page from the device it belongs to (a constructor taking the device).

#include "flickport/devices/DevicePage.h"
#include "flickport/devices/DeviceRegistry.h"

#include <memory>
#include <type_traits>

namespace zevlo {

inline constexpr Guid CATID_FlickportDevicePage = "{94F593F5-AA01-4117-BA9F-ECB109B42EEA}"_guid;

// What the factory makes under a page class identifier.
class IDevicePageClass : public virtual IUnknown {
public:
    virtual std::unique_ptr<CDevicePage> CreatePage(CBaseDevice& device) const = 0;
};

template <class Device, class Page> class CDevicePageClass final : public IDevicePageClass {
public:
    std::unique_ptr<CDevicePage> CreatePage(CBaseDevice& device) const override {
        auto* typed = dynamic_cast<Device*>(&device);
        return typed ? std::make_unique<Page>(*typed) : nullptr;
    }
};

// The device class a page is made for: the device registered, or, for a
// page that serves a family of devices (a device and its variants), the
// family's base that the page names as its DeviceClass. One page class is
// registered once for the whole family.
template <class Page, class Device> struct PageDeviceOf { using type = Device; };
template <class Page, class Device>
requires requires {
    typename Page::DeviceClass;
}
struct PageDeviceOf<Page, Device> {
    using type = typename Page::DeviceClass;
};

// Registers a device at its place among the tabs, and its page class (Page
// void: the device shows its picture and name until it has a page).
template <class Device, class Page = void> void RegisterDevice(int place) {
    if constexpr (std::is_void_v<Page>) {
        RegisterDeviceClass<Device>(place);
    } else {
        ClassInfo page;
        page.clsid = Page::kClassId;
        page.name = typeid(Page).name();
        page.category = CATID_FlickportDevicePage;
        page.create = [] {
            return std::make_shared<
                CDevicePageClass<typename PageDeviceOf<Page, Device>::type, Page>>();
        };
        ObjectFactory::instance().registerClass(std::move(page));
        RegisterDeviceClass<Device>(place, Page::kClassId);
    }
}

// Every device of Flickport, in the order of the tabs. Safe to call again.
void RegisterFlickportDevices();

// The page of a device: its page class's, or the picture-and-name page.
std::unique_ptr<CDevicePage> CreateDevicePage(CBaseDevice& device);

} // namespace zevlo
