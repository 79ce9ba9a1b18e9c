#pragma once
// The handheld source's page: how to connect the handheld, and its movies
// to check for a transfer.

#include "flickport/devices/HandheldPage.h"
#include "platform/Guid.h"

namespace zevlo {

using namespace guid_literals;

class CSonyPSPSrcDev;

class CSonyPSPSrcPage final : public CHandheldPage {
public:
    static constexpr Guid kClassId = "{D8DFA8D1-AB76-4C87-B49A-3E1853C8C7DF}"_guid;

    explicit CSonyPSPSrcPage(CSonyPSPSrcDev& device, QWidget* parent = nullptr);
    int GetTemplateId() const override { return 356; }
    void GetSelectedTitles(QStringList& titles) override;
    void OnTasksQueued() override;
};

} // namespace zevlo
