#pragma once
// The handheld target's page: how to connect the handheld, and the movies
// already on it.

#include "flickport/devices/HandheldPage.h"
#include "platform/Guid.h"

namespace zevlo {

using namespace guid_literals;

class CSonyPSPTgtDev;

class CSonyPSPTgtPage final : public CHandheldPage {
public:
    static constexpr Guid kClassId = "{2DDAA352-D06F-4011-849E-BE50B10F3F8F}"_guid;
    // The page of the PSP and of the PSP go.
    using DeviceClass = CSonyPSPTgtDev;

    explicit CSonyPSPTgtPage(CSonyPSPTgtDev& device, QWidget* parent = nullptr);
    int GetTemplateId() const override { return 327; }
};

} // namespace zevlo
