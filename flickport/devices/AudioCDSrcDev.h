#pragma once
// The Audio CD source: the tracks of an audio CD in an optical drive, or
// of a disc image the user opened, each ripped by its own audio-only task
// through the CD audio source filter. The device keeps the model (drives,
// the selected one, the track texts); its page and the terminal show it.

#include "flickport/devices/CdDrive.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SourceTitles.h"

#include <QStringList>

#include <vector>

namespace zevlo {

class CAudioCDSrcDev final : public CSourceDevice, public ISourceTitles {
public:
    static constexpr Guid kDeviceId = DEVICEID_AudioCD;
    CAudioCDSrcDev();
    ~CAudioCDSrcDev() override;

    void OnDeviceCommand(int command, int param) override;
    HRESULT BuildAudioSource(CTargetDevice* target, CTranscodeTask* task) override;
    // The titles are source paths "<drive>:<index>" (given, or the page's
    // checked tracks); each gives an audio-only task "Audio CD - Spur n".
    bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) override;
    // The terminal's --drive: an optical drive's device node or a disc image.
    HRESULT SetDrive(const QString& drive, QString* reason) override;
    // A track's drive or image is still there.
    bool SourceStillThere(const QString& sourcePath) const override;
    // The tracks of the selected disc as the page lists them, each with its
    // source path.
    bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) override;

    // ---- the model, for the page and the terminal
    // One entry per optical drive ("/dev/sr0 (Titel)", "/dev/sr0 (keine
    // Disk)"), then the opened image, if any; drivePaths in step.
    void EnumerateDrives(QStringList& entries, QStringList& paths) const;
    // Lists the drives again, keeping the selection where it still exists.
    void RefreshDrives();
    // The device path or image path of the selected entry; empty when none.
    QString GetDriveRoot() const;
    // Reads the selected disc's tracks into trackTexts; false (and no
    // tracks) without a readable disc, with the reason in lastError.
    bool ReadTracks();
    // Selects an entry of drives and reads its tracks.
    bool SelectDrive(int index);
    // Opens a disc image as an extra entry after the drives and selects it.
    // A damaged image is reported to the user (false).
    bool OpenImage(const QString& path);
    // The same without telling the user: false with the reason in why.
    bool OpenImageQuietly(const QString& path, QString& why);
    // Selects a drive by its path, or opens the path as an image.
    bool UseDrive(const QString& path);
    // The source path of a track of the selected disc: "<drive>:<index>".
    QString TrackSourcePath(int index) const;
    // Splits a source path at its last ":" into drive and track index;
    // false when what follows is not a number.
    static bool SplitSourcePath(const QString& path, QString& drive, int& index);

    int selectedDrive = 0;
    CCdDrive cdReader;
    QStringList trackTexts;
    QStringList drives;
    QStringList drivePaths;
    // Each track's length in sectors, in step with trackTexts.
    std::vector<std::int32_t> trackSectors;
    QString imagePath;
    QString lastError;
};

} // namespace zevlo
