// A folder of 2,000 media files in the media list: how long until every row
// is listed (with placeholders), how long the background reading of details
// and pictures takes, and that a second visit reads no media at all. For
// comparison, the same folder's files are listed by `ls -l` and a sample of
// them probed by ffprobe, the tools a user would otherwise reach for.
//
//   bench_media_list [--files N]

#include "BenchClips.h"
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace zevlo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool waitForDetails(CMediaListCtrl& list) {
    QDeadlineTimer deadline(600000);
    while (list.workerRunning() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return !list.workerRunning();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int files = 2000;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i)
        if (a[i] == "--files")
            files = std::max(4, a[i + 1].toInt());
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());

    // Four real clips, copied under many names: every path is its own file
    // for the list and its cache.
    QTemporaryDir dir;
    QStringList originals;
    for (int kind = 0; kind < 4; ++kind) {
        originals << dir.path() + QStringLiteral("/vorlage.%1").arg(bench::ClipExtension(kind));
        if (!bench::MakeClip(originals.last(), kind))
            return 2;
    }
    const QString folder = dir.path() + QStringLiteral("/Filme");
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        const QString& from = originals[i % 4];
        const QString to = folder + QStringLiteral("/film%1.%2")
                                        .arg(i, 4, 10, QLatin1Char('0'))
                                        .arg(QFileInfo(from).suffix());
        if (!QFile::copy(from, to)) {
            std::fprintf(stderr, "cannot copy to %s\n", qPrintable(to));
            return 2;
        }
    }

    CMediaListCtrl list;
    list.resize(400, 600);
    list.show();
    auto t0 = Clock::now();
    list.ShowFolder(folder);
    const double listed = seconds(t0);
    const int rows = list.rowCount();
    const int readsBefore = CMediaListCtrl::MediaReads();
    if (!waitForDetails(list)) {
        std::fprintf(stderr, "details were not read in time\n");
        return 1;
    }
    const double details = seconds(t0);
    int pictures = 0;
    for (int i = 0; i < list.rowCount(); ++i)
        if (list.row(i).picture.image.size() == QSize(64, 48) && !list.row(i).pending)
            ++pictures;
    const int reads = CMediaListCtrl::MediaReads() - readsBefore;

    t0 = Clock::now();
    list.ShowFolder(folder);
    waitForDetails(list);
    const double secondVisit = seconds(t0);
    const int secondReads = CMediaListCtrl::MediaReads() - readsBefore - reads;

    // What the terminal would do instead: list the folder, probe the files.
    t0 = Clock::now();
    QProcess ls;
    ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
    ls.waitForFinished(60000);
    ls.readAllStandardOutput();
    const double lsTime = seconds(t0);
    const int sample = std::min(100, files);
    t0 = Clock::now();
    for (int i = 0; i < sample; ++i)
        bench::RunFfprobe(list.row(i).path);
    const double probeAll = seconds(t0) * files / sample;

    std::printf(
        "media list of %d files: %d rows listed in %.0f ms (goal < 250 ms; ls -l %.0f ms)\n", files,
        rows, listed * 1000, lsTime * 1000);
    std::printf("details and pictures in the background: %d files read, %d pictures, %.2f s "
                "(ffprobe per file, without pictures, would take about %.2f s)\n",
                reads, pictures, details, probeAll);
    std::printf("second visit: %d media read (goal 0), everything shown in %.0f ms\n", secondReads,
                secondVisit * 1000);
    return listed < 0.25 && secondReads == 0 && rows == files ? 0 : 1;
}
