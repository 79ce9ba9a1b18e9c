/*
 * Runs the built flickport program as a child process with no display and checks its terminal
 * search mode against a local HTTP server that serves a fixed Atom feed; a second test drives the
 * command-line parser directly. The feed host comes from the online settings key, so the first run
 * happens with the key unset and only then is the server's base address written into it. The order
 * of runs in the first test matters, because the request log of the server is checked after each
 * step.
 */
#include "flickport/shell/CorvantaApp.h"
#include "platform/SettingsStore.h"
#include "support/LocalHttpServer.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Waits up to 60 s; on timeout it kills and reaps the child, records a failure and returns the
// default Outcome, whose exitCode of -1 and empty texts then also fail the caller's checks.
Outcome Flickport(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(test::NoDisplayEnvironment());
    p.setWorkingDirectory(test::TestHome());
    p.start(ZEVLO_FLICKPORT, args);
    Outcome r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "flickport did not end";
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(OnlineTerminal, SearchListsTheHitsOfTheFirstPage) {
    test::LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    RegKey online(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\Online");
    // The first entry has a player link and a content with an embedded newline, the second an
    // empty content, so the listing must turn the newline into a space and drop the empty column.
    const QByteArray feed =
        "<feed xmlns:openSearch='o' xmlns:media='m'>"
        "<openSearch:totalResults>42</openSearch:totalResults>"
        "<entry><title>Erster Film</title><content>Ein Film\nüber Katzen</content>"
        "<media:group><media:player url='http://x/watch?v=1'/></media:group></entry>"
        "<entry><title>Zweiter</title><content></content></entry></feed>";
    server.Set("/feeds/api/videos", {200, "application/atom+xml", feed});

    // No host set: said in German, nothing asked.
    const Outcome unset = Flickport({"--source=YouTube", "--search=katzen", "--list"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_TRUE(unset.err.contains("kein Server eingestellt")) << unset.err.toStdString();
    EXPECT_TRUE(server.Requests().isEmpty());

    online.writeString("FeedHost", server.base());
    const Outcome run = Flickport({"--source=YouTube", "--search=süße katzen", "--list"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "1\tErster Film\tEin Film über Katzen\n2\tZweiter\n");
    ASSERT_EQ(server.Requests().size(), 1);
    // The query is percent-encoded as UTF-8, with ü and ß as two bytes each and the space as %20,
    // and the first page asks for results 1 to 10.
    EXPECT_EQ(server.Requests()[0],
              "/feeds/api/videos?vq=s%C3%BC%C3%9Fe%20katzen&start-index=1&max-results=10&format=5");

    const Outcome noText = Flickport({"--source=YouTube", "--list"});
    EXPECT_EQ(noText.exitCode, 1);
    EXPECT_TRUE(noText.err.contains("--search=TEXT")) << noText.err.toStdString();

    // --search belongs to the online source.
    const Outcome elsewhere = Flickport({"--source=Arbeitsplatz", "--search=x", "--list"});
    // Exit code 2 marks a misused switch, unlike the 1 given when a search cannot run.
    EXPECT_EQ(elsewhere.exitCode, 2);
    const Outcome alone = Flickport({"--search=x", "--list"});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(Flickport({"--help"}).out.contains("--search=TEXT"));
}

TEST(OnlineTerminal, TheSearchSwitchIsParsed) {
    CExCommandLineInfo info;
    info.Parse({"--source=YouTube", "--search=a b", "--list"});
    EXPECT_TRUE(info.errors.isEmpty()) << info.errors.join("; ").toStdString();
    EXPECT_EQ(info.search, "a b");
    CExCommandLineInfo empty;
    empty.Parse({"--source=YouTube", "--search=", "--list"});
    // An empty value after --search= counts as an error.
    EXPECT_FALSE(empty.errors.isEmpty());
}

} // namespace
