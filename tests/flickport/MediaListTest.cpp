/*
 * Tests CMediaListCtrl, the list that shows a folder's subfolders and media files and fills in
 * their details on a worker thread, backed by a shared details cache and a static count of media
 * reads. The fixture empties that cache, records the text of every question the list asks in
 * `questions`, and answers each one with `answer`. UnreadableMediaInfo is installed through
 * ScopedClassOverride in place of the media-information class; it fails every open, but first
 * calls a hook that can block. ReadGate uses that hook to hold readings of files under a "Langsam"
 * folder, so tests can check that other lists, the cache and a second list wanting the same file
 * behave correctly meanwhile. Most tests wait for details before the list goes out of scope.
 */
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/MediaInfo.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/MessageBox.h"
#include "platform/ObjectFactory.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Fixture shared by the list tests; it derives privately from the readiness helper so that its
// setup runs before each test body.
class MediaList : public ::testing::Test, private test::FlickportReady {
protected:
    MediaList() {
        // Each test starts with an empty cache: paths are the test's own.
        CMediaListCtrl::ClearCache();
        // The handler answers every request with the current `answer`, so a test sets `answer`
        // before the action that asks. The default is IDYES; the previous handler is kept for the
        // destructor.
        previous_ = SetMessageHandler([this](const MessageRequest& r) {
            questions.push_back(r.text);
            return answer;
        });
    }
    // Puts the saved handler back, so a lambda that captures `this` is never called after the
    // fixture is gone.
    ~MediaList() override { SetMessageHandler(previous_); }

