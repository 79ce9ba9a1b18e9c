/*
 * Tests the online source page and device against a local HTTP server. Helpers build Atom feeds
 * with openSearch totals and media groups, plus PNG thumbnails, and SetHosts writes the server's
 * address to the settings as both feed host and web host. The fixture swaps the page's URL opener
 * for one that records addresses, and WaitFor pumps the event loop so that network replies can
 * arrive. Tests cover search, paging, thumbnails, double click, late replies, task titles and
 * stream addresses. OnlineConversion serves a generated clip as a hit's stream and runs the
 * transcode task, checking that it succeeds and that a cut-off stream fails without leaving a
 * file.
 */
#include "flickport/controls/FlatButton.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/YouTubeSrcDev.h"
#include "flickport/devices/YouTubeSrcPage.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "flickport/shell/Pictures.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zevlo;
using test::HttpAnswer;

namespace {

// One feed entry. When `player` is empty, no group is written, so `thumbnail` and `media` are
// ignored.
struct Entry {
    QString title;
    QString description;
    QString player;    // empty: no media:group at all
    QString thumbnail; // inside the group; empty: none
    QString media;     // media:content url; empty: none
};

// Escapes the text with toHtmlEscaped before it goes into element text or attributes. The titles
// with < > " & in the sanitizing test pass through here.
QByteArray escape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// With withTotal false, the totalResults element is left out, and ParseFeed then reports 0. Each
// entry always gets a title and content; the group and its children depend on the Entry fields.
QByteArray Feed(int total, const std::vector<Entry>& entries, bool withTotal = true) {
    QByteArray xml = "<?xml version='1.0' encoding='UTF-8'?>\n"
                     "<feed xmlns='http://www.w3.org/2005/Atom' "
                     "xmlns:media='http://search.yahoo.com/mrss/' "
                     "xmlns:openSearch='http://a9.com/-/spec/opensearchrss/1.0/'>\n";
    if (withTotal)
        xml += "<openSearch:totalResults>" + QByteArray::number(total) +
               "</openSearch:totalResults>\n";
    for (const Entry& e : entries) {
        xml += "<entry><title type='text'>" + escape(e.title) + "</title><content type='text'>" +
               escape(e.description) + "</content>";
        if (!e.player.isEmpty()) {
            xml += "<media:group><media:player url='" + escape(e.player) + "'/>";
            if (!e.thumbnail.isEmpty())
                xml +=
                    "<media:thumbnail url='" + escape(e.thumbnail) + "' height='90' width='120'/>";
            if (!e.media.isEmpty())
                xml += "<media:content url='" + escape(e.media) + "' type='video/mp4'/>";
            xml += "</media:group>";
        }
        xml += "</entry>\n";
    }
    return xml + "</feed>\n";
}

// A single-colour image encoded as PNG into memory, so a test can check the scaled thumbnail's
// pixel colour.
QByteArray Png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Both hosts go under the user's online settings key. Empty strings mean no host is set, which the
// no-host test relies on.
void SetHosts(const QString& feed, const QString& web) {
    RegKey online(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\Online");
    online.writeString("FeedHost", feed);
    online.writeString("WebHost", web);
}

// Processes events for up to 20 ms per turn until `done` holds or the deadline passes. A last
// processEvents and a second check let the result reflect the final state; the result is false on
// timeout.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return done();
}

class OnlineSource : public ::testing::Test, private test::FlickportReady {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        SetHosts(server.base(), server.base());
        previousOpener = CYouTubeSrcPage::UrlOpener();
        // Returns true so the page treats every address as opened; the address is only recorded in
        // `opened`.
        CYouTubeSrcPage::UrlOpener() = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    void TearDown() override { CYouTubeSrcPage::UrlOpener() = previousOpener; }

    CYouTubeSrcDev& device() {
        return *dynamic_cast<CYouTubeSrcDev*>(doc.FindDevice(DEVICEID_YouTube));
    }
    // The page is created on first use and owned by the device's `page` member; that member is a
    // base pointer, hence the cast.
    CYouTubeSrcPage& page() {
        if (!device().page)
            device().page = std::make_unique<CYouTubeSrcPage>(device());
        return static_cast<CYouTubeSrcPage&>(*device().page);
    }
    // Types the text and presses Enter in the box; waits for the answer
    // and the pictures.
    void Search(const QString& text) {
        page().searchEdit()->setText(text);
        QTest::keyClick(page().searchEdit(), Qt::Key_Return);
        Settle();
    }
    // Settled means no search is running and no thumbnail download is pending.
    void Settle() {
        ASSERT_TRUE(
            WaitFor([&] { return !page().searching() && page().thumbnailsPending() == 0; }));
    }
    QString label() { return page().resultLabel()->text(); }

