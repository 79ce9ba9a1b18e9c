#pragma once
// The Video DVD source: the titles of a Video DVD in an optical drive, or
// of a VIDEO_TS folder on any mounted volume or opened by the user, each
// converted by its own task through the DVD filters (sector reader,
// program-stream demultiplexer, AC-3 and MPEG-2 decoders). The device keeps
// the model (drives, the selected one, title sets and titles); its page and
// the terminal show it.

#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SourceTitles.h"
#include "flickport/devices/dvd/TitleInfo.h"

#include <QStringList>

namespace zevlo {

class IGraphBuilder;

class CVideoDVDSrcDev final : public CSourceDevice, public ISourceTitles {
public:
    static constexpr Guid kDeviceId = DEVICEID_VideoDVD;
    CVideoDVDSrcDev();
    ~CVideoDVDSrcDev() override;

    // Available while there is something to read titles from: an optical
    // drive (with or without a disc), a volume carrying a Video DVD, or a
    // folder or image the user opened.
    bool IsAvailable() override { return !drives.isEmpty(); }
    void OnDeviceCommand(int command, int param) override;
    HRESULT BuildVideoSource(CTargetDevice* target, CTranscodeTask* task) override;
    HRESULT FinishGraph(CTargetDevice* target, CTranscodeTask* task) override;
    // One task per selected title (the page's checked rows; given paths are
    // the titles' numbers counted from 1), named "<volume> - Kapitel n".
    bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) override;
    HRESULT SetDrive(const QString& drive, QString* reason) override;
    bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) override;

    // ---- the model, for the page and the terminal
    // One entry per optical drive ("/dev/sr0 (FILME)", "/dev/sr0 (keine
    // Disk)"), per other mounted volume whose root holds a Video DVD, then
    // the folder the user opened, if any; drivePaths in step (the folder
    // that holds VIDEO_TS, or the device node of a drive without disc).
    void EnumerateDrives();
    // Lists the drives again, keeping the selection where it still exists.
    void RefreshDrives();
    // The folder of the selected entry that holds VIDEO_TS; empty when none.
    QString GetDriveRoot() const;
    // The volume's name of the selected entry (the disc's label, else the
    // folder's name).
    QString GetVolumeName() const;
    // Reads the selected disc's title sets and titles; false when there is
    // no drive entry.
    bool ReadDisc();
    bool SelectDrive(int index);
    // A folder holding VIDEO_TS (or the VIDEO_TS folder itself) as an extra
    // entry after the drives, selected and read. False, with the reason,
    // when it holds no Video DVD.
    bool OpenFolder(const QString& path, QString* reason = nullptr);
    // The row text of a title (string 239).
    QString TitleText(int index) const;

    // Adds the DVD title chain to graph: answers the video decoder's output
    // and the sound's output (the AC-3 decoder's, or the demultiplexer's pin
    // itself for other sound). With a task, its seeking and total length
    // are set.
    HRESULT BuildTitleGraph(IGraphBuilder& graph, const CTitleInfo& title, CTranscodeTask* task,
                            PinPtr& videoOut, PinPtr& audioOut);

    QString videoTsFolder;
    int selectedDrive = 0;
    TitleSetList titleSets;
    TitleList titles;
    QStringList drives;
    QStringList drivePaths;
    QStringList driveLabels;
    QString openedFolder;
};

// The folder that holds VIDEO_TS/VIDEO_TS.IFO for a path the user named:
// that folder, its VIDEO_TS folder, or the information file itself. Empty
// when the path holds no Video DVD.
QString DvdRootOf(const QString& path);

} // namespace zevlo
