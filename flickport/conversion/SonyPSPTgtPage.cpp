/*
 * Hands the handheld page a lambda that gives the PSP's video folder, or an empty path without a
 * handheld; the lambda holds the device by reference.
 */
#include "SonyPSPTgtPage.h"

#include "SonyPSPTarget.h"

namespace zevlo {

CSonyPSPTgtPage::CSonyPSPTgtPage(CSonyPSPTgtDev& device, QWidget* parent)
    : CHandheldPage(
          device.doc, [&device] { return device.present() ? device.videoFolder() : QString(); },
          /*checks*/ false, parent) {
    setObjectName(QStringLiteral("327"));
}

} // namespace zevlo
