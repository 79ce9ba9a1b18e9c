/*
 * Checks that adding a source takes only a device class, a page class and one RegisterDevice call.
 * After that call the document builds ten devices with the new one last, the view gives it a page
 * of its page class parented to the view, and its tasks come from that page's selection. The
 * fixture's destructor unregisters both class ids from the ObjectFactory, so a registration made
 * in one test never carries into a document built in another.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/DevicePage.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SlideShowSrcPage.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/CorvantaView.h"
#include "flickport/shell/DevicePages.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// A source a test adds: the device class, its page class and, in the test
// below, the one line that registers both.
class CFakeCameraSrcDev final : public CSourceDevice {
public:
    static constexpr Guid kDeviceId = "{D190D7DE-64BA-439D-89C9-5A4D69FB94FF}"_guid;
    // Sets the fields the document looks up by: the name FindDeviceByName matches and the id the
    // test compares against.
    CFakeCameraSrcDev() {
        name = QStringLiteral("Kamera");
        bitmapId = 312;
        id = kDeviceId;
    }
};

class CFakeCameraPage final : public CDevicePage {
public:
    static constexpr Guid kClassId = "{507D9857-41B3-4374-83E1-0DF281FCAE97}"_guid;
    // Keeps a reference, so the device must outlive the page; here the page lives in the device's
    // own page member.
    explicit CFakeCameraPage(CFakeCameraSrcDev& device) : device_(device) {}
    void GetSelectedTitles(QStringList& titles) override {
        // The path embeds the device name, so with name Kamera the task gets source path
        // /kamera/Kamera/Ausflug.mp4 and title Ausflug, the file name without extension.
        titles = {QStringLiteral("/kamera/%1/Ausflug.mp4").arg(device_.name)};
    }

private:
    CFakeCameraSrcDev& device_;
};

class DeviceRegistry : public ::testing::Test, private test::FlickportReady {
protected:
    ~DeviceRegistry() override {
        ObjectFactory::instance().unregisterClass(CFakeCameraSrcDev::kDeviceId);
        ObjectFactory::instance().unregisterClass(CFakeCameraPage::kClassId);
    }
};

} // namespace

TEST_F(DeviceRegistry, ANewSourceIsOneDeviceClassOnePageClassAndOneLine) {
    // The new device lands after the nine a document has without registration, which is why the
    // count is ten and back() is the camera.
    RegisterDevice<CFakeCameraSrcDev, CFakeCameraPage>(9);

    CCorvantaDoc doc;
    ASSERT_EQ(doc.devices().size(), 10u);
    auto& camera = *doc.devices().back();
    EXPECT_EQ(camera.id, CFakeCameraSrcDev::kDeviceId);
    EXPECT_EQ(camera.doc, &doc);
    EXPECT_EQ(doc.FindDeviceByName(QStringLiteral("Kamera"), 0), &camera);

    // The view makes each device's page through its page class.
    CCorvantaView view(doc);
    // The page only exists once the view has been constructed, so this cast must come after the
    // view.
    auto* page = dynamic_cast<CFakeCameraPage*>(camera.page.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &view);
    EXPECT_NE(dynamic_cast<CSlideShowSrcPage*>(doc.FindDevice(DEVICEID_SlideShow)->page.get()),
              nullptr);

    // Its tasks come from its page's selection like any source's.
    TaskList tasks;
    auto* target = dynamic_cast<CTargetDevice*>(doc.FindDevice(DEVICEID_Computer));
    // Passing nullptr for the paths makes CreateTasks ask the page for its selection.
    ASSERT_TRUE(dynamic_cast<CSourceDevice&>(camera).CreateTasks(tasks, target, nullptr));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->GetTitleName(), QStringLiteral("Ausflug"));
    EXPECT_EQ(tasks[0]->GetSourcePath(), QStringLiteral("/kamera/Kamera/Ausflug.mp4"));
}

TEST_F(DeviceRegistry, WithoutRegistrationTheDeviceIsNotThere) {
    CCorvantaDoc doc;
    EXPECT_EQ(doc.devices().size(), 9u);
    EXPECT_EQ(doc.FindDevice(CFakeCameraSrcDev::kDeviceId), nullptr);
}
