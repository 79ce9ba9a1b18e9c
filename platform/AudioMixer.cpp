/*
 * Chooses the recording source and its capture volume through an ALSA simple mixer. OpenByName
 * settles on one of three modes. In the first, an enumerated capture element's items are the
 * sources and a separate element carries the volume. In the second, each source is an element with
 * its own capture switch or volume. When neither yields a name, a single software source is used
 * and the recording applies its gain. The other methods branch on these modes, and source indexes
 * follow the order of names.
 */
#include "AudioMixer.h"

#include "SoundCapture.h"
#include "StringTable.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zevlo {

namespace {
// Cutbay's "Standard".
constexpr int IDS_STANDARD = 101;
} // namespace

struct CAudioMixer::State {
    snd_mixer_t* mixer = nullptr;
    // Enumeration mode: the source element and the element whose volume
    // applies (often "Capture").
    snd_mixer_elem_t* enumElem = nullptr;
    snd_mixer_elem_t* volumeElem = nullptr;
    // Switch mode: one element per source.
    std::vector<snd_mixer_elem_t*> lines;
    QStringList names;
    // Set when no card source was found; gain then holds the volume from 0 to 1.
    bool software = false;
    float gain = 1.0f;
};

CAudioMixer::CAudioMixer() : d_(std::make_unique<State>()) {}

CAudioMixer::~CAudioMixer() {
    if (d_->mixer)
        snd_mixer_close(d_->mixer);
}

bool CAudioMixer::Open(int device) {
    return OpenByName(SoundCapture::DeviceNameForIndex(device));
}

bool CAudioMixer::OpenByName(const QString& device) {
    *d_ = State{};
    const QByteArray name = device.toLocal8Bit();
    snd_mixer_t* m = nullptr;
    bool ok = snd_mixer_open(&m, 0) >= 0;
    // A failed attach, register or load closes the handle, so no mixer is kept and the software
    // fallback follows.
    if (ok && (snd_mixer_attach(m, name.constData()) < 0 ||
               snd_mixer_selem_register(m, nullptr, nullptr) < 0 || snd_mixer_load(m) < 0)) {
        snd_mixer_close(m);
        m = nullptr;
    }
    if (m) {
        d_->mixer = m;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(m); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e))
                continue;
            // Only the first active enumerated capture element becomes the selector; every other
            // element with a capture switch or volume is a line.
            if (!d_->enumElem && snd_mixer_selem_is_enum_capture(e))
                d_->enumElem = e;
            else if (snd_mixer_selem_has_capture_switch(e) || snd_mixer_selem_has_capture_volume(e))
                d_->lines.push_back(e);
        }
        if (d_->enumElem) {
            const int n = snd_mixer_selem_get_enum_items(d_->enumElem);
            for (int i = 0; i < n; ++i) {
                char text[128] = {};
                snd_mixer_selem_get_enum_item_name(d_->enumElem, static_cast<unsigned>(i),
                                                   sizeof text, text);
                d_->names << QString::fromLocal8Bit(text);
            }
            for (auto* e : d_->lines)
                if (snd_mixer_selem_has_capture_volume(e)) {
                    d_->volumeElem = e;
                    break;
                }
            // The lines are dropped so that indexes refer to the enum items, not to elements.
            d_->lines.clear();
        } else {
            for (auto* e : d_->lines)
                d_->names << QString::fromLocal8Bit(snd_mixer_selem_get_name(e));
        }
    }
    if (d_->names.isEmpty()) {
        // No mixer of the card's own: the recording's gain stands in.
        d_->software = true;
        d_->names << LoadStr(IDS_STANDARD);
        if (d_->names.front().isEmpty())
            d_->names.front() = QStringLiteral("Standard");
    }
    // Names are filled only from an open mixer, and otherwise software is set, so this is true
    // either way.
    return d_->mixer != nullptr || d_->software;
}

bool CAudioMixer::IsOpen() const {
    return d_->mixer != nullptr || d_->software;
}

