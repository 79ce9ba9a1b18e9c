/*
 * Points ALSA's default device at a test configuration through ALSA_CONFIG_PATH for the object's
 * lifetime. The sample constructor writes the samples to a raw file and installs a plug over the
 * zevlo_source plugin that reads it; the empty constructor installs a hw device. install() writes
 * the configuration file and sets the variable, and the destructor restores the earlier value or
 * removes it.
 */
#include "TestCaptureDevice.h"

#include "TestEnvironment.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace zevlo::test {

TestCaptureDevice::TestCaptureDevice(const std::vector<std::int16_t>& samples, int rate,
                                     int channels) {
    const QString raw = TestHome() + QStringLiteral("/input.raw");
    QFile f(raw);
    // Any failure to write aborts the test process at once; the samples are written in native byte
    // order.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(samples.data()),
                static_cast<qint64>(samples.size() * sizeof(std::int16_t))) < 0)
        std::abort();
    f.close();
    install(QStringLiteral("{\n  type plug\n  slave.pcm { type zevlo_source file \"%1\" rate %2 "
                           "channels %3 }\n}\n")
                .arg(raw)
                .arg(rate)
                .arg(channels));
}

TestCaptureDevice::TestCaptureDevice() {
    // Here default is a hw device on the card named in this string, not the test source.
    install(QStringLiteral("{ type hw card \"zevlo_no_such_card\" }\n"));
}

void TestCaptureDevice::install(const QString& pcm) {
    const QString text = QStringLiteral("pcm_type.zevlo_source { lib \"%1\" }\npcm.!default %2")
                             .arg(QStringLiteral(ZEVLO_ALSA_TEST_SOURCE), pcm);
    const QString config = TestHome() + QStringLiteral("/asound-capture.conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        std::abort();
    f.close();
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
        hadConfigPath_ = true;
        previousConfigPath_ = old;
    }
    // ALSA reads the system's alsa.conf first, then this file, whose pcm.!default replaces the
    // default device.
    path_ = QByteArray(snd_config_topdir()) + "/alsa.conf:" + QFile::encodeName(config);
    ::setenv("ALSA_CONFIG_PATH", path_.constData(), 1);
}

TestCaptureDevice::~TestCaptureDevice() {
    if (hadConfigPath_)
        ::setenv("ALSA_CONFIG_PATH", previousConfigPath_.constData(), 1);
    else
        ::unsetenv("ALSA_CONFIG_PATH");
}

std::vector<std::int16_t> TestCaptureDevice::ToneThenSilence(int rate, int channels, double hz,
                                                             double amplitude, double seconds,
                                                             double silence) {
    // Counts are truncated: 0.5 s at 48000 Hz gives 24000 frames, or 48000 values with 2 channels.
    // An amplitude of 1.0 peaks at 32768, which is clamped to 32767; the silence is the vector's
    // initial zeros.
    const auto tone = static_cast<std::size_t>(seconds * rate);
    const auto quiet = static_cast<std::size_t>(silence * rate);
    std::vector<std::int16_t> out((tone + quiet) * static_cast<std::size_t>(channels), 0);
    for (std::size_t k = 0; k < tone; ++k) {
        const double v = amplitude * 32768.0 *
                         std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / rate);
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        for (int c = 0; c < channels; ++c)
            out[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = s;
    }
    return out;
}

} // namespace zevlo::test
