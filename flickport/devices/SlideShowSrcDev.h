#pragma once
// The slideshow source: a list of pictures, each shown for its own number
// of seconds, and an optional music file, made into one movie by the
// editing library's render engine. The whole list is one title; the list
// lives in the slideshow file and is saved whenever it changes.

#include "editlib/RenderEngine.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SlideShowFile.h"
#include "flickport/devices/SourceTitles.h"

#include <map>
#include <memory>
#include <vector>

namespace zevlo {

class CSlideShowSrcDev final : public CSourceDevice, public ISourceTitles {
public:
    static constexpr Guid kDeviceId = DEVICEID_SlideShow;
    // Reads the slideshow file at its usual place.
    CSlideShowSrcDev();
    // Reads (and later writes) the slideshow file at path.
    explicit CSlideShowSrcDev(const QString& settingsFile);
    // Saves the list, then releases the engine.
    ~CSlideShowSrcDev() override;

    HRESULT BuildVideoSource(CTargetDevice* target, CTranscodeTask* task) override;
    // One task "Diashow" for the whole list, with the engine's graph as
    // its own graph; given paths and the page's selection do not matter.
    bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) override;
    // The task's source path is empty: the slideshow is always there.
    bool SourceStillThere(const QString&) const override { return true; }
    // The slides as the page lists them.
    bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) override;

    // Describes the list as a timeline (a picture group of one track of
    // stills, a sound group with the music cut at the last picture's end)
    // and makes the render engine and its graph for it.
    HRESULT BuildTimeline();
    // The page's text of slide i ("name\nDauer:\t5.00 Sekunden").
    QString SlideText(int index) const;

    // ---- changing the list; each change is saved at once
    // A new slide of 5 seconds after the slide at index (at the front for -1).
    void InsertSlide(int after, const QString& picturePath);
    // Removes the slides at these indexes.
    void RemoveSlides(std::vector<int> indexes);
    void SetDuration(int index, float seconds);
    void SetMusic(const QString& path);
    // Writes the slideshow file now; false (and the user told once per
    // failure) when it could not be written, the old file then stays.
    bool Save();
    // Why the last save failed; empty after a good one.
    const QString& lastSaveError() const { return lastSaveError_; }

    std::vector<CSlideInfo> slides;
    MediaType videoType;
    MediaType audioType;
    edit::TimelinePtr timeline;
    std::shared_ptr<edit::CRenderEngine> renderEngine;
    REFERENCE_TIME totalTime = 0;
    QString settingsPath;
    QString musicPath;

private:
    // What the engine reads for a picture: the file itself, or, for a
    // picture the engine's reader does not know, a PNG copy decoded by Qt.
    QString readablePicture(const QString& path);
    QString decodedPicture(const QString& path);

    // Engines of earlier builds whose graphs a task or a preview still
    // holds: releasing them would stop those graphs.
    std::vector<std::shared_ptr<edit::CRenderEngine>> retired_;
    QString lastSaveError_;
    QString pictureCache_;
    // What readablePicture answered, by path, size and time of the file.
    std::map<QString, QString> readable_;
};

} // namespace zevlo