    // mkpath also succeeds when the folder already exists. The returned path has no trailing
    // slash, and callers append "/name".
    QString folder(const QString& name) {
        const QString path = test::TestHome() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    // WriteOnly truncates an existing file, so the file ends up holding exactly `content`. The
    // default bytes are not media, so any reader reports the file as unknown.
    static void touch(const QString& path, const QByteArray& content = "not media") {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Returns the helper's result; some tests ignore it and call this only so the worker finishes
    // before the test ends.
    static bool waitForDetails(CMediaListCtrl& list) { return test::WaitForDetails(list); }
    // Row display names in on-screen order; the tests compare these lists to check sorting and
    // filtering.
    static QStringList names(const CMediaListCtrl& list) {
        QStringList n;
        for (int i = 0; i < list.rowCount(); ++i)
            n << list.row(i).displayName;
        return n;
    }

    // Text of each question in the order it was asked; tests clear it when they want to count only
    // later questions.
    std::vector<QString> questions;
    int answer = IDYES;

private:
    // The handler that SetMessageHandler returned when the fixture was built.
    MessageHandler previous_;
};

// A media-information component that can read no file; before it says so,
// it hands the path to onOpen, which may hold the reading there.
class UnreadableMediaInfo final : public IMediaInfo {
public:
    using OnOpen = std::function<void(const QString& path)>;
    explicit UnreadableMediaInfo(OnOpen onOpen) : onOpen_(std::move(onOpen)) {}
    // The hook runs before the failure is returned, so a hook that blocks keeps the reading thread
    // inside Open.
    HRESULT Open(const std::string& path) override {
        onOpen_(QString::fromStdString(path));
        return E_FAIL;
    }
    // Every query fails as well, so a row read through this class always ends up with the
    // unknown-format text.
    HRESULT GetDuration(double&) const override { return E_FAIL; }
    HRESULT HasVideo(bool&) const override { return E_FAIL; }
    HRESULT HasAudio(bool&) const override { return E_FAIL; }
    HRESULT GetVideoSize(int&, int&) const override { return E_FAIL; }
    HRESULT GetFrameRate(double&) const override { return E_FAIL; }
    HRESULT GetAudioFormat(int&, int&, int&) const override { return E_FAIL; }
    HRESULT GetFrame(double, int, int, std::vector<std::uint8_t>&) override { return E_FAIL; }

private:
    OnOpen onOpen_;
};

// Registers the class under CLSID_MediaInfo. The factory lambda holds its own copy of the hook and
// makes a new instance on each creation, so every instance calls the same hook.
ClassInfo unreadableMediaInfo(UnreadableMediaInfo::OnOpen onOpen) {
    return {CLSID_MediaInfo, "unreadable", {}, 0, [onOpen] {
                return std::make_shared<UnreadableMediaInfo>(onOpen);
            }};
}

// Holds the files being opened until released, and counts those held.
class ReadGate {
public:
    // Counts the caller as held and wakes WaitForHeld before blocking. After Release the gate
    // stays open: later callers are still counted but return at once.
    void Pass() {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Only sets a flag, so calling it twice (explicitly and from a scope guard) does no harm.
    void Release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Waits until n files are held (false after the timeout).
    bool WaitForHeld(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ >= n; });
    }
    // Files in a folder named "Langsam" are held here.
    ClassInfo HoldingSlowFiles() {
        // The pattern includes both slashes, so only files inside that folder are held, and every
        // other path fails at once. The hook captures `this`, so the gate must outlive the
        // override; the tests declare it first.
        return unreadableMediaInfo([this](const QString& path) {
            if (path.contains(QLatin1String("/Langsam/")))
                Pass();
        });
    }

private:
    // Guards held_ and open_. One condition variable serves both waits: holders waiting for open_,
    // and WaitForHeld waiting on held_.
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

} // namespace

// Expected order: folders first, compared without case ("alpha" before "Zeta"), then media files.
// By default .mp3 and .txt are not listed.
TEST_F(MediaList, FoldersFirstThenTheKindsShown) {
    const QString dir = folder(QStringLiteral("Mischung"));
    QDir().mkpath(dir + QStringLiteral("/Zeta"));
    QDir().mkpath(dir + QStringLiteral("/alpha"));
    touch(dir + QStringLiteral("/b.avi"));
    touch(dir + QStringLiteral("/a.mp4"));
    touch(dir + QStringLiteral("/lied.mp3"));
    touch(dir + QStringLiteral("/notiz.txt"));

    CMediaListCtrl list;
    list.ShowFolder(dir);
    EXPECT_EQ(names(list), (QStringList{"alpha", "Zeta", "a.mp4", "b.avi"}));
    EXPECT_EQ(list.row(0).kind, CRowRecord::Folder);
    EXPECT_EQ(list.row(0).text, "alpha\nOrdner");
    // Before its details are read, a file row shows a placeholder line between the name and the
    // date.
    EXPECT_TRUE(list.row(2).text.startsWith("a.mp4\nDateiinformationen lesen...\nDatum:\t"));
    EXPECT_FALSE(list.itemMode());
    waitForDetails(list);

    // With audio shown and folders hidden, Refresh rebuilds the rows as a.mp4, b.avi and lied.mp3.
    list.showAudio = true;
    list.showFolders = false;
    list.Refresh();
    EXPECT_EQ(names(list), (QStringList{"a.mp4", "b.avi", "lied.mp3"}));
    waitForDetails(list);

    // By date: the older file first.
    QFile old(dir + QStringLiteral("/b.avi"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Moves b.avi's modification time three days back, so sorting by date puts it ahead of a.mp4.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                QFileDevice::FileModificationTime));
    old.close();
    list.sortByDate = true;
    list.Refresh();
    EXPECT_EQ(names(list).first(), "b.avi");
    waitForDetails(list);
}

TEST_F(MediaList, DetailsOfMoviesAndSoundsAndUnreadableFilesOnce) {
    tools::GeneratorOptions movie;
    movie.width = 160;
    movie.height = 120;
    movie.rateNum = 5;
    // 90.5 seconds should appear as "1:30": only whole seconds are shown.
    movie.duration = 90.5;
    movie.videoKbps = 50;
    test::MakeClip(QStringLiteral("Filme/lang.avi"), movie);
    tools::GeneratorOptions sound;
    sound.vcodec = "none";
    sound.duration = 1;
    sound.sampleRate = 44100;
    const QString dir = test::TestHome() + QStringLiteral("/Filme");
    test::MakeClip(QStringLiteral("Filme/ton.wav"), sound);
    // 4096 bytes of 'x' with a movie extension: the reader must fail, and the row must say unknown
    // format.
    touch(dir + QStringLiteral("/kaputt.avi"), QByteArray(4096, 'x'));

    CMediaListCtrl list;
    list.showAudio = true;
    const int readsBefore = CMediaListCtrl::MediaReads();
    list.ShowFolder(dir);
    ASSERT_TRUE(waitForDetails(list));
    ASSERT_EQ(names(list), (QStringList{"kaputt.avi", "lang.avi", "ton.wav"}));
    EXPECT_TRUE(list.row(0).text.startsWith("kaputt.avi\nUnbekanntes Format\nDatum:\t"));
    EXPECT_TRUE(list.row(1).text.startsWith("lang.avi\nDauer:\t1:30\nAuflösung:\t160 x 120\n"))
        << list.row(1).text.toStdString();
    // 160 x 120 is 4:3, and the expected 64 x 48 picture keeps that ratio.
    EXPECT_EQ(list.row(1).picture.image.size(), QSize(64, 48)); // the movie's own picture
    EXPECT_TRUE(list.row(2).text.startsWith(
        "ton.wav\nLänge:\t0:01\nFormat:\t44100 Hz, 2 Kanäle und 16 Bits Auflösung\n"))
        << list.row(2).text.toStdString();
    // One read per file, the broken one included.
    EXPECT_EQ(CMediaListCtrl::MediaReads() - readsBefore, 3);

    // Later visits read nothing again; the broken file stays unknown.
    for (int visit = 0; visit < 2; ++visit) {
        // Each new list finds all three files in the cache, the failed one too, so the read count
        // stays at 3 after two more visits.
        CMediaListCtrl again;
        again.showAudio = true;
        again.ShowFolder(dir);
        ASSERT_TRUE(waitForDetails(again));
        EXPECT_TRUE(again.row(0).text.contains("Unbekanntes Format"));
        EXPECT_TRUE(again.row(1).text.contains("Dauer:\t1:30"));
    }
    EXPECT_EQ(CMediaListCtrl::MediaReads() - readsBefore, 3);
}

TEST_F(MediaList, RenameInPlaceKeepsTheExtensionAndWaitsForTheWorker) {
    const QString dir = folder(QStringLiteral("Umbenennen"));
    touch(dir + QStringLiteral("/movie.avi"));
    std::vector<int> notes;

    // While details are being read, F2 does nothing.
    std::promise<void> release;
    // A shared_future can be copied, so each reader instance made by the override can hold one and
    // block in wait() until set_value. This keeps the worker running while F2 is pressed.
    std::shared_future<void> gate = release.get_future().share();
    {
        ScopedClassOverride blocking(unreadableMediaInfo([gate](const QString&) { gate.wait(); }));
        CMediaListCtrl list;
        list.onNotify = [&](int code) { notes.push_back(code); };
        list.ShowFolder(dir);
        ASSERT_TRUE(list.workerRunning());
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(&list, &f2);
        EXPECT_EQ(list.renameIndex(), -1);
        EXPECT_TRUE(list.renameEdit() == nullptr || !list.renameEdit()->isVisible());
        release.set_value();
        ASSERT_TRUE(waitForDetails(list));
        // The blocked read cached movie.avi as unreadable. Emptying the cache lets the next list
        // read it with the real class, which is back once the override's scope ends.
        CMediaListCtrl::ClearCache();
    }

    CMediaListCtrl list;
    list.onNotify = [&](int code) { notes.push_back(code); };
    list.show();
    list.ShowFolder(dir);
    ASSERT_TRUE(waitForDetails(list));
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(&list, &f2);
    ASSERT_NE(list.renameEdit(), nullptr);
    EXPECT_EQ(list.renameIndex(), 0);
    // The edit box shows the name without its extension, and the extension is added back on
    // Return, so "Urlaub" becomes Urlaub.avi.
    EXPECT_EQ(list.renameEdit()->text(), "movie");
    list.renameEdit()->setText(QStringLiteral("Urlaub"));
    list.OnRenameReturn();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Urlaub.avi")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/movie.avi")));
    EXPECT_EQ(notes, std::vector<int>{CMediaListCtrl::NM_FILE_RENAMED});
    EXPECT_EQ(names(list), QStringList{"Urlaub.avi"});
    waitForDetails(list);

