// Pictures of Cutbay's window for looking at it: run on an X server (for
// instance under xvfb-run), it shows the main frame at 1280×800 empty, with
// a project (three movies, music, two movies crossing over with a
// transition) and while that plays, and saves each as a PNG into the folder
// given. Everything else it makes lives in a temporary home of its own.
//
//   cutbay-window-shots FOLDER

#include "cutbay/app/MainFrame.h"
#include "cutbay/doc/VideoDoc.h"
#include "editlib/EditingLibrary.h"
#include "editlib/ImportFilter.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/ui/VideoSurface.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Translations.h"
#include "resources/Strings.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace zevlo;
using namespace zevlo::edit;

namespace {

constexpr std::int64_t kSecond = 10000000;

void SetEnv(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

QString Make(const QString& home, const QString& name, tools::GeneratorOptions o) {
    const QString path = home + QLatin1Char('/') + name;
    o.output = path.toStdString();
    o.quiet = true;
    std::string error;
    if (!tools::GenerateMedia(o, error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), error.c_str());
        std::exit(1);
    }
    return path;
}

bool Shoot(QWidget* window, const QString& path) {
    QApplication::processEvents();
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "%s: nicht gespeichert\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s ORDNER\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "%s: Ordner nicht anlegbar\n", argv[1]);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* sub : {".config", ".local/share", ".cache", "tmp", "etc"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    SetEnv("HOME", home.path());
    SetEnv("XDG_CONFIG_HOME", home.path() + QStringLiteral("/.config"));
    SetEnv("XDG_DATA_HOME", home.path() + QStringLiteral("/.local/share"));
    SetEnv("XDG_CACHE_HOME", home.path() + QStringLiteral("/.cache"));
    SetEnv("TMPDIR", home.path() + QStringLiteral("/tmp"));
    SetEnv("ZEVLO_HKLM_FILE", home.path() + QStringLiteral("/etc/HKLM.reg"));
    ::setenv("ZEVLO_NO_POWEROFF", "1", 1);
    // No sound card: the preview plays with its silent stand-in.
    const QString alsa = home.path() + QStringLiteral("/asound.conf");
    QFile conf(alsa);
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write("pcm.!default { type hw card \"zevlo_no_such_card\" }\n") < 0)
        return 1;
    conf.close();
    SetEnv("ALSA_CONFIG_PATH", alsa);

    StringTable::setCurrent(&resources::CutbayStrings());
    RegisterInstalledFilters();
    RegisterEditingLibrary();
    RegisterImportFilters();

    QApplication app(argc, argv);
    InstallGermanQtTranslations();
    InstallVideoSurface();
    SetMessageHandler([](const MessageRequest& r) {
        std::fprintf(stderr, "Meldung: %s\n", qPrintable(r.text));
        return IDOK;
    });

    cutbay::CVideoDoc doc;
    if (!doc.OnNewDocument())
        return 1;
    cutbay::CMainFrame frame(doc);
    frame.resize(1280, 800);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    QTest::qWait(300);
    bool ok = Shoot(&frame, out + QStringLiteral("/1-leer.png"));

    // The project: three movies on the video track, the second coming in
    // over the end of the first with a wipe, music under all of it.
    const auto track = [&](int i) {
        std::shared_ptr<ITimelineTrack> t;
        doc.GetTimeline()->GetTrack(i, t);
        return t;
    };
    std::int64_t at = 0;
    for (int i = 0; i < 3; ++i) {
        tools::GeneratorOptions o;
        o.duration = 6.0 + 2 * i;
        o.frameCounter = i == 1;
        o.toneHz = 330.0 + 110 * i;
        auto clip =
            doc.ImportVideoClip(Make(home.path(), QStringLiteral("film%1.wmv").arg(i + 1), o));
        if (!clip)
            return 1;
        if (i == 1) {
            const std::int32_t wipe = 12;
            clip->SetProperty(PROP_ClipTransition, &wipe, sizeof wipe);
            at -= 2 * kSecond; // two seconds across the first one's end
        }
        std::uint64_t h = 0;
        track(0)->InsertClip(at, clip, h);
        std::int64_t start = 0, stop = 0;
        track(0)->GetClipTimes(h, start, stop);
        at = stop;
    }
    tools::GeneratorOptions music;
    music.duration = static_cast<double>(at) / kSecond;
    music.clicks = true;
    std::uint64_t h = 0;
    auto sound = doc.ImportAudioClip(Make(home.path(), QStringLiteral("musik.wav"), music));
    if (!sound)
        return 1;
    track(1)->InsertClip(0, sound, h);
    frame.View()->Refresh();
    frame.Command(32868)->trigger(); // all of it in view
    frame.View()->Editor()->SetCursorTime(5 * kSecond);
    frame.View()->Editor()->SetCurrentTrack(1);
    QTest::qWait(300);
    ok = Shoot(&frame, out + QStringLiteral("/2-projekt.png")) && ok;

    frame.UpdateCommands();
    frame.Command(32861)->trigger();
    QTest::qWait(4500); // in the middle of the crossing
    ok = Shoot(&frame, out + QStringLiteral("/3-abspielen.png")) && ok;
    frame.Command(32848)->trigger();
    return ok ? 0 : 1;
}
