// Rips a generated 10-minute audio CD image (CUE/BIN, one track of tones)
// to MP3 through the Audio CD source and the transcode task, and the same
// track with cd-paranoia piped into lame at the same setting (-V 2, what
// the MP3 writer uses), alternating in the same run, and prints the
// medians of the wall times and their ratio.
//
//   bench_audiocd_rip [--minutes N] [--runs N]

#include "ChildRuns.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/AudioCDSrcDev.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "tools/mediagen/CdImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zevlo;

namespace {

// The child: the first track of the image to MP3 ("Audio CD-kompatibel"),
// as Flickport rips it.
int rip(const QString& image, const QString& folder) {
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());
    CAudioCDSrcDev source;
    CComputerTgtDev target;
    target.setOutputFolder(folder);
    for (std::size_t i = 0; i < target.handlers().size(); ++i)
        if (target.handlers()[i]->GetExtension() == "mp3") {
            target.setCurrentHandler(static_cast<int>(i));
            target.currentHandler()->SelectProfile(1);
        }
    const QStringList paths = {image + ":0"};
    TaskList tasks;
    if (!source.CreateTasks(tasks, &target, &paths) || tasks.size() != 1 || !tasks[0]->Start())
        return 1;
    while (tasks[0]->IsRunning())
        QThread::msleep(20);
    return tasks[0]->HasFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == "--child-rip")
        return rip(a[2], a[3]);

    double minutes = 10;
    int runs = 3;
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--minutes")
            minutes = a[i + 1].toDouble();
        if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
    }
    QTemporaryDir dir;
    tools::CdImageOptions opt;
    opt.cuePath = (dir.path() + "/disc.cue").toStdString();
    opt.tracks = {{tools::SecondsToSectors(minutes * 60), 523.25}};
    std::string error;
    if (!tools::GenerateCdImage(opt, error)) {
        std::fprintf(stderr, "cannot make the image: %s\n", error.c_str());
        return 2;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string image = opt.cuePath;
    const std::string reference = "cd-paranoia --quiet --force-cdrom-device '" + image +
                                  "' 1 - 2>/dev/null | lame --quiet -V 2 - '" +
                                  dir.path().toStdString() + "/reference.mp3'";
    std::vector<double> ours, theirs;
    for (int r = 0; r < runs; ++r) {
        QDir(dir.path() + "/ours").removeRecursively();
        QDir().mkpath(dir.path() + "/ours");
        // Alternating which goes first evens out the caches.
        bench::Measure us, them;
        auto runOurs = [&] {
            us = bench::RunChild({self, "--child-rip", QString::fromStdString(image).toStdString(),
                                  (dir.path() + "/ours").toStdString()});
        };
        auto runTheirs = [&] {
            them = bench::RunChild({"bash", "-c", "set -o pipefail; " + reference});
        };
        if (r % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        if (us.status != 0 || them.status != 0) {
            std::fprintf(stderr, "a rip failed (ours %d, cd-paranoia | lame %d)\n", us.status,
                         them.status);
            return 1;
        }
        std::printf("run %d: ours %.2f s, cd-paranoia | lame %.2f s\n", r + 1, us.seconds,
                    them.seconds);
        std::fflush(stdout);
        ours.push_back(us.seconds);
        theirs.push_back(them.seconds);
    }
    std::printf("Audio CD rip of a %.0f-minute image to MP3 (-V 2): ours %.2f s, cd-paranoia | "
                "lame %.2f s, wall time ratio %.2f (goal <= 1.0)\n",
                minutes, bench::Median(ours), bench::Median(theirs),
                bench::Median(ours) / bench::Median(theirs));
    return 0;
}
