/*
 * Builds Cutbay's main window over a freshly created document and gives tests shortcuts to tracks,
 * clip insertion and numbered commands. The fixture member is declared first, so its registrations
 * and handlers are in place before doc and frame are built, and they are undone only after the
 * frame is destroyed. view and editor are plain pointers taken from the frame.
 */
#include "EditorWindowFixture.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace zevlo::test {

// The document must be initialised before the frame is built over it.
EditorWindow::EditorWindow(bool listImportFilter) : fixture(listImportFilter) {
    EXPECT_TRUE(doc.OnNewDocument());
    frame = std::make_unique<cutbay::CMainFrame>(doc);
    frame->resize(1280, 900);
    frame->show();
    view = frame->View();
    editor = view->Editor();
}

EditorWindow::~EditorWindow() = default;

bool EditorWindow::Activate() {
    frame->activateWindow();
    // Returns false if the window does not become active within QTest's default wait.
    return QTest::qWaitForWindowActive(frame.get());
}

std::shared_ptr<edit::ITimelineTrack> EditorWindow::Track(int index) const {
    std::shared_ptr<edit::ITimelineTrack> t;
    doc.GetTimeline()->GetTrack(index, t);
    return t;
}

std::uint64_t EditorWindow::InsertClip(int track, const std::shared_ptr<edit::ITimelineClip>& clip,
                                       std::int64_t at) {
    EXPECT_TRUE(clip);
    std::uint64_t h = 0;
    EXPECT_EQ(Track(track)->InsertClip(at, clip, h), S_OK);
    // Refreshes the view so the editor shows the new clip before a test reads its geometry.
    view->Refresh();
    return h;
}

bool EditorWindow::Enabled(int command) {
    // Updates the commands first, so the enabled state matches the current document.
    frame->UpdateCommands();
    return frame->Command(command)->isEnabled();
}

void EditorWindow::Run(int command) {
    // A failing ASSERT returns from this function, so a disabled command is never triggered.
    ASSERT_TRUE(Enabled(command)) << command;
    frame->Command(command)->trigger();
}

} // namespace zevlo::test