    // Escape leaves the name; a name that is taken is refused and loses nothing.
    touch(dir + QStringLiteral("/Sommer.avi"), "other");
    // After Refresh the sort puts Sommer.avi in row 0, which is why Urlaub.avi is focused as row
    // 1.
    list.Refresh();
    waitForDetails(list);
    list.SetFocusedRow(1); // Urlaub.avi
    list.OnRename();
    list.OnRenameEscape();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Urlaub.avi")));
    list.OnRename();
    list.renameEdit()->setText(QStringLiteral("Sommer"));
    questions.clear();
    // The question is answered Yes (the fixture default), yet the rename is still refused.
    // Sommer.avi keeps its "other" bytes, and Urlaub.avi stays.
    list.OnRenameReturn();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/Urlaub.avi")));
    QFile sommer(dir + QStringLiteral("/Sommer.avi"));
    ASSERT_TRUE(sommer.open(QIODevice::ReadOnly));
    EXPECT_EQ(sommer.readAll(), "other");
    waitForDetails(list);
}

TEST_F(MediaList, ChecksAndTheQuestionWhenNothingIsChecked) {
    const QString dir = folder(QStringLiteral("Auswahl"));
    QDir().mkpath(dir + QStringLiteral("/Ordner"));
    for (const char* f : {"a.avi", "b.avi", "c.avi"})
        touch(dir + QLatin1Char('/') + QLatin1String(f));
    CMediaListCtrl list;
    list.ShowFolder(dir);
    waitForDetails(list);

    QStringList paths;
    // Rows are Ordner (0), a.avi (1), b.avi (2) and c.avi (3), so checking 1 and 3 yields a and c.
    list.SetChecked(1, true);
    list.SetChecked(3, true);
    list.GetCheckedPaths(paths);
    EXPECT_EQ(paths, (QStringList{dir + "/a.avi", dir + "/c.avi"}));
    EXPECT_TRUE(questions.empty());

    // The header of the check column checks every file, then none; never folders.
    emit list.header()->sectionClicked(0);
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_TRUE(list.IsChecked(1) && list.IsChecked(2) && list.IsChecked(3));
    emit list.header()->sectionClicked(0);
    EXPECT_FALSE(list.IsChecked(1) || list.IsChecked(2) || list.IsChecked(3));

    // Nothing checked: asked (293); Yes takes the highlighted rows.
    list.clearSelection();
    list.SelectRow(2);
    // With nothing checked, the list asks string 293. On Yes it falls back to the selected rows,
    // here row 2, which is b.avi.
    list.GetCheckedPaths(paths);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], LoadStr(293));
    EXPECT_EQ(paths, QStringList{dir + "/b.avi"});
    // Nothing highlighted either: still asked, and the answer is empty.
    list.clearSelection();
    // `paths` still held b.avi before this call; ending up empty shows that the call replaces the
    // list instead of appending to it.
    list.GetCheckedPaths(paths);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(paths.isEmpty());
    // No: nothing.
    answer = IDNO;
    list.SelectRow(2);
    list.GetCheckedPaths(paths);
    EXPECT_TRUE(paths.isEmpty());

    // A click in the check column toggles the row and tells the page.
    std::vector<int> notes;
    list.onNotify = [&](int code) { notes.push_back(code); };
    list.resize(400, 300);
    list.show();
    const QRect cell = list.RowRect(1);
    // x = 10 lies in the first (check) column, and y is the middle of row 1, so the click toggles
    // a.avi.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, cell.center().y()));
    EXPECT_TRUE(list.IsChecked(1));
    EXPECT_EQ(notes, std::vector<int>{CMediaListCtrl::NM_CLICKED});
    list.ClearChecks();
    EXPECT_FALSE(list.IsChecked(1));
}

