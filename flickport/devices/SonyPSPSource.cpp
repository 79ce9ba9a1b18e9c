/*
 * Tracks whether the handheld is plugged in. Scan runs at construction and on each drive arrival
 * or removal command, and TitleFolder offers the video folder only while a handheld is present and
 * the folder exists.
 */
#include "SonyPSPSource.h"

#include "Handheld.h"
#include "platform/StringTable.h"

#include <QFileInfo>

namespace zevlo {

namespace {
enum { CMD_DEVICE_ARRIVED = 102, CMD_DEVICE_REMOVED = 103 };
} // namespace

CSonyPSPSrcDev::CSonyPSPSrcDev() {
    name = LoadStr(220);
    id = DEVICEID_PSPSource;
    bitmapId = 340;
    direction = 0;
    Scan();
}

void CSonyPSPSrcDev::Scan() {
    const QString root = FindHandheldRoot();
    present_ = !root.isEmpty();
    if (present_)
        videoFolder_ = HandheldVideoFolder(root);
}

void CSonyPSPSrcDev::OnDeviceCommand(int command, int) {
    if (command == CMD_DEVICE_ARRIVED || command == CMD_DEVICE_REMOVED)
        Scan();
}

QString CSonyPSPSrcDev::TitleFolder() const {
    return present_ && QFileInfo(videoFolder_).isDir() ? videoFolder_ : QString();
}

} // namespace zevlo
