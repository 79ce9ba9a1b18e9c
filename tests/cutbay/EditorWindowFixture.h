#pragma once
// Cutbay's main window over a new document, shown at 1280×900, for tests
// that drive the window as a user does: its tracks, the clips put on them
// and its commands by number.

#include "CutbayFixtures.h"
#include "cutbay/app/MainFrame.h"
#include "cutbay/app/VideoView.h"

#include <cstdint>
#include <memory>

namespace zevlo::test {

class EditorWindow {
public:
    // The import filter listed unless told not to.
    explicit EditorWindow(bool listImportFilter = true);
    virtual ~EditorWindow();

    // Makes the window the active one, so that keys reach it.
    bool Activate();
    std::shared_ptr<edit::ITimelineTrack> Track(int index) const;
    // Puts a clip on a document track and shows it; the clip's handle.
    std::uint64_t InsertClip(int track, const std::shared_ptr<edit::ITimelineClip>& clip,
                             std::int64_t at);
    bool Enabled(int command);
    // Triggers a command, which must be enabled.
    void Run(int command);

    CutbayFixture fixture;
    cutbay::CVideoDoc doc;
    std::unique_ptr<cutbay::CMainFrame> frame;
    cutbay::CVideoView* view = nullptr;
    cutbay::CMultitrackCtrl* editor = nullptr;
};

} // namespace zevlo::test
