/*
 * Fills in the fixed fields of the computer source and of placeholder sources; each gets its name
 * from the string table and direction 0.
 */
#include "PendingDevices.h"

#include "platform/StringTable.h"

namespace zevlo {

CComputerSrcDev::CComputerSrcDev() {
    name = LoadStr(197);
    bitmapId = 312;
    id = DEVICEID_ComputerSource;
    direction = 0;
}

CPendingSource::CPendingSource(int nameId, int bitmap, const Guid& deviceId) {
    name = LoadStr(nameId);
    bitmapId = bitmap;
    id = deviceId;
    direction = 0;
}

} // namespace zevlo