    // A feed of `total` hits whose page starts where the request asks.
    void ServePages(int total) {
        for (int start = 1; start <= total; ++start) {
            std::vector<Entry> entries;
            for (int n = start; n < start + 10 && n <= total; ++n)
                entries.push_back({QString("Treffer %1").arg(n),
                                   "Beschreibung",
                                   QString("%1/watch?v=%2").arg(server.base()).arg(n),
                                   {},
                                   {}});
            HttpAnswer a;
            a.contentType = "application/atom+xml";
            a.body = Feed(total, entries);
            server.Set(QString("/feeds/api/videos?vq=katzen&start-index=%1&max-results=10&format=5")
                           .arg(start),
                       a);
        }
    }

    test::LocalHttpServer server;
    CCorvantaDoc doc;
    test::ScopedReporter reporter;
    QStringList opened;
    std::function<bool(const QUrl&)> previousOpener;
};

TEST_F(OnlineSource, PagingThroughTwentyFiveHits) {
    ServePages(25);
    CYouTubeSrcPage& p = page();
    p.show();
    EXPECT_EQ(p.objectName(), "357");
    EXPECT_EQ(label(), "Keine Treffer");
    Search("katzen");
    EXPECT_EQ(label(), "Treffer 1 bis 10 von insgesamt 25 Treffern werden angezeigt");
    ASSERT_EQ(p.hitList()->rowCount(), 10);
    EXPECT_EQ(p.hitList()->row(0).text, "Treffer 1\nBeschreibung");

    struct Step {
        CFlatButton* button;
        int start;
        const char* label;
        const char* firstRow;
    };
    // Forward adds 10 but stops at the last hit (21 goes to 25, not 31). Back subtracts 10 but
    // stops at 1 (5 goes to 1). The label's end is always start + 9, whatever the total, as in "25
    // bis 34".
    const Step steps[] = {
        {p.forwardButton(), 11, "Treffer 11 bis 20 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 11"},
        {p.forwardButton(), 21, "Treffer 21 bis 30 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 21"},
        {p.forwardButton(), 25, "Treffer 25 bis 34 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 25"},
        // At the last hit forward does nothing.
        {p.forwardButton(), 25, "Treffer 25 bis 34 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 25"},
        {p.backButton(), 15, "Treffer 15 bis 24 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 15"},
        {p.backButton(), 5, "Treffer 5 bis 14 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 5"},
        {p.backButton(), 1, "Treffer 1 bis 10 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 1"},
        // At 1 back does nothing.
        {p.backButton(), 1, "Treffer 1 bis 10 von insgesamt 25 Treffern werden angezeigt",
         "Treffer 1"},
    };
    for (const Step& s : steps) {
        const qsizetype asked = server.Requests().size();
        const bool moves = s.start != p.startIndex;
        QTest::mouseClick(s.button, Qt::LeftButton);
        Settle();
        EXPECT_EQ(p.startIndex, s.start);
        EXPECT_EQ(label(), s.label);
        ASSERT_GT(p.hitList()->rowCount(), 0);
        EXPECT_EQ(p.hitList()->row(0).text.section('\n', 0, 0), s.firstRow);
        // A click that moves the start sends one request; a click that stays put sends none.
        EXPECT_EQ(server.Requests().size(), asked + (moves ? 1 : 0)) << s.label;
    }
    // The query goes out percent-encoded, with the agent name.
    Search("a b&c");
    // The space and the ampersand reach the server as %20 and %26.
    EXPECT_EQ(server.Requests().last(),
              "/feeds/api/videos?vq=a%20b%26c&start-index=1&max-results=10&format=5");
    EXPECT_EQ(server.LastHeader("user-agent"), "Flickport");
    EXPECT_EQ(label(), "Keine Treffer"); // that one the server does not know
    EXPECT_EQ(p.hitList()->rowCount(), 0);
}

TEST_F(OnlineSource, ForwardWithoutHitsStaysAtTheFirst) {
    CYouTubeSrcPage& p = page();
    p.show();
    Search("nichts"); // 404: a failed search
    EXPECT_EQ(label(), "Keine Treffer");
    const qsizetype asked = server.Requests().size();
    // With no hits, neither button changes the start or sends a request.
    p.OnForward();
    p.OnBack();
    Settle();
    EXPECT_EQ(p.startIndex, 1);
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(OnlineSource, PicturesArriveAndBrokenOnesKeepTheDefault) {
    const QString b = server.base();
    server.Set("/thumb/red.png", {200, "image/png", Png(120, 90, Qt::red)});
    server.Set("/thumb/garbage.jpg", {200, "image/jpeg", QByteArray(500, 'x')});
    // /thumb/missing.jpg is not there: 404.
    server.Set("/feeds/api/videos",
               {200, "application/atom+xml",
                Feed(4, {{"Rot", "eins", b + "/watch?v=1", b + "/thumb/red.png", {}},
                         {"Kaputt", "zwei", b + "/watch?v=2", b + "/thumb/garbage.jpg", {}},
                         {"Fehlt", "drei", b + "/watch?v=3", b + "/thumb/missing.jpg", {}},
                         {"Ohne Gruppe", "vier", {}, {}, {}}})});
    CYouTubeSrcPage& p = page();
    p.show();
    Search("bilder");
    ASSERT_EQ(p.hitList()->rowCount(), 4);
    // Rows whose picture is broken, missing (404) or absent keep this string-table picture.
    const QImage fallback = LoadPicture(342).image;
    ASSERT_FALSE(fallback.isNull());
    const QImage red = p.hitList()->row(0).picture.image;
    // The 120 x 90 PNG is scaled to 64 x 48; the centre pixel checks that the colour survived.
    EXPECT_EQ(red.size(), QSize(64, 48));
    EXPECT_EQ(QColor(red.pixel(32, 24)), QColor(Qt::red));
    for (int row : {1, 2, 3})
        EXPECT_EQ(p.hitList()->row(row).picture.image, fallback) << row;
    EXPECT_EQ(server.LastHeader("user-agent"), "Flickport");
    EXPECT_EQ(label(), "Treffer 1 bis 10 von insgesamt 4 Treffern werden angezeigt");
    // The entry without a group has no stream address.
    EXPECT_TRUE(p.results[3]->GetDownloadUrl().isEmpty());
    EXPECT_TRUE(p.results[3]->GetPlayerUrl().isEmpty());

    // A double click opens the watch page in the browser.
    p.hitList()->SetFocusedRow(1);
    // Calling the list's notification directly, as a double click does, opens the focused row's
    // watch address (row 1, v=2).
    p.hitList()->onNotify(CMediaListCtrl::NM_ITEM_DBLCLICK);
    EXPECT_EQ(opened, QStringList{b + "/watch?v=2"});
}

TEST_F(OnlineSource, WithoutAFeedHostNothingIsAsked) {
    SetHosts("", "");
    CYouTubeSrcPage& p = page();
    p.show();
    Search("katzen");
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(label().contains("kein Server eingestellt")) << label().toStdString();
}

TEST_F(OnlineSource, ANewSearchDropsTheOlderAnswerAndTheWindowKeepsRunning) {
    HttpAnswer slow{200, "application/atom+xml", Feed(1, {{"Alt", "", "", {}, {}}})};
    slow.delayMs = 2000;
    server.Set("/feeds/api/videos?vq=alt&start-index=1&max-results=10&format=5", slow);
    server.Set("/feeds/api/videos?vq=neu&start-index=1&max-results=10&format=5",
               {200, "application/atom+xml", Feed(1, {{"Neu", "", "", {}, {}}})});
    CYouTubeSrcPage& p = page();
    p.show();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    p.searchEdit()->setText("alt");
    p.OnSearch();
    // OnSearch must return quickly although the server delays its reply by two seconds.
    const qint64 returnedAfter = clock.elapsed();
    EXPECT_TRUE(p.searching());
    EXPECT_LT(returnedAfter, 500);
    // The window's events go on while the server holds its answer back.
    QTest::qWait(1000);
    // At a 50 ms interval, 1000 ms allows about 20 ticks; at least 10 shows that the event loop
    // kept running.
    EXPECT_GE(ticks, 10);
    p.searchEdit()->setText("neu");
    p.OnSearch();
    Settle();
    // Whatever arrives for the older request later is not shown.
    QTest::qWait(1500);
    ASSERT_EQ(p.hitList()->rowCount(), 1);
    // Title "Neu" and an empty description, joined by a newline.
    EXPECT_EQ(p.hitList()->row(0).text, "Neu\n");
    EXPECT_GE(ticks, 20);
}

TEST_F(OnlineSource, TasksTakeTheSanitizedTitleAndTheAddressFromTheWatchPage) {
    const QString b = server.base();
    server.Set("/feeds/api/videos",
               {200, "application/atom+xml",
                Feed(3, {{"a/b: c?", "", b + "/watch?v=abc", {}, {}},
                         {"x[1]=2+3<4>;\"5\",*\\", "", b + "/watch?v=def", {}, {}},
                         {"Ohne Gruppe", "", {}, {}, {}}})});
    // The page has a decoy "t" before swfArgs. The search starts at swfArgs, so the token used is
    // tok/en, sent percent-encoded as tok%2Fen.
    server.Set("/watch", {200, "text/html",
                          "<html>\"t\":\"falsch\" swfArgs = {\"video_id\": \"abc-12\", \"t\":"
                          "\"tok/en\", \"x\": 1}</html>"});
    CComputerTgtDev target;
    CYouTubeSrcPage& p = page();
    p.show();
    Search("titel");
    ASSERT_EQ(p.hitList()->rowCount(), 3);
    for (int row : {0, 1, 2})
        p.hitList()->SetChecked(row, true);
    TaskList tasks;
    ASSERT_TRUE(device().CreateTasks(tasks, &target, nullptr));
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0]->GetTitleName(), "aXbX cX");
    EXPECT_EQ(tasks[1]->GetTitleName(), "xX1XX2X3X4XXX5XXXX");
    EXPECT_EQ(tasks[2]->GetTitleName(), "Ohne Gruppe");
    const QString expected = b + "/get_video?video_id=abc-12&t=tok%2Fen&fmt=18&asv=3";
    EXPECT_EQ(tasks[0]->GetSourcePath(), expected);
    // The watch page is fetched with a different agent name from the feed requests.
    EXPECT_EQ(server.LastHeader("user-agent"), "WinApplication");
    // The hit without a group gets a task, but it has no source.
    EXPECT_TRUE(tasks[2]->GetSourcePath().isEmpty());
    // The checks are cleared afterwards.
    for (int row : {0, 1, 2})
        EXPECT_FALSE(p.hitList()->IsChecked(row));
}

