#pragma once
// The online video source: hits of the video service's search, converted
// straight from their stream addresses over the network.

#include "flickport/devices/Device.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SourceTitles.h"
#include "flickport/devices/YouTubeSearch.h"

#include <QHash>

#include <mutex>

namespace zevlo {

// A source whose titles are the hits of a search: the terminal hands it the
// search text.
class ISearchTextSource : public virtual IUnknown {
public:
    virtual void SetSearchText(const QString& text) = 0;
};

class CYouTubeSrcDev final : public CSourceDevice, public ISourceTitles, public ISearchTextSource {
public:
    static constexpr Guid kDeviceId = DEVICEID_YouTube;
    CYouTubeSrcDev();

    // The hits named (by the keys Remember gave), or the page's checked
    // hits; each gives a task named by its sanitized title whose source
    // path is the hit's stream address, fetched now.
    bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) override;
    bool SourceStillThere(const QString& sourcePath) const override {
        return !sourcePath.isEmpty();
    }
    // The first page of hits of the search text given.
    bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) override;
    void SetSearchText(const QString& text) override { searchText_ = text; }

    // Keeps a copy of a hit the page shows, for CreateTasks; answers the
    // key the page hands back as the hit's title.
    QString Remember(const CYouTubeResult& hit);
    // The page's row text of a hit: title, a line break, description.
    static QString RowText(CYouTubeResult& hit);

private:
    QString searchText_;
    mutable std::mutex lock_;
    QHash<QString, CYouTubeResult> known_;
    int nextKey_ = 1;
};

} // namespace zevlo
