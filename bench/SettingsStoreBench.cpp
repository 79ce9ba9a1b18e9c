// A settings file of 20 MiB, as years of presets, recent lists and
// per-file states make it: how long the settings store takes to read it
// (goal: under a second) and to write one change into it, against QSettings
// reading the same keys and values from an INI file, the store a Qt program
// would otherwise use. Each figure is the median of several runs, each run
// on a copy of the file it has not seen before.
//
//   bench_settings_store [--megabytes N] [--runs N]

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zevlo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processor time of this thread: what the figure would be on an idle machine.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString keyPath(int i) {
    return QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Dateien\\Gruppe%1\\Eintrag%2")
        .arg(i % 200, 3, 10, QLatin1Char('0'))
        .arg(i, 6, 10, QLatin1Char('0'));
}

// The values of entry i: a counter, a title with quotes and umlauts, a
// binary state of 64 bytes and a 64-bit size.
std::vector<std::pair<QString, RegValue>> entryValues(int i) {
    QByteArray state(64, '\0');
    for (int b = 0; b < state.size(); ++b)
        state[b] = static_cast<char>((i * 31 + b * 7) & 0xFF);
    return {
        {QStringLiteral("Zähler"), RegValue::dword(static_cast<std::uint32_t>(i))},
        {QStringLiteral("Titel"),
         RegValue::string(QStringLiteral("Urlaub in Österreich \"Teil %1\"; Größe\\Länge").arg(i))},
        {QStringLiteral("Zustand"), RegValue::binary(state)},
        {QStringLiteral("Größe"), RegValue::qword(static_cast<std::uint64_t>(i) * 104729u)},
    };
}

bool copyTo(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int megabytes = 20, runs = 5;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--megabytes")
            megabytes = std::max(1, a[i + 1].toInt());
        else if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("HKCU.reg"));
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));

    // The settings file, written by the store's own format.
    SettingsStore::Tree tree;
    const qsizetype header = SettingsStore::serialize({}).size();
    qsizetype bytes = header;
    int entries = 0;
    while (bytes < qsizetype(megabytes) * 1024 * 1024) {
        SettingsStore::Key key{keyPath(entries), entryValues(entries)};
        bytes += SettingsStore::serialize({key}).size() - header;
        tree.push_back(std::move(key));
        ++entries;
    }
    std::sort(tree.begin(), tree.end(), [](const auto& x, const auto& y) {
        return x.path.toCaseFolded() < y.path.toCaseFolded();
    });
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(SettingsStore::serialize(tree)) < 0)
            return 2;
    }
    // The same keys and values in an INI file by QSettings.
    {
        QSettings s(ini, QSettings::IniFormat);
        for (const auto& key : tree) {
            s.beginGroup(QString(key.path).replace(QLatin1Char('\\'), QLatin1Char('/')));
            for (const auto& [name, v] : key.values) {
                switch (v.type()) {
                case RegValue::Type::Dword:
                    s.setValue(name, v.toDword());
                    break;
                case RegValue::Type::Qword:
                    s.setValue(name, static_cast<qulonglong>(v.toQword()));
                    break;
                case RegValue::Type::String:
                    s.setValue(name, v.toString());
                    break;
                case RegValue::Type::Binary:
                    s.setValue(name, v.toBinary());
                    break;
                }
            }
            s.endGroup();
        }
        s.sync();
        if (s.status() != QSettings::NoError)
            return 2;
    }
    const int last = entries - 1;
    const QString lastKey = keyPath(last);
    const QString lastIniKey = QString(lastKey).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const RegValue expected = entryValues(last)[1].second;

    std::vector<double> ours, theirs, change, oursCpu, theirsCpu;
    bool right = true;
    for (int run = 0; run < runs; ++run) {
        // Loading: the first read of a store reads the whole file.
        const QString mine = dir.filePath(QStringLiteral("run%1.reg").arg(run));
        if (!copyTo(source, mine))
            return 2;
        {
            auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            SettingsStore store(mine);
            const auto v = store.value(lastKey, QStringLiteral("Titel"));
            ours.push_back(seconds(t0));
            oursCpu.push_back(cpuSeconds() - c0);
            right =
                right && v == expected &&
                store.subKeys(QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Dateien")).size() ==
                    std::min(entries, 200);
            // One change written through: read under the lock, written, put in place.
            t0 = Clock::now();
            right = right &&
                    store.setValue(lastKey, QStringLiteral("Zähler"), RegValue::dword(7)) == S_OK;
            change.push_back(seconds(t0));
        }
        right = right &&
                SettingsStore(mine).value(lastKey, QStringLiteral("zähler")) == RegValue::dword(7);

        const QString theirsFile = dir.filePath(QStringLiteral("run%1.ini").arg(run));
        if (!copyTo(ini, theirsFile))
            return 2;
        {
            const auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            QSettings s(theirsFile, QSettings::IniFormat);
            const QVariant v = s.value(lastIniKey + QStringLiteral("/Titel"));
            theirs.push_back(seconds(t0));
            theirsCpu.push_back(cpuSeconds() - c0);
            right = right && v.toString() == expected.toString();
        }
        QFile::remove(mine);
        QFile::remove(theirsFile);
    }
    const double oursLoad = median(ours), theirsLoad = median(theirs);
    std::printf("settings file of %.1f MiB (%d keys, %d values; as INI %.1f MiB): load ours %.3f s "
                "(processor %.3f s), QSettings INI %.3f s (processor %.3f s), ratio %.2f; one "
                "change written %.3f s; medians of %d (goal: load < 1 s)\n",
                static_cast<double>(QFile(source).size()) / (1 << 20), entries, entries * 4,
                static_cast<double>(QFile(ini).size()) / (1 << 20), oursLoad, median(oursCpu),
                theirsLoad, median(theirsCpu), oursLoad / theirsLoad, median(change), runs);
    if (!right) {
        std::printf("wrong values read back\n");
        return 2;
    }
    return oursLoad < 1.0 ? 0 : 1;
}