TEST(OnlineStreamAddress, MarkersOfTheWatchPage) {
    const QString web = "http://web.example";
    struct Case {
        const char* page;
        const char* address; // empty: unusable
    } cases[] = {
        {"swfArgs {\"video_id\": \"V1\", \"t\":\"T1\"}",
         "http://web.example/get_video?video_id=V1&t=T1&fmt=18&asv=3"},
        // Without "swfArgs" the whole page is searched.
        {"{\"t\":\"T2\", \"video_id\": \"V2\"}",
         "http://web.example/get_video?video_id=V2&t=T2&fmt=18&asv=3"},
        {"swfArgs {\"video_id\": \"V3\"}", ""},          // no token
        {"swfArgs {\"t\":\"T4\"}", ""},                  // no identifier
        {"swfArgs {\"video_id\": \"V5\", \"t\":\"", ""}, // cut off
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamAddressFromPage(c.page, web), c.address) << c.page;
    // Without a web host, even a complete page gives no address.
    EXPECT_TRUE(StreamAddressFromPage(cases[0].page, "").isEmpty());
}

TEST(OnlineFeed, EntriesAndTotals) {
    std::vector<std::unique_ptr<CYouTubeResult>> hits;
    // Text that is not XML, or empty text, gives -1 and adds no hits.
    EXPECT_EQ(ParseFeed("kein xml", hits), -1);
    EXPECT_EQ(ParseFeed("", hits), -1);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(ParseFeed(Feed(7, {{"Über", "Größe", "http://p/1", "http://t/1", {}}}, false), hits),
              0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->GetTitle(), "Über");
    EXPECT_EQ(hits[0]->GetDescription(), "Größe");
    EXPECT_EQ(hits[0]->GetPlayerUrl(), "http://p/1");
    EXPECT_EQ(hits[0]->GetThumbnailUrl(), "http://t/1");
    hits.clear();
    // With the total present, ParseFeed returns it (25), regardless of how many entries the page
    // holds.
    EXPECT_EQ(ParseFeed(Feed(25, {{"A", "", "http://p/a", {}, "http://m/a.mp4"}}), hits), 25);
    ASSERT_EQ(hits.size(), 1u);
    // A direct media address is the stream itself, no watch page asked.
    EXPECT_EQ(hits[0]->GetDownloadUrl(), "http://m/a.mp4");
}

