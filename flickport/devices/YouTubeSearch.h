#pragma once
// Search hits of the online video service: the feed request, reading the
// feed's entries, and the stream address of a hit (from its watch page, or
// the direct media address the feed names).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace zevlo {

class CYouTubeResult;

// One search hit. Hits are deleted through their concrete type.
class CVideoSearchResult {
public:
    virtual QString GetTitle() = 0;
    virtual QString GetDescription() = 0;
    virtual QString GetDownloadUrl() = 0;
    virtual QString GetThumbnailUrl() = 0;
    virtual QString GetPlayerUrl() = 0;

    // Asks the feed host for the hits from startIndex (1-based) on, at most
    // maxCount, and appends one hit per feed entry to results. Answers the
    // total the service reports, or -1 when the request failed (nothing is
    // appended then). Waits for the answer with a local event loop.
    static int Search(std::vector<std::unique_ptr<CYouTubeResult>>& results, const QString& query,
                      int startIndex, int maxCount);

protected:
    ~CVideoSearchResult() = default;
};

class CYouTubeResult final : public CVideoSearchResult {
public:
    QString GetTitle() override { return title; }
    QString GetDescription() override { return description; }
    // The direct media address when the feed gave one; otherwise the
    // address made from the watch page's markers (fetched now), or empty
    // when the page cannot be read or lacks a marker.
    QString GetDownloadUrl() override;
    QString GetThumbnailUrl() override { return thumbnailUrl; }
    QString GetPlayerUrl() override { return playerUrl; }

    QString title;
    QString description;
    QString playerUrl;
    QString thumbnailUrl;
    // "media:content url=…" inside "media:group": the stream itself.
    QString mediaUrl;
};

// The hosts the online source talks to (settings section "Online": FeedHost,
// WebHost), as base addresses; a bare host name gets "http://".
struct OnlineHosts {
    QString feedHost;
    QString webHost;
    static OnlineHosts Read();
};

// A base address as stored, with "http://" in front of a bare host name
// and without a trailing "/"; empty stays empty.
QString NormalizeBaseAddress(const QString& stored);

// The feed request for a query (percent-encoded), start index and count.
QUrl FeedRequestUrl(const QString& feedBase, const QString& query, int startIndex, int maxCount);

// Reads a feed answer: the total ("openSearch:totalResults", 0 when
// missing), and one hit per "entry" appended to results. -1 without a root
// element (nothing appended).
int ParseFeed(const QByteArray& xml, std::vector<std::unique_ptr<CYouTubeResult>>& results);

// The stream address from a watch page's text: the "t" and "video_id"
// markers after "swfArgs". Empty when a marker is missing or no web host is set.
QString StreamAddressFromPage(const QString& pageText, const QString& webBase);

// A hit's title as a title name: ? [ ] \ / = + < > : ; " , * become X.
QString SanitizeTitleName(const QString& title);

// Fetches an address with the given agent name and waits for it with a
// local event loop (the window keeps running). False on any network error
// or HTTP failure status, or after timeoutMs.
bool FetchBytes(const QUrl& url, const QByteArray& agent, QByteArray& body, int timeoutMs = 30000);

// The agent names the requests carry.
inline constexpr char kFlickportAgent[] = "Flickport";

} // namespace zevlo
