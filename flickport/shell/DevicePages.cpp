/*
 * Registers every device with its tab place and page class once per process. Also builds a
 * device's page through the object factory, falling back to a placeholder page.
 */
#include "DevicePages.h"

#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/ComputerTgtPage.h"
#include "flickport/conversion/SonyPSPTarget.h"
#include "flickport/conversion/SonyPSPTgtPage.h"
#include "flickport/devices/AudioCDSrcDev.h"
#include "flickport/devices/AudioCDSrcPage.h"
#include "flickport/devices/ComputerSrcPage.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SlideShowSrcDev.h"
#include "flickport/devices/SlideShowSrcPage.h"
#include "flickport/devices/SonyPSPSource.h"
#include "flickport/devices/SonyPSPSrcPage.h"
#include "flickport/devices/VideoDVDSrcDev.h"
#include "flickport/devices/VideoDVDSrcPage.h"
#include "flickport/devices/YouTubeSrcDev.h"
#include "flickport/devices/YouTubeSrcPage.h"

#include <mutex>

namespace zevlo {

void RegisterFlickportDevices() {
    // call_once turns repeated calls, even from several threads, into no-ops, so no device or page
    // class is registered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        // The number is the device's place among the tabs; the two PSP target devices share one
        // page class.
        RegisterDevice<CComputerSrcDev, CComputerSrcPage>(0);
        RegisterDevice<CSonyPSPSrcDev, CSonyPSPSrcPage>(1);
        RegisterDevice<CVideoDVDSrcDev, CVideoDVDSrcPage>(2);
        RegisterDevice<CYouTubeSrcDev, CYouTubeSrcPage>(3);
        RegisterDevice<CSlideShowSrcDev, CSlideShowSrcPage>(4);
        RegisterDevice<CAudioCDSrcDev, CAudioCDSrcPage>(5);
        RegisterDevice<CComputerTgtDev, CComputerTgtPage>(6);
        RegisterDevice<CSonyPSPTgtDev, CSonyPSPTgtPage>(7);
        RegisterDevice<CSonyPSPGoTgtDev, CSonyPSPTgtPage>(8);
    });
}

std::unique_ptr<CDevicePage> CreateDevicePage(CBaseDevice& device) {
    // Three cases end in the placeholder page that shows picture and name: the device has no page
    // class, the factory fails, or CreatePage returns null because the device is not of the page's
    // device type.
    if (!device.pageClass.isNull()) {
        std::shared_ptr<IDevicePageClass> pageClass;
        if (SUCCEEDED(CoCreateInstance(device.pageClass, pageClass)))
            if (auto page = pageClass->CreatePage(device))
                return page;
    }
    return std::make_unique<CPlaceholderPage>(device);
}

} // namespace zevlo