TEST_F(MediaList, DeleteAsksFirstAndItemModeLeavesItToThePage) {
    const QString dir = folder(QStringLiteral("Loeschen"));
    touch(dir + QStringLiteral("/weg.avi"));
    touch(dir + QStringLiteral("/bleibt.avi"));
    std::vector<int> notes;
    CMediaListCtrl list;
    list.onNotify = [&](int code) { notes.push_back(code); };
    list.ShowFolder(dir);
    waitForDetails(list);
    list.clearSelection();
    // Sorted by name, bleibt.avi is row 0 and weg.avi is row 1.
    list.SelectRow(1); // weg.avi

    answer = IDNO;
    // A No answer deletes nothing and sends no notification; the question is string 228.
    list.OnDelete();
    EXPECT_EQ(questions, std::vector<QString>{LoadStr(228)});
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/weg.avi")));
    EXPECT_TRUE(notes.empty());

    answer = IDYES;
    list.OnDelete();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/weg.avi")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/bleibt.avi")));
    EXPECT_EQ(notes, std::vector<int>{CMediaListCtrl::NM_FILES_DELETED});
    EXPECT_EQ(names(list), QStringList{"bleibt.avi"});
    waitForDetails(list);

    // A page's own rows: the page decides.
    CMediaListCtrl items;
    items.onNotify = [&](int code) { notes.push_back(code); };
    // A row added by the page has no file behind it. Delete only tells the page through
    // NM_ITEM_DELETE and keeps the row, and the row has no media path.
    items.AddItem(0, QStringLiteral("Titel 1\nDauer:\t1:00"), LoadPicture(342));
    items.SelectRow(0);
    items.OnDelete();
    EXPECT_EQ(notes.back(), CMediaListCtrl::NM_ITEM_DELETE);
    EXPECT_EQ(items.rowCount(), 1);
    EXPECT_TRUE(items.GetFocusedMediaPath().isEmpty());
}

