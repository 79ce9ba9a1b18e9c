#pragma once
// The online video source's page: a search box, the hits ten at a time with
// their small pictures and descriptions, and paging. Searches and pictures
// are fetched in the background; the window keeps running meanwhile.

#include "flickport/devices/DevicePage.h"
#include "flickport/devices/YouTubeSearch.h"
#include "platform/Guid.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;

namespace zevlo {

using namespace guid_literals;

class CExStatic;
class CFlatButton;
class CMediaListCtrl;
class CYouTubeSrcDev;

class CYouTubeSrcPage final : public CDevicePage {
public:
    static constexpr Guid kClassId = "{3D7F1B2A-9C4E-4F85-A1D6-5E08B7C92F14}"_guid;

    explicit CYouTubeSrcPage(CYouTubeSrcDev& device, QWidget* parent = nullptr);
    ~CYouTubeSrcPage() override;

    int GetTemplateId() const override { return 357; }
    void SetBackground(CEraseHandler* handler) override;
    // The keys of the checked hits (the highlighted ones when the user
    // agrees and none is checked); the checks are cleared.
    void GetSelectedTitles(QStringList& titles) override;

    // The search button and Enter: from the first hit on.
    void OnSearch();
    // Asks for the page of hits from startIndex on; an answer still due
    // for an earlier request is dropped.
    void RunSearch();
    void OnForward();
    void OnBack();
    // Opens the first highlighted hit's watch page in the browser.
    void OpenSelectedHit();

    // True from a request until its answer was shown.
    bool searching() const;
    // Thumbnails still being fetched.
    int thumbnailsPending() const { return static_cast<int>(thumbReplies_.size()); }

    QLineEdit* searchEdit() const { return edit_; }
    CMediaListCtrl* hitList() const { return list_; }
    CExStatic* resultLabel() const { return result_; }
    CFlatButton* searchButton() const { return search_; }
    CFlatButton* forwardButton() const { return forward_; }
    CFlatButton* backButton() const { return back_; }

    int startIndex = 1;
    int pageSize = 10;
    int totalResults = 0;
    std::vector<std::unique_ptr<CYouTubeResult>> results;

    // Opens an address in the web browser; tests replace it.
    static std::function<bool(const QUrl&)>& UrlOpener();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnSearchAnswer(QNetworkReply* reply);
    void FetchThumbnail(int row, const QString& address);
    void DropThumbnails();

    CYouTubeSrcDev* device_;
    QLineEdit* edit_;
    CMediaListCtrl* list_;
    CExStatic* searchLabel_;
    CFlatButton* search_;
    CFlatButton* forward_;
    CFlatButton* back_;
    CExStatic* result_;
    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> searchReply_;
    std::vector<QPointer<QNetworkReply>> thumbReplies_;
    // The device's keys of the hits shown, in list order.
    QStringList keys_;
};

} // namespace zevlo
