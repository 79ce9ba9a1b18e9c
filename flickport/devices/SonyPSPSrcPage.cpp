/*
 * Lists the handheld's video folder with check boxes; the checked paths are the selected titles,
 * and the checks are cleared once their tasks are queued.
 */
#include "SonyPSPSrcPage.h"

#include "SonyPSPSource.h"
#include "flickport/shell/MediaListCtrl.h"

namespace zevlo {

CSonyPSPSrcPage::CSonyPSPSrcPage(CSonyPSPSrcDev& device, QWidget* parent)
    : CHandheldPage(
          device.doc, [&device] { return device.present() ? device.videoFolder() : QString(); },
          /*checks*/ true, parent) {
    setObjectName(QStringLiteral("356"));
}

void CSonyPSPSrcPage::GetSelectedTitles(QStringList& titles) {
    list_->GetCheckedPaths(titles);
}

void CSonyPSPSrcPage::OnTasksQueued() {
    list_->ClearChecks();
}

} // namespace zevlo