TEST_F(MediaList, PlayOpenAndPropertiesOfTheFocusedFile) {
    tools::GeneratorOptions movie;
    movie.width = 176;
    movie.height = 144;
    movie.duration = 2;
    const QString path = test::MakeClip(QStringLiteral("Props/clip.mp4"), movie);
    QStringList played, edited;
    // Player() and EditorStarter() return static hooks by reference. std::exchange installs a
    // recorder and keeps the old hook, which is restored below.
    auto player = std::exchange(CMediaListCtrl::Player(), [&](const QString& p) { played << p; });
    auto editor =
        std::exchange(CMediaListCtrl::EditorStarter(), [&](const QString& p) { edited << p; });
    CMediaListCtrl list;
    list.ShowFolder(test::TestHome() + QStringLiteral("/Props"));
    waitForDetails(list);
    list.OnPlay();
    list.OnOpenInEditor();
    EXPECT_EQ(played, QStringList{path});
    EXPECT_EQ(edited, QStringList{path});
    CMediaListCtrl::Player() = player;
    CMediaListCtrl::EditorStarter() = editor;

    // The dialog is built from row 0's record. Its two-column tree is read into a name-to-value
    // map for the checks that follow.
    CPropertiesDlg dlg(list.row(0));
    std::map<QString, QString> values;
    for (int i = 0; i < dlg.list()->topLevelItemCount(); ++i)
        values[dlg.list()->topLevelItem(i)->text(0)] = dlg.list()->topLevelItem(i)->text(1);
    EXPECT_EQ(values["Enthält Video"], "Ja");
    EXPECT_EQ(values["Video-Breite"], "176");
    EXPECT_EQ(values["Video-Höhe"], "144");
    EXPECT_EQ(values["Enthält Audio"], "Ja");
    EXPECT_EQ(values["Audio-Abtastrate"], "48000");
    EXPECT_EQ(values["Frame-Rate"], "25.00");
    EXPECT_NEAR(values["Länge in Sekunden"].toDouble(), 2.0, 0.1);
    // The key with the trailing space must be spelled exactly as the dialog writes it.
    EXPECT_TRUE(values.count("Letzte Änderung "));
}

