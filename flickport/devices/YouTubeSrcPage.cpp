/*
 * Runs the online search on the page without blocking: one network manager owned by the page
 * fetches the feed and each hit's thumbnail, and finished signals bring the answers back.
 * RunSearch clears the shown hits and sends a request that searchReply_ tracks. OnSearchAnswer
 * parses the answer into results, has the device remember each hit so keys_ holds its key, adds a
 * row per hit and starts thumbnail fetches tracked in thumbReplies_. Row n of the list, results[n]
 * and keys_[n] always describe the same hit, and GetSelectedTitles and OpenSelectedHit rely on
 * this.
 */
#include "YouTubeSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/devices/YouTubeSrcDev.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace zevlo {

namespace {

// The picture each row shows until its thumbnail arrives, and keeps when the fetch fails.
constexpr int kNoPicture = 342;

QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kFlickportAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // A transfer that stalls for 30 seconds is aborted and ends with an error.
    request.setTransferTimeout(30000);
    return request;
}

} // namespace

CYouTubeSrcPage::CYouTubeSrcPage(CYouTubeSrcDev& device, QWidget* parent)
    : CDevicePage(parent), device_(&device) {
    setObjectName(QStringLiteral("357"));
    resize(340, 400);
    searchLabel_ = new CExStatic(QStringLiteral("Suchen:"), this);
    searchLabel_->setObjectName(QStringLiteral("1047"));
    searchLabel_->setGeometry(0, 4, 56, 22);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("1048"));
    edit_->setGeometry(58, 0, 244, 28);
    search_ = new CFlatButton(this);
    search_->setObjectName(QStringLiteral("1049"));
    search_->SetPicture(374);
    search_->setGeometry(306, 0, 34, 28);
    search_->setToolTip(QStringLiteral("Suchen"));
    list_ = new CMediaListCtrl(this);
    list_->setObjectName(QStringLiteral("1044"));
    list_->setGeometry(0, 34, 340, 326);
    forward_ = new CFlatButton(this);
    forward_->setObjectName(QStringLiteral("1050"));
    forward_->SetPicture(332);
    forward_->setGeometry(0, 366, 30, 30);
    forward_->setToolTip(QStringLiteral("Weiter"));
    back_ = new CFlatButton(this);
    back_->setObjectName(QStringLiteral("1051"));
    back_->SetPicture(333);
    back_->setGeometry(34, 366, 30, 30);
    back_->setToolTip(QStringLiteral("Zurück"));
    result_ = new CExStatic(LoadStr(278), this);
    result_->setObjectName(QStringLiteral("1052"));
    result_->setGeometry(70, 370, 270, 22);

    AddAnchor(searchLabel_, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(edit_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(search_, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(forward_, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(back_, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(result_, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    net_ = new QNetworkAccessManager(this);

    connect(search_, &QAbstractButton::clicked, this, [this] { OnSearch(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { OnForward(); });
    connect(back_, &QAbstractButton::clicked, this, [this] { OnBack(); });
    list_->onNotify = [this](int code) {
        if (code == CMediaListCtrl::NM_ITEM_DBLCLICK)
            OpenSelectedHit();
    };
}

CYouTubeSrcPage::~CYouTubeSrcPage() {
    // Answers still on their way are not heard any more.
    if (searchReply_) {
        // The disconnect must come before abort: abort emits finished at once, and OnSearchAnswer
        // must not run on a page that is being destroyed.
        searchReply_->disconnect(this);
        searchReply_->abort();
    }
    DropThumbnails();
}

// The QPointer also goes null when the reply is deleted, so this is false once an answer was
// handled or dropped.
bool CYouTubeSrcPage::searching() const { return !searchReply_.isNull(); }

void CYouTubeSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    searchLabel_->SetEraseHandler(handler);
    result_->SetEraseHandler(handler);
    search_->SetEraseHandler(handler);
    forward_->SetEraseHandler(handler);
    back_->SetEraseHandler(handler);
}

void CYouTubeSrcPage::keyPressEvent(QKeyEvent* e) {
    // Enter anywhere on the page starts a new search from the first hit; other keys go to the base
    // page.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        OnSearch();
        return;
    }
    CDevicePage::keyPressEvent(e); // Escape ends there
}

void CYouTubeSrcPage::OnSearch() {
    startIndex = 1;
    RunSearch();
}

void CYouTubeSrcPage::OnForward() {
    // With pageSize 10 and 25 hits, forward goes 1, 11, 21, then min(31, 25) = 25 and stops there.
    // Back from 25 goes 15, 5, then max(-5, 1) = 1.
    if (startIndex >= totalResults)
        return;
    startIndex = std::min(startIndex + pageSize, totalResults);
    RunSearch();
}

void CYouTubeSrcPage::OnBack() {
    if (startIndex <= 1)
        return;
    startIndex = std::max(startIndex - pageSize, 1);
    RunSearch();
}

void CYouTubeSrcPage::DropThumbnails() {
    // Each reply is disconnected before abort, because abort emits finished and its handler would
    // erase from thumbReplies_ while this loop walks it.
    for (const auto& reply : thumbReplies_)
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    thumbReplies_.clear();
}

void CYouTubeSrcPage::RunSearch() {
    // The answer of an earlier request, if still due, is dropped.
    if (searchReply_) {
        // searchReply_ is cleared and the old reply disconnected before the abort, so the old
        // request's finished signal reaches no handler.
        QNetworkReply* old = searchReply_;
        searchReply_ = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    DropThumbnails();
    // Results, keys and rows are emptied together to keep their indices matched; hits the device
    // already remembered still work in CreateTasks.
    results.clear();
    keys_.clear();
    list_->DeleteAllRows();

    const OnlineHosts hosts = OnlineHosts::Read();
    // Without a feed host no request is sent and the total is set to 0, so forward paging does
    // nothing.
    if (hosts.feedHost.isEmpty()) {
        totalResults = 0;
        result_->setText(LoadStr(resources::IDS_ONLINE_NO_FEED_HOST));
        return;
    }
    result_->setText(LoadStr(resources::IDS_ONLINE_SEARCHING));
    QNetworkReply* reply =
        net_->get(makeRequest(FeedRequestUrl(hosts.feedHost, edit_->text(), startIndex, pageSize)));
    searchReply_ = reply;
    // The reply pointer is captured so the handler can tell a stale answer from the current one.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnSearchAnswer(reply); });
}

void CYouTubeSrcPage::OnSearchAnswer(QNetworkReply* reply) {
    // Calling deleteLater first frees the reply on every path, including a stale answer that is
    // then ignored.
    reply->deleteLater();
    if (reply != searchReply_)
        return;
    searchReply_ = nullptr;
    // A network error gives -1, as does an unreadable feed; both leave the list empty.
    totalResults =
        reply->error() == QNetworkReply::NoError ? ParseFeed(reply->readAll(), results) : -1;
    if (totalResults < 0)
        results.clear();

    const CPicture noPicture = LoadPicture(kNoPicture);
    // Each row starts with the default picture; a thumbnail, if the hit has one, replaces it when
    // it arrives, in whatever order the answers come.
    for (int n = 0; n < static_cast<int>(results.size()); ++n) {
        CYouTubeResult& hit = *results[static_cast<std::size_t>(n)];
        keys_ << device_->Remember(hit);
        list_->AddItem(n, CYouTubeSrcDev::RowText(hit), noPicture);
        if (!hit.thumbnailUrl.isEmpty())
            FetchThumbnail(n, hit.thumbnailUrl);
    }
    // Example: startIndex 11, pageSize 10 and total 25 fill string 277 with 11, 20 and 25.
    if (totalResults > 0)
        result_->setText(FormatStr(277, startIndex, startIndex + pageSize - 1, totalResults));
    else
        result_->setText(LoadStr(278));
}

void CYouTubeSrcPage::FetchThumbnail(int row, const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.isRelative())
        return; // keeps the default picture
    QNetworkReply* reply = net_->get(makeRequest(url));
    thumbReplies_.emplace_back(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, row] {
        reply->deleteLater();
        // Removes this reply together with any entry whose reply is already gone, so
        // thumbnailsPending counts only live fetches.
        std::erase_if(thumbReplies_, [reply](const auto& r) { return !r || r == reply; });
        // The row check skips a row the list no longer has.
        if (reply->error() != QNetworkReply::NoError || row >= list_->rowCount())
            return; // the default picture stays; the other hits go on
        QImage image;
        if (!image.loadFromData(reply->readAll()) || image.isNull())
            return;
        CPicture picture;
        // Converting to RGB888 first drops any alpha; the picture is then stretched to 64 by 48,
        // whatever its shape.
        picture.image = image.convertToFormat(QImage::Format_RGB888)
                            .scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
        list_->SetItemPicture(row, picture);
    });
}

void CYouTubeSrcPage::OpenSelectedHit() {
    const QModelIndexList selected =
        list_->selectionModel() ? list_->selectionModel()->selectedRows() : QModelIndexList();
    // The lowest highlighted row wins; when none is highlighted, the current row is used.
    int row = -1;
    for (const QModelIndex& index : selected)
        if (row < 0 || index.row() < row)
            row = index.row();
    if (row < 0 && list_->currentIndex().isValid())
        row = list_->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(results.size()))
        return;
    const QString player = results[static_cast<std::size_t>(row)]->GetPlayerUrl();
    if (!player.isEmpty())
        UrlOpener()(QUrl(player));
}

void CYouTubeSrcPage::GetSelectedTitles(QStringList& titles) {
    titles.clear();
    std::vector<int> rows;
    // Checked rows are turned into the device keys in keys_, which CreateTasks accepts as paths;
    // rows outside keys_ are skipped.
    list_->GetCheckedIndexes(rows, true);
    for (int i : rows)
        if (i >= 0 && i < keys_.size())
            titles << keys_[i];
    list_->ClearChecks();
}

std::function<bool(const QUrl&)>& CYouTubeSrcPage::UrlOpener() {
    // A single opener shared by all pages, so replacing it changes what every page opens addresses
    // with.
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

} // namespace zevlo
