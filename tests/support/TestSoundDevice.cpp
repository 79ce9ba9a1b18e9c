/*
 * Gives a test its own ALSA "default" device. It writes a configuration file into the current
 * test's home and points ALSA_CONFIG_PATH at the system's alsa.conf followed by that file; the
 * destructor restores or removes the variable. For Instant and RealTime, default is a file plugin
 * that records to played.raw over either the null device or the zevlo_clocked sink. For Missing,
 * default is a hw device on a card name that does not exist. It must be built inside a running
 * test, since TestHome is otherwise empty.
 */
#include "TestSoundDevice.h"

#include "TestEnvironment.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace zevlo::test {

TestSoundDevice::TestSoundDevice(Pace pace, int onlyRate, int failAfterMs) {
    const QString home = TestHome();
    recording_ = home + QStringLiteral("/played.raw");
    QString slave;
    switch (pace) {
    case Pace::Instant:
        slave = QStringLiteral("{ type null }");
        break;
    case Pace::RealTime:
        slave = QStringLiteral("{ type zevlo_clocked");
        if (onlyRate > 0)
            slave += QStringLiteral(" rate %1").arg(onlyRate);
        if (failAfterMs > 0)
            slave += QStringLiteral(" fail_after_ms %1").arg(failAfterMs);
        slave += QStringLiteral(" }");
        break;
    case Pace::Missing:
        break;
    }
    QString text = QStringLiteral("pcm_type.zevlo_clocked { lib \"%1\" }\n")
                       .arg(QStringLiteral(ZEVLO_ALSA_TEST_SINK));
    // Only Missing leaves slave empty.
    if (slave.isEmpty())
        text += QStringLiteral("pcm.!default { type hw card \"zevlo_no_such_card\" }\n");
    else
        text += QStringLiteral("pcm.!default {\n  type file\n  slave.pcm %1\n  file \"%2\"\n"
                               "  format \"raw\"\n}\n")
                    .arg(slave, recording_);
    const QString config = home + QStringLiteral("/asound-test.conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        std::abort();
    f.close();

    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
        hadConfigPath_ = true;
        previousConfigPath_ = old;
    }
    // The machine's configuration first (it defines the plugins' types),
    // then ours, which replaces "default". A new path makes ALSA read its
    // configuration again.
    const QByteArray path =
        QByteArray(snd_config_topdir()) + "/alsa.conf:" + QFile::encodeName(config);
    ::setenv("ALSA_CONFIG_PATH", path.constData(), 1);
}

// Put back exactly what was there before construction, including the variable being absent.
TestSoundDevice::~TestSoundDevice() {
    if (hadConfigPath_)
        ::setenv("ALSA_CONFIG_PATH", previousConfigPath_.constData(), 1);
    else
        ::unsetenv("ALSA_CONFIG_PATH");
}

QByteArray TestSoundDevice::recording() const {
    QFile f(recording_);
    // An unreadable or absent recording yields an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace zevlo::test
