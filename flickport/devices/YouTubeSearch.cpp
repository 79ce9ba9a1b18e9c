/*
 * Talks to the online video service through two base addresses read from the user's settings on
 * each call, with nothing cached between calls. Search builds the feed address and fetches it with
 * FetchBytes, which blocks its caller but keeps events flowing through a local loop. It then hands
 * the XML to ParseFeed, which turns each entry into a CYouTubeResult. A hit's GetDownloadUrl
 * prefers the media address read from the feed; otherwise it fetches the hit's watch page and cuts
 * the stream address out of its text with StreamAddressFromPage.
 */
#include "YouTubeSearch.h"

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <tinyxml2.h>

namespace zevlo {

namespace {

// Gives an empty string rather than null when the child or its text is missing, so callers can
// pass the result straight to QString::fromUtf8 or QByteArray.
const char* childText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    const char* text = e ? e->GetText() : nullptr;
    return text ? text : "";
}

// A null group is allowed, since an entry need not have "media:group"; any missing piece gives an
// empty address.
QString childUrl(const tinyxml2::XMLElement* group, const char* name) {
    const tinyxml2::XMLElement* e = group ? group->FirstChildElement(name) : nullptr;
    const char* url = e ? e->Attribute("url") : nullptr;
    return url ? QString::fromUtf8(url) : QString();
}

// The text from start up to the next double quote at or after from.
QString valueAfter(const QString& text, qsizetype start, qsizetype from) {
    if (from > text.size())
        return {};
    // The search starts one past the value's start, so the value's first character is never taken
    // as its closing quote.
    const qsizetype quote = text.indexOf(QLatin1Char('"'), from);
    if (quote < 0 || quote < start)
        return {};
    return text.mid(start, quote - start);
}

} // namespace

OnlineHosts OnlineHosts::Read() {
    const RegKey online(Hive::CurrentUser,
                        QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Online"));
    return {NormalizeBaseAddress(online.readString(QStringLiteral("FeedHost"))),
            NormalizeBaseAddress(online.readString(QStringLiteral("WebHost")))};
}

QString NormalizeBaseAddress(const QString& stored) {
    QString base = stored.trimmed();
    if (base.isEmpty())
        return {};
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QUrl FeedRequestUrl(const QString& feedBase, const QString& query, int startIndex, int maxCount) {
    // The query is percent-encoded on its own, so a space (which becomes "%20") or an "&" cannot
    // break the query string.
    const QByteArray encoded = QUrl::toPercentEncoding(query);
    const QString address =
        feedBase + QStringLiteral("/feeds/api/videos?vq=") + QString::fromLatin1(encoded) +
        QStringLiteral("&start-index=%1&max-results=%2&format=5").arg(startIndex).arg(maxCount);
    return QUrl(address, QUrl::StrictMode);
}

int ParseFeed(const QByteArray& xml, std::vector<std::unique_ptr<CYouTubeResult>>& results) {
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.constData(), static_cast<std::size_t>(xml.size()));
    const tinyxml2::XMLElement* root = doc.RootElement();
    // A parse error or a missing root gives -1 before anything is appended; otherwise entries are
    // appended to results, which is never cleared here.
    if (doc.Error() || !root)
        return -1;
    bool ok = false;
    // A missing, non-numeric or negative total counts as 0, and the entries are still read.
    int total = QByteArray(childText(root, "openSearch:totalResults")).trimmed().toInt(&ok);
    if (!ok || total < 0)
        total = 0;
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement("entry"); entry;
         entry = entry->NextSiblingElement("entry")) {
        auto hit = std::make_unique<CYouTubeResult>();
        hit->title = QString::fromUtf8(childText(entry, "title"));
        hit->description = QString::fromUtf8(childText(entry, "content"));
        const tinyxml2::XMLElement* group = entry->FirstChildElement("media:group");
        hit->playerUrl = childUrl(group, "media:player");
        hit->thumbnailUrl = childUrl(group, "media:thumbnail");
        hit->mediaUrl = childUrl(group, "media:content");
        results.push_back(std::move(hit));
    }
    return total;
}

QString StreamAddressFromPage(const QString& pageText, const QString& webBase) {
    if (webBase.isEmpty())
        return {};
    // Markers are looked for only after "swfArgs" when the page has it, otherwise in the whole
    // text.
    const qsizetype cut = pageText.indexOf(QStringLiteral("swfArgs"));
    const QString text = cut < 0 ? pageText : pageText.mid(cut);
    const qsizetype t = text.indexOf(QStringLiteral("\"t\":"));
    const qsizetype id = text.indexOf(QStringLiteral("\"video_id\": "));
    if (t < 0 || id < 0)
        return {}; // the page is not one the address can be read from
    // For "t":"abc" at index 0, the value starts at 5 and the quote found from 6 is at 8, giving
    // "abc". The id marker is 12 characters with its trailing space, so its value starts at 13,
    // just past the opening quote.
    const QString token = valueAfter(text, t + 5, t + 6);
    const QString videoId = valueAfter(text, id + 13, id + 14);
    if (token.isEmpty() || videoId.isEmpty())
        return {};
    return webBase + QStringLiteral("/get_video?video_id=%1&t=%2&fmt=18&asv=3")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(videoId)),
                              QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QString SanitizeTitleName(const QString& title) {
    // Each listed character becomes X and the length stays the same: "a:b?" becomes "aXbX".
    static const QString kBad = QStringLiteral("?[]\\/=+<>:;\",*");
    QString name = title;
    for (QChar& c : name)
        if (kBad.contains(c))
            c = QLatin1Char('X');
    return name;
}

bool FetchBytes(const QUrl& url, const QByteArray& agent, QByteArray& body, int timeoutMs) {
    body.clear();
    if (!url.isValid() || url.isRelative())
        return false;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager net;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = net.get(request);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // When the timer fires, abort ends the reply with an error and emits finished, which quits the
    // loop, so a timeout returns false.
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // A reply that has already finished would not signal again, so the loop runs only while the
    // reply is still open; other events are handled meanwhile.
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        body = reply->readAll();
    // The reply is freed here, before the manager it came from goes out of scope.
    delete reply;
    return ok;
}

int CVideoSearchResult::Search(std::vector<std::unique_ptr<CYouTubeResult>>& results,
                               const QString& query, int startIndex, int maxCount) {
    const OnlineHosts hosts = OnlineHosts::Read();
    if (hosts.feedHost.isEmpty())
        return -1;
    QByteArray answer;
    if (!FetchBytes(FeedRequestUrl(hosts.feedHost, query, startIndex, maxCount),
                    QByteArray(kFlickportAgent), answer))
        return -1;
    return ParseFeed(answer, results);
}

QString CYouTubeResult::GetDownloadUrl() {
    if (!mediaUrl.isEmpty())
        return mediaUrl;
    if (playerUrl.isEmpty())
        return {};
    const QString webBase = OnlineHosts::Read().webHost;
    if (webBase.isEmpty())
        return {};
    QByteArray page;
    // Fetching the watch page blocks this call for up to the default 30 seconds.
    if (!FetchBytes(QUrl(playerUrl), QByteArrayLiteral("WinApplication"), page))
        return {};
    return StreamAddressFromPage(QString::fromUtf8(page), webBase);
}

} // namespace zevlo
