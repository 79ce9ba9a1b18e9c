#pragma once
// The page of a handheld, as target and as source: how to connect it, and
// the movies in its VIDEO folder. Without a handheld the list is empty; it
// follows the device when a drive comes or goes, a task ends, or files of
// a folder change.

#include "flickport/devices/DevicePage.h"

#include <functional>

namespace zevlo {

class CCorvantaDoc;
class CExStatic;
class CMediaListCtrl;

class CHandheldPage : public CDevicePage {
public:
    // The instruction shown on both pages (two blanks after "anschließend"
    // as the device's manual has it).
    static const QString& InstructionText();

    void SetBackground(CEraseHandler* handler) override;
    void OnFirstShow() override { Refresh(); }
    void OnDeviceCommand(int command, std::intptr_t param) override;

    // Shows the handheld's movies; a subfolder of them opened in the list
    // stays shown while it exists.
    void Refresh();
    CMediaListCtrl* mediaList() const { return list_; }

protected:
    // folder: the VIDEO folder while a handheld is connected, else empty.
    CHandheldPage(CCorvantaDoc* doc, std::function<QString()> folder, bool checks,
                  QWidget* parent = nullptr);

    CMediaListCtrl* list_;

private:
    CCorvantaDoc* doc_;
    std::function<QString()> folder_;
    CExStatic* instruction_;
    CExStatic* contentLabel_;
};

} // namespace zevlo
