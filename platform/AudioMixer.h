#pragma once
// The recording side of a sound card's mixer: the inputs a recording can
// be taken from, which of them is selected, and the capture volume of each
// as a fraction from 0 to 1.

#include <QString>
#include <QStringList>

#include <memory>

namespace zevlo {

class IRecordMixer {
public:
    virtual ~IRecordMixer() = default;
    virtual QStringList SourceNames() const = 0;
    // Empty when none is selected.
    virtual QString SelectedSource() const = 0;
    // Selects exactly the sources of this name.
    virtual bool SelectSource(const QString& name) = 0;
    // Volume of the source at an index of SourceNames.
    virtual bool GetSourceVolume(int index, double& fraction) const = 0;
    virtual bool SetSourceVolume(int index, double fraction) = 0;
    // The gain the recording itself applies to samples (1.0 where the card
    // turns its own volume).
    virtual float SoftwareGain() const { return 1.0f; }
};

// On ALSA's simple mixer of one capture device. Sources are the items of a
// capture-source enumeration where the card has one, else the elements
// with a capture switch or volume. A device without any (the sound
// server's "default" often) shows one line "Standard" whose volume is a
// gain applied to the samples. A mixer that cannot be opened has no
// sources, and every operation on it fails quietly.
class CAudioMixer final : public IRecordMixer {
public:
    CAudioMixer();
    ~CAudioMixer() override;
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // The mixer of capture device n (see SoundCapture::DeviceNameForIndex).
    bool Open(int device);
    bool OpenByName(const QString& device);
    bool IsOpen() const;

    QStringList SourceNames() const override;
    QString SelectedSource() const override;
    bool SelectSource(const QString& name) override;
    bool GetSourceVolume(int index, double& fraction) const override;
    bool SetSourceVolume(int index, double fraction) override;
    float SoftwareGain() const override;

private:
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace zevlo
