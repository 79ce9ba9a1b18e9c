/*
 * Gives every GoogleTest test a fresh temporary home and removes it afterwards. A listener,
 * appended once before the tests run, creates a QTemporaryDir under the process's original temp
 * folder before each test. It then makes the config, data, cache, tmp and etc folders inside it
 * and points the matching environment variables at them. It also points the drive-scanning
 * variables at an empty sysfs tree and an empty mountinfo file. TestHome reads the shared g_home,
 * so it returns a path only while a test runs.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace zevlo::test {

namespace {

std::unique_ptr<QTemporaryDir> g_home;
// Captured once before any test changes TMPDIR, since QDir::tempPath follows TMPDIR. Without it,
// each new home would nest inside the previous test's tmp folder, which is deleted along with that
// test.
QString g_baseTemp;

void setEnv(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

class PerTestFolders : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // QTemporaryDir replaces the XXXXXX with random characters. If the folder cannot be made,
        // the whole run aborts rather than let a test touch the real home.
        g_home = std::make_unique<QTemporaryDir>(g_baseTemp + QStringLiteral("/zevlo-test-XXXXXX"));
        if (!g_home->isValid())
            std::abort();
        const QString home = g_home->path();
        for (const char* sub : {".config", ".local/share", ".cache", "tmp", "etc"})
            QDir(home).mkpath(QString::fromLatin1(sub));
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        setEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
        setEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
        setEnv("TMPDIR", home + QStringLiteral("/tmp"));
        setEnv("ZEVLO_HKLM_FILE", home + QStringLiteral("/etc/HKLM.reg"));
        // A machine without drives: no test sees the real USB sticks and
        // discs (FakeVolumes plugs its own).
        QDir(home).mkpath(QStringLiteral("no-drives/sys/block"));
        // Opening for writing creates the file empty, which reads as a machine with nothing
        // mounted.
        QFile noMounts(home + QStringLiteral("/no-drives/mountinfo"));
        if (!noMounts.open(QIODevice::WriteOnly))
            std::abort();
        setEnv("ZEVLO_SYSFS_ROOT", home + QStringLiteral("/no-drives/sys"));
        setEnv("ZEVLO_MOUNTINFO", home + QStringLiteral("/no-drives/mountinfo"));
    }
    // Deleting the QTemporaryDir removes the folder and everything the test left in it.
    void OnTestEnd(const ::testing::TestInfo&) override { g_home.reset(); }
};

} // namespace

QString TestHome() {
    return g_home ? g_home->path() : QString();
}

void InstallPerTestFolders() {
    // Never switch a machine off from a test, whatever a test does.
    ::setenv("ZEVLO_NO_POWEROFF", "1", 1);
    ::unsetenv("XDG_VIDEOS_DIR");
    ::unsetenv("XDG_MUSIC_DIR");
    g_baseTemp = QDir::tempPath();
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestFolders);
}

} // namespace zevlo::test
