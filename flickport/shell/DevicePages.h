#pragma once
// Makes the page window of a device: the computer source and target have
// their own pages; devices whose page is still to come get a placeholder.

#include "flickport/devices/DevicePage.h"

#include <memory>

namespace zevlo {

class CBaseDevice;

std::unique_ptr<CDevicePage> CreateDevicePage(CBaseDevice& device);

} // namespace zevlo