class OnlineConversion : public OnlineSource {
protected:
    void SetUp() override {
        OnlineSource::SetUp();
        // Every task writes into this folder, and the failure test checks that it stays empty.
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
        tools::GeneratorOptions opt;
        opt.duration = 2;
        QFile clip(test::MakeClip("clip.mp4", opt));
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        // The generated two-second clip's bytes are served as the hit's stream.
        movie = clip.readAll();
    }
    // Searches, checks the one hit, and runs its task in a worker thread
    // while the server answers here.
    std::unique_ptr<CTranscodeTask> RunHit(HttpAnswer stream) {
        const QString b = server.base();
        server.Set(
            "/feeds/api/videos",
            {200, "application/atom+xml",
             Feed(1, {{"Mein Film: Teil 1", "", b + "/watch?v=1", {}, b + "/media/1.mp4"}})});
        server.Set("/media/1.mp4", stream);
        Search("film");
        EXPECT_EQ(page().hitList()->rowCount(), 1);
        page().hitList()->SetChecked(0, true);
        TaskList tasks;
        EXPECT_TRUE(device().CreateTasks(tasks, &target, nullptr));
        EXPECT_EQ(tasks.size(), 1u);
        if (tasks.size() != 1)
            return nullptr;
        std::unique_ptr<CTranscodeTask> task(tasks[0].release());
        EXPECT_EQ(task->GetSourcePath(), b + "/media/1.mp4");
        // A stream that breaks off may already fail while the graph is built.
        if (task->Start()) {
            // Waits up to 120 seconds while the task runs, pumping events so the local server can
            // send the stream.
            EXPECT_TRUE(WaitFor([&] { return !task->IsRunning(); }, 120000));
        }
        return task;
    }
    CComputerTgtDev target;
    QString outDir;
    QByteArray movie;
};

