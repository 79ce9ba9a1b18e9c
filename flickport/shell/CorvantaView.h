#pragma once
// Flickport's main view: the source and target tab strips with the pages of
// the selected devices, the Transfer button between them and the status
// pane along the bottom. It polls the document's queue every 100 ms.

#include "flickport/shell/Pictures.h"
#include "flickport/shell/ProgressText.h"
#include "platform/Guid.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace zevlo {

class CCorvantaDoc;
class CBaseDevice;
class CFlatButton;

struct CTabDescriptor {
    CPicture picture;
    QString name;
    QRect rect; // where it was last placed; empty when not shown
    bool hover = false;
    Guid deviceId;
};

class CDeviceTabHandler : public CEraseHandler {
public:
    explicit CDeviceTabHandler(QWidget* owner);

    void PaintBackground(QPainter& p) override;
    QWidget* GetOwner() override { return owner_; }

    void Clear() { tabs.clear(); }
    void AddTab(const CPicture& picture, const QString& name, const Guid& id);
    // Places tabs, arrows and the selection box for the current geometry.
    void Layout(const QFontMetrics& fm);
    void Draw(QPainter& p);
    // Answers true when the selection changed.
    bool Click(QPoint pt);
    // Answers true when a hover flag changed.
    bool Hover(QPoint pt);
    bool hasSelection() const { return selected >= 0 && selected < static_cast<int>(tabs.size()); }
    Guid selectedId() const {
        return hasSelection() ? tabs[static_cast<std::size_t>(selected)]->deviceId : Guid{};
    }

    QRect pageArea;
    int stripLeft = 0, stripTop = 0, stripRight = 0;
    CPicture selectionBox, pageFrame;
    std::vector<std::unique_ptr<CTabDescriptor>> tabs;
    CTabDescriptor leftArrow, rightArrow;
    int selected = 0;
    QRect selectionRect;

private:
    int contentWidth(const CTabDescriptor& t, const QFontMetrics& fm) const;
    void drawTab(QPainter& p, const CTabDescriptor& t) const;
    QWidget* owner_;
};

struct CStatusPane {
    QRect pane, cancelRect, barRect;
    CPicture slice, rightEnd, leftEnd, barEmpty, barFull, cancel, cancelHot;
    bool idle = true;
    float progress = 0;
    QString text;
    // Percentage, the task's number in its batch and the time left.
    QString detail;
    bool cancelHover = false;
};

class CCorvantaView : public QWidget, public CEraseHandler {
public:
    explicit CCorvantaView(CCorvantaDoc& doc, QWidget* parent = nullptr);
    ~CCorvantaView() override;

    void PaintBackground(QPainter& p) override;
    QWidget* GetOwner() override { return this; }

    CBaseDevice* GetSelectedSource() const;
    // Selects the source tab of the device and shows its page; false when
    // the device has no tab.
    bool SelectSource(const Guid& id);
    CBaseDevice* GetSelectedTarget() const;
    void OnDeviceCommand(int command, std::intptr_t param);
    void FillTabs();
    void PlacePages();
    void PollQueue();
    void OnTransfer();

    CDeviceTabHandler& sourceTabs() { return sourceTabs_; }
    CDeviceTabHandler& targetTabs() { return targetTabs_; }
    const CStatusPane& statusPane() const { return pane_; }
    CFlatButton* transferButton() const { return transfer_; }
    QWidget* pageOf(const CBaseDevice* device) const;
    // Who hears of a queue that finished while the window was not in front
    // (the desktop's notifications unless replaced).
    void SetNotifier(std::shared_ptr<INotifier> notifier) { notifier_ = std::move(notifier); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void layout();
    void drawPane(QPainter& p);
    void updateTransfer();

    CCorvantaDoc& doc_;
    CDeviceTabHandler sourceTabs_, targetTabs_;
    CStatusPane pane_;
    CFlatButton* transfer_ = nullptr;
    CPicture background_;
    QTimer timer_;
    int listenerId_ = 0;
    bool lastIdle_ = true;
    QString lastText_;
    float lastProgress_ = 0;
    std::shared_ptr<INotifier> notifier_;
};

} // namespace zevlo
