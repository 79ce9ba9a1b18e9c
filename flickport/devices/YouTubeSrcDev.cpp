/*
 * Keeps copies of search hits under keys of the form "hit:N" and turns the keys the page hands
 * back into transcoding tasks. Remember is called for each hit shown, by ListTitles or by the
 * page; CreateTasks later looks each key up in the same map under the mutex and skips keys it does
 * not know.
 */
#include "YouTubeSrcDev.h"

#include "flickport/conversion/TranscodeTask.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

namespace zevlo {

CYouTubeSrcDev::CYouTubeSrcDev() {
    name = LoadStr(243);
    id = DEVICEID_YouTube;
    bitmapId = 356;
    direction = 0;
}

QString CYouTubeSrcDev::Remember(const CYouTubeResult& hit) {
    const std::lock_guard guard(lock_);
    // The counter only grows, so the first hit is "hit:1" and the next "hit:2", and no key is
    // handed out twice.
    const QString key = QStringLiteral("hit:%1").arg(nextKey_++);
    known_.insert(key, hit);
    return key;
}

QString CYouTubeSrcDev::RowText(CYouTubeResult& hit) {
    return hit.GetTitle() + QLatin1Char('\n') + hit.GetDescription();
}

bool CYouTubeSrcDev::CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) {
    if (!target)
        return false;
    QStringList keys;
    if (paths)
        keys = *paths;
    else if (page)
        page->GetSelectedTitles(keys); // the page clears its checks
    for (const QString& key : keys) {
        CYouTubeResult hit;
        {
            const std::lock_guard guard(lock_);
            const auto found = known_.constFind(key);
            if (found == known_.constEnd())
                continue;
            hit = *found;
        }
        tasks.push_back(std::make_unique<CTranscodeTask>(
            this, target, SanitizeTitleName(hit.GetTitle()), hit.GetDownloadUrl(), false));
    }
    // True even when no key was known and no task was made.
    return true;
}

bool CYouTubeSrcDev::ListTitles(std::vector<SourceTitle>& titles, QString& reason) {
    titles.clear();
    if (OnlineHosts::Read().feedHost.isEmpty()) {
        reason = LoadStr(resources::IDS_ONLINE_NO_FEED_HOST);
        return false;
    }
    if (searchText_.trimmed().isEmpty()) {
        reason = LoadStr(resources::IDS_ONLINE_NO_SEARCH_TEXT);
        return false;
    }
    std::vector<std::unique_ptr<CYouTubeResult>> hits;
    if (CVideoSearchResult::Search(hits, searchText_, 1, 10) < 0) {
        reason = LoadStr(resources::IDS_ONLINE_SEARCH_FAILED);
        return false;
    }
    // Line breaks in the title become spaces so the title stays on one line. The description, with
    // its whitespace collapsed, follows after a line break only when it is not empty.
    for (const auto& hit : hits) {
        QString text = hit->title;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QString description = hit->description.simplified();
        if (!description.isEmpty())
            text += QLatin1Char('\n') + description;
        titles.push_back({Remember(*hit), text});
    }
    return true;
}

} // namespace zevlo
