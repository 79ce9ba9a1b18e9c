// Cutbay exporting a project from the terminal, with no screen at all.

#include "CutbayFixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

// Runs the cutbay test binary with the given arguments in the environment from
// NoDisplayEnvironment, so every export here has to work without a screen. The Finished result
// carries exitCode, out and err.
test::Finished Cutbay(const QStringList& args) {
    return test::RunProgram(QStringLiteral(ZEVLO_CUTBAY), args, test::NoDisplayEnvironment());
}

// Gives the absolute path of a file in the test's home folder, where SetUp makes the media and the
// project.
QString Home(const QString& name) {
    return test::TestHome() + u'/' + name;
}

class TerminalExportTest : public ::testing::Test {
protected:
    // Makes a 1.5-second film.mp4 and a 2.0-second ton.wav, then imports both into p.vid in a
    // single call. Every export case reads this project, and a failed import stops the test before
    // any case runs.
    void SetUp() override {
        tools::GeneratorOptions o;
        o.duration = 1.5;
        test::MakeMedia(QStringLiteral("film.mp4"), o);
        o.duration = 2.0;
        test::MakeMedia(QStringLiteral("ton.wav"), o);
        const auto r = Cutbay({QStringLiteral("--import"), QStringLiteral("film.mp4"),
                               QStringLiteral("--import"), QStringLiteral("ton.wav"),
                               QStringLiteral("--project"), QStringLiteral("p.vid")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    // Nothing but the project's own files in the folder: no file half
    // written and left behind.
    QStringList Leftovers() const {
        // Hidden files are listed too, so a dot-named temporary file is also caught. film.wmv is
        // allowed because importing film.mp4 leaves a converted copy beside it, and leer.vid is
        // the empty project made by the failure test.
        QStringList names = QDir(test::TestHome()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) {
            return n == QLatin1String("film.mp4") || n == QLatin1String("film.wmv") ||
                   n == QLatin1String("ton.wav") || n == QLatin1String("p.vid") ||
                   n == QLatin1String("leer.vid");
        });
        return names;
    }

    test::CutbayFixture fixture;
};

TEST_F(TerminalExportTest, WritesTheProjectInTheFormatOfTheNameOrTheOneAskedFor) {
    // Describes one export and what probing its result must show.
    struct Case {
        QStringList args;
        QString file, format, video; // format_name; no video stream when empty
        int width;                   // the one asked for; 0: not looked at
        double rate;                 // the one asked for; 0: not looked at
        // How far the file's end (start time plus duration) may lie from 2.0 s.
        double slack;                // the container's end against the timeline
    };
    const Case cases[] = {
        {{QStringLiteral("--export=aus.mp4")},
         QStringLiteral("aus.mp4"),
         QStringLiteral("mp4"),
         QStringLiteral("h264"),
         0,
         0,
         0.041},
        {{QStringLiteral("--export=aus.wmv"), QStringLiteral("--size=320x240"),
          QStringLiteral("--rate=15"), QStringLiteral("--profile=2")},
         QStringLiteral("aus.wmv"),
         QStringLiteral("asf"),
         QStringLiteral("wmv2"),
         320,
         15,
         0.041},
        {{QStringLiteral("--export=ton.film"), QStringLiteral("--format=wav")},
         QStringLiteral("ton.film"),
         QStringLiteral("wav"),
         QString(),
         0,
         0,
         0.01},
        // MP3 counts its encoder's padding frames in.
        {{QStringLiteral("--format=mp3"), QStringLiteral("--export=ton.mp3"),
          QStringLiteral("--profile=1")},
         QStringLiteral("ton.mp3"),
         QStringLiteral("mp3"),
         QString(),
         0,
         0,
         0.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The project named last, or first.
        QStringList args = c.args;
        // Only the wmv case puts p.vid before the options; the others put it after them, so both
        // orders of project and options get exercised.
        if (c.format == QLatin1String("asf"))
            args.prepend(QStringLiteral("p.vid"));
        else
            args << QStringLiteral("p.vid");
        const auto r = Cutbay(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The progress as percent lines, up to the end.
        const QStringList lines =
            r.err.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": 100 %"))) << r.err.toStdString();
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Video-Datei wird exportiert")));
        // Standard output has to name the written file.
        EXPECT_TRUE(r.out.contains(c.file)) << r.out.toStdString();

        const auto probed = test::Probe(Home(c.file));
        ASSERT_TRUE(probed);
        // The probe reports the container as a comma-separated list of names, so the expected name
        // only has to be one of them. ton.film gets wav only through --format, because its
        // extension names no format.
        EXPECT_TRUE(probed->formatName.split(u',').contains(c.format))
            << probed->formatName.toStdString();
        // Each case must end near 2.0 s, the length of ton.wav. For example, the mp3 case may land
        // up to 0.08 s away, while the wav case may be off by only 0.01.
        EXPECT_NEAR(probed->startTime + probed->duration, 2.0, c.slack);
        // All four outputs, the sound-only ones included, must carry an audio stream.
        ASSERT_NE(probed->stream(QStringLiteral("audio")), nullptr);
        const auto* video = probed->stream(QStringLiteral("video"));
        if (c.video.isEmpty()) {
            EXPECT_EQ(video, nullptr);
        } else {
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->codec, c.video);
            // Width and rate are checked only where the case asked for them, which is 320 and 15
            // in the wmv case.
            if (c.width) {
                EXPECT_EQ(video->width, c.width);
            }
            if (c.rate > 0) {
                EXPECT_NEAR(video->frameRateValue, c.rate, 0.01);
            }
        }
        // Removing the export keeps it out of the next case and out of the final Leftovers check.
        // If the file is not there, the test fails at this line.
        ASSERT_TRUE(QFile::remove(Home(c.file)));
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

TEST_F(TerminalExportTest, FailuresSayWhyInGermanAndLeaveNothing) {
    // leer.vid is a new project with no clips, used by the case that expects nothing to export.
    ASSERT_EQ(Cutbay({QStringLiteral("--new"), QStringLiteral("leer.vid")}).exitCode, 0);
    // kaputt.vid holds text that is not a project at all.
    QFile broken(Home(QStringLiteral("kaputt.vid")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<kein Projekt");
    broken.close();
    struct Case {
        QStringList args;
        QString says;
    };
    // Each case must end with exit code 1 and a message containing says. The cases cover a missing
    // project, a broken one, an empty one, an unknown extension, an unknown profile, a bad size,
    // rate 0 and a folder that does not exist.
    const Case cases[] = {
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("fehlt.vid")},
         QStringLiteral("fehlt.vid")},
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("kaputt.vid")},
         QStringLiteral("kann nicht geöffnet werden")},
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("leer.vid")},
         QStringLiteral("enthält nichts, was exportiert werden kann")},
        {{QStringLiteral("--export=a.xyz"), QStringLiteral("p.vid")},
         QStringLiteral("Unbekanntes Format \"xyz\". Möglich sind: mp4, wmv, wav, mp3, m4a.")},
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("--profile=9"), QStringLiteral("p.vid")},
         QStringLiteral("hat kein Profil 9")},
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("--size=groß"), QStringLiteral("p.vid")},
         QStringLiteral("Ungültige Angabe \"groß\" bei --size")},
        {{QStringLiteral("--export=a.mp4"), QStringLiteral("--rate=0"), QStringLiteral("p.vid")},
         QStringLiteral("--rate")},
        {{QStringLiteral("--export=/nicht/da/film.mp4"), QStringLiteral("p.vid")},
         QStringLiteral("Cutbay kann die Datei film.mp4 nicht speichern. Überprüfen Sie bitte, "
                        "dass die Datei nicht in weiteren Anwendungen geöffnet ist.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto r = Cutbay(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // a.mp4 must not appear after any failure, so no partial export is left under the
        // requested name.
        EXPECT_FALSE(QFileInfo::exists(Home(QStringLiteral("a.mp4"))));
    }
    // kaputt.vid is not among the names Leftovers accepts, so it has to go before that check.
    QFile::remove(broken.fileName());
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();

    // Two projects, or none, is a wrong call.
    EXPECT_EQ(Cutbay({QStringLiteral("--export=a.mp4")}).exitCode, 2);
    EXPECT_EQ(Cutbay({QStringLiteral("--export=a.mp4"), QStringLiteral("p.vid"),
                      QStringLiteral("leer.vid")})
                  .exitCode,
              2);
    // --help exits with 0 and lists the --export option on standard output.
    const auto help = Cutbay({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--export=FILM"))) << help.out.toStdString();
}

} // namespace
} // namespace zevlo::cutbay