TEST_F(OnlineConversion, AHitIsConvertedFromItsStream) {
    auto task = RunHit({200, "video/mp4", movie});
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->IsRunning());
    EXPECT_FALSE(task->HasFailed()) << task->GetFailureReason().toStdString();
    // The title's ':' becomes X, and the output keeps the .mp4 extension in outDir.
    EXPECT_EQ(task->GetOutputFile(), outDir + "/Mein FilmX Teil 1.mp4");
    const auto out = test::Probe(task->GetOutputFile());
    ASSERT_TRUE(out.has_value());
    ASSERT_NE(out->stream("video"), nullptr);
    EXPECT_NEAR(out->duration, 2.0, 0.2);
}

TEST_F(OnlineConversion, AStreamThatStopsMidwayFailsWithoutAFile) {
    HttpAnswer cut{200, "video/mp4", movie};
    // The server stops after half of the clip's bytes.
    cut.cutAfter = movie.size() / 2;
    auto task = RunHit(cut);
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->HasFailed());
    // Hidden files are listed as well, so no partial or temporary output may remain.
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(outDir).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    // The message may come from the reporter's error lists or from the task's own failure reason,
    // so all of them are searched.
    QStringList errors = reporter->errors + reporter->transferErrors;
    errors << task->GetFailureReason();
    EXPECT_TRUE(errors.join("\n").contains(
        "Es ist ein Fehler aufgetreten. Die Quelldatei wurde nicht auf das Ziel übertragen."))
        << errors.join("\n").toStdString();
}

} // namespace
