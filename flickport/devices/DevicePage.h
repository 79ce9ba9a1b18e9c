#pragma once
// A device's page: the window shown under the device's tab. It borrows its
// tab strip's background, keeps its controls anchored to its edges, and
// answers what the device model asks of it (the selected titles).

#include "flickport/devices/DeviceView.h"
#include "flickport/shell/Pictures.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>

namespace zevlo {

class CBaseDevice;

class CDevicePage : public QWidget, public CAnchorLogic, public IDeviceView {
public:
    explicit CDevicePage(QWidget* parent = nullptr);

    // The strip's shared background, painted behind the page's controls.
    virtual void SetBackground(CEraseHandler* handler);
    // Called once, when the page is first shown.
    virtual void OnFirstShow() {}
    // The page's dialog template number (its object name in tests).
    virtual int GetTemplateId() const { return 0; }

    CEraseHandler* background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    CEraseHandler* background_ = nullptr;
    bool firstShow_ = true;
};

// The page of a device whose own page is still to come: its picture, its
// name and whether it is connected.
class CPlaceholderPage final : public CDevicePage {
public:
    explicit CPlaceholderPage(CBaseDevice& device, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CBaseDevice* device_;
    CPicture picture_;
};

} // namespace zevlo