TEST_F(MediaList, AFileBeingReadHoldsUpNoOtherList) {
    const QString quick = folder(QStringLiteral("Schnell"));
    touch(quick + QStringLiteral("/a.avi"));
    touch(quick + QStringLiteral("/b.avi"));
    const QString slow = folder(QStringLiteral("Langsam"));
    touch(slow + QStringLiteral("/zaeh.avi"));
    const QString other = folder(QStringLiteral("Andere"));
    touch(other + QStringLiteral("/c.avi"));
    {
        // A first visit caches the quick folder.
        CMediaListCtrl warm;
        // The warm-up visit fills the cache for a.avi and b.avi with the real reader, before the
        // gate is installed.
        warm.ShowFolder(quick);
        ASSERT_TRUE(waitForDetails(warm));
    }

    ReadGate gate;
    ScopedClassOverride gated(gate.HoldingSlowFiles());
    CMediaListCtrl slowList, cached, fresh;
    // Declared before the scope guard, so that on exit the gate opens first and the future's
    // destructor, which waits for its thread, cannot hang on the held file.
    std::future<CCacheItem> lookup;
    // Released before anything that may wait for the slow file goes.
    const auto release = qScopeGuard([&gate] { gate.Release(); });
    slowList.ShowFolder(slow);
    ASSERT_TRUE(gate.WaitForHeld(1)); // zaeh.avi is being opened, and stays so
    // Taken after zaeh.avi is held, so the count below covers only reads that start from here.
    const int readsBefore = CMediaListCtrl::MediaReads();

    // The cache answers another thread meanwhile (asked on a thread of its
    // own, so that a cache locked for the reading fails here rather than
    // hanging the test).
    lookup = std::async(std::launch::async, [&quick] {
        return CMediaDetailsCache::Instance().Details(
            {quick + QStringLiteral("/a.avi"), QStringLiteral("a.avi"), {}, {}});
    });
    ASSERT_EQ(lookup.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(lookup.get().text.startsWith("a.avi\nUnbekanntes Format"));

    // Another list takes its cached details, and a third reads its own file,
    // while the slow file is still being opened.
    cached.ShowFolder(quick);
    fresh.ShowFolder(other);
    ASSERT_TRUE(test::WaitForDetails(cached));
    ASSERT_TRUE(test::WaitForDetails(fresh));
    EXPECT_TRUE(cached.row(0).text.startsWith("a.avi\nUnbekanntes Format"));
    EXPECT_TRUE(cached.row(1).text.startsWith("b.avi\nUnbekanntes Format"));
    EXPECT_TRUE(fresh.row(0).text.startsWith("c.avi\nUnbekanntes Format"));
    // a.avi and b.avi come from the cache, so only c.avi's read counts, while zaeh.avi's read is
    // still pending.
    EXPECT_EQ(CMediaListCtrl::MediaReads() - readsBefore, 1); // c.avi only
    EXPECT_TRUE(slowList.workerRunning());
    EXPECT_TRUE(slowList.row(0).pending);

    gate.Release();
    ASSERT_TRUE(waitForDetails(slowList));
    EXPECT_TRUE(slowList.row(0).text.startsWith("zaeh.avi\nUnbekanntes Format"));
}

TEST_F(MediaList, TwoListsWantingOneFileReadItOnce) {
    const QString slow = folder(QStringLiteral("Langsam"));
    touch(slow + QStringLiteral("/zaeh.avi"));
    ReadGate gate;
    ScopedClassOverride gated(gate.HoldingSlowFiles());
    CMediaListCtrl first, second;
    const auto release = qScopeGuard([&gate] { gate.Release(); });
    const int readsBefore = CMediaListCtrl::MediaReads();
    first.ShowFolder(slow);
    ASSERT_TRUE(gate.WaitForHeld(1));
    // The second list wants the same file, which the first list's worker is holding.
    second.ShowFolder(slow);
    // The second list waits for the first one's reading instead of opening
    // the file again.
    QDeadlineTimer deadline(30000);
    // Polls until the cache reports a waiter or a second open reaches the gate, or 30 seconds
    // pass. The checks after the loop then tell which of the two happened.
    while (CMediaDetailsCache::Instance().Waiting() == 0 && gate.Held() < 2 &&
           !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(gate.Held(), 1);
    EXPECT_EQ(CMediaDetailsCache::Instance().Waiting(), 1);

    gate.Release();
    ASSERT_TRUE(waitForDetails(first));
    ASSERT_TRUE(waitForDetails(second));
    // Both lists got their details from one read, so their row texts are the same.
    EXPECT_EQ(CMediaListCtrl::MediaReads() - readsBefore, 1);
    EXPECT_EQ(first.row(0).text, second.row(0).text);
    EXPECT_TRUE(second.row(0).text.startsWith("zaeh.avi\nUnbekanntes Format"));
}