QStringList CAudioMixer::SourceNames() const {
    return d_->names;
}

QString CAudioMixer::SelectedSource() const {
    if (d_->software)
        return d_->names.value(0);
    if (d_->enumElem) {
        unsigned item = 0;
        // The front-left item counts as the selection; an item outside names gives an empty name
        // through value().
        if (snd_mixer_selem_get_enum_item(d_->enumElem, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
            return {};
        return d_->names.value(static_cast<int>(item));
    }
    for (int i = 0; i < static_cast<int>(d_->lines.size()); ++i) {
        auto* e = d_->lines[static_cast<std::size_t>(i)];
        int on = 0;
        // The first line whose switch is on is reported; a line without a capture switch is never
        // the selection.
        if (snd_mixer_selem_has_capture_switch(e) &&
            snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0 && on)
            return d_->names.value(i);
    }
    return {};
}

bool CAudioMixer::SelectSource(const QString& name) {
    if (d_->software)
        return name == d_->names.value(0);
    if (d_->enumElem) {
        const int i = static_cast<int>(d_->names.indexOf(name));
        return i >= 0 && snd_mixer_selem_set_enum_item(d_->enumElem, SND_MIXER_SCHN_FRONT_LEFT,
                                                       static_cast<unsigned>(i)) >= 0;
    }
    bool ok = !d_->lines.empty();
    for (int i = 0; i < static_cast<int>(d_->lines.size()); ++i) {
        auto* e = d_->lines[static_cast<std::size_t>(i)];
        // Each line's switch is turned on exactly when its name matches, so a name matching none
        // turns all of them off. ok is tested after the call, so every line is still set even
        // after one fails.
        if (snd_mixer_selem_has_capture_switch(e))
            ok = snd_mixer_selem_set_capture_switch_all(e, d_->names.value(i) == name) >= 0 && ok;
    }
    return ok;
}

bool CAudioMixer::GetSourceVolume(int index, double& fraction) const {
    if (index < 0 || index >= d_->names.size())
        return false;
    if (d_->software) {
        fraction = d_->gain;
        return true;
    }
    // In enumeration mode the index only has to pass the range check, because every source shares
    // volumeElem.
    snd_mixer_elem_t* e =
        d_->enumElem ? d_->volumeElem : d_->lines[static_cast<std::size_t>(index)];
    long lo = 0, hi = 0, v = 0;
    if (!e || !snd_mixer_selem_has_capture_volume(e) ||
        snd_mixer_selem_get_capture_volume_range(e, &lo, &hi) < 0 || hi <= lo ||
        snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
        return false;
    // For example, a range of 0 to 31 with value 31 gives 1.0; hi <= lo was rejected above, so the
    // divisor is never zero.
    fraction = static_cast<double>(v - lo) / static_cast<double>(hi - lo);
    return true;
}

bool CAudioMixer::SetSourceVolume(int index, double fraction) {
    if (index < 0 || index >= d_->names.size())
        return false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (d_->software) {
        d_->gain = static_cast<float>(fraction);
        return true;
    }
    snd_mixer_elem_t* e =
        d_->enumElem ? d_->volumeElem : d_->lines[static_cast<std::size_t>(index)];
    long lo = 0, hi = 0;
    if (!e || !snd_mixer_selem_has_capture_volume(e) ||
        snd_mixer_selem_get_capture_volume_range(e, &lo, &hi) < 0)
        return false;
    // Truncated toward lo: a range of 0 to 31 at 0.5 gives 15, and every channel gets that value.
    const long v = lo + static_cast<long>(static_cast<double>(hi - lo) * fraction);
    return snd_mixer_selem_set_capture_volume_all(e, v) >= 0;
}

float CAudioMixer::SoftwareGain() const {
    // Outside software mode the card applies the volume, so the recording uses 1.
    return d_->software ? d_->gain : 1.0f;
}

} // namespace zevlo
