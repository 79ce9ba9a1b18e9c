// Cutbay from the terminal: making a project, importing into it and listing
// it, without a screen.

#include "CutbayFixtures.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

// Holds the outcome of one run. code stays -1 when the program timed out or did not exit normally.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Starts cutbay in the test's home folder, so relative names such as p.vid resolve there, and
// waits up to 120 s. On a timeout the process is killed and waited for, and an empty Run with code
// -1 is returned.
Run Cutbay(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(test::TestHome());
    p.start(QStringLiteral(ZEVLO_CUTBAY), args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(CutbayTerminal, NewImportAndList) {
    test::CutbayFixture fixture; // lists the import filter in this test's settings
    tools::GeneratorOptions o;
    o.duration = 1.0;
    test::MakeMedia(QStringLiteral("film.mp4"), o);
    test::MakeMedia(QStringLiteral("ton.flac"), o);
    // Six channels, which the import below refuses.
    o.channels = 6;
    test::MakeMedia(QStringLiteral("raum.m4a"), o);

    auto r = Cutbay({QStringLiteral("--new"), QStringLiteral("leer.vid")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(test::TestHome() + QStringLiteral("/leer.vid")));

    // Importing with --project makes p.vid and puts both files into it.
    r = Cutbay({QStringLiteral("--import"), QStringLiteral("film.mp4"), QStringLiteral("--import"),
                QStringLiteral("ton.flac"), QStringLiteral("--project"), QStringLiteral("p.vid")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A file that cannot be imported says so and gives 1; the rest is kept.
    r = Cutbay({QStringLiteral("--import"), QStringLiteral("raum.m4a"), QStringLiteral("--project"),
                QStringLiteral("p.vid")});
    // p.vid keeps its earlier imports: the listing below still shows both clips.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nicht unterstütztes Audio-Format")));

    r = Cutbay({QStringLiteral("--list"), QStringLiteral("p.vid")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Nine lines are expected: one header for each of the seven tracks of a new project, plus one
    // line for each of the two clips (film on track 0, ton.flac on track 1). That gives 7 + 2 = 9.
    ASSERT_EQ(lines.size(), 9) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("0\tVideospur\t1 Clips"));
    // The video clip refers to film.wmv, the converted copy beside film.mp4, not to the file named
    // on the command line.
    EXPECT_TRUE(lines[1].endsWith(test::TestHome() + QStringLiteral("/film.wmv")));
    EXPECT_EQ(lines[2], QStringLiteral("1\tAudiospur 1\t1 Clips"));
    // The sound clip spans 0 to 1 s, the length of ton.flac.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("\t0:00:00.000-0:00:01.000\t")));

    // --import without --project is a wrong call and exits with 2.
    r = Cutbay({QStringLiteral("--import"), QStringLiteral("film.mp4")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Aufruf")));
}

} // namespace
} // namespace zevlo::cutbay
