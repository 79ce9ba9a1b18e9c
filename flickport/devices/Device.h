#pragma once
// The device model: everything converted from or to is a device. A source
// device offers titles and builds the source half of a conversion graph; a
// target device builds the encoding half and decides where the result goes.

#include "flickport/devices/DeviceView.h"
#include "mediagraph/Interfaces.h"
#include "platform/ObjectFactory.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zevlo {

class CCorvantaDoc;
class CTranscodeTask;
class CTargetDevice;
class CSourceDevice;

class CBaseDevice : public virtual IUnknown {
public:
    CBaseDevice();
    virtual ~CBaseDevice();
    CBaseDevice(const CBaseDevice&) = delete;
    CBaseDevice& operator=(const CBaseDevice&) = delete;

    virtual bool IsAvailable() { return true; }
    virtual void OnDeviceCommand(int /*command*/, int /*param*/) {}

    QString name;
    CCorvantaDoc* doc = nullptr;
    int bitmapId = 0;
    // The device's page, once the shell made one (it owns it).
    std::unique_ptr<IDeviceView> page;
    // The class of the page the shell makes for the device; null for the
    // plain picture-and-name page.
    Guid pageClass;
    Guid id;
    int direction = 0; // 0 source, 1 target
};

using TaskList = std::vector<std::unique_ptr<CTranscodeTask>>;

class CSourceDevice : public CBaseDevice {
public:
    CSourceDevice();
    virtual HRESULT BuildAudioSource(CTargetDevice* target, CTranscodeTask* task);
    virtual HRESULT BuildVideoSource(CTargetDevice* target, CTranscodeTask* task);
    virtual HRESULT FinishGraph(CTargetDevice* target, CTranscodeTask* task);
    // paths null: the page's selection.
    virtual bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths);
    // The folder whose media files are this source's titles (the handheld's
    // movies); empty for sources that list titles of their own or let the
    // user pick the folder.
    virtual QString TitleFolder() const { return {}; }
    // Which files of that folder (or of the folder the user picks) are
    // titles, as the source's media list filters them: TitleFileKind flags.
    enum TitleFileKind { kMovieFiles = 1, kSoundFiles = 2 };
    virtual int TitleFileKinds() const { return kMovieFiles; }
    // The drive to read from, as the user named it: a device node, a mount
    // point, a folder holding VIDEO_TS, or a disc image. E_NOTIMPL for a
    // source without drives; another failure when the source cannot use
    // that drive; *reason says why in a German sentence.
    virtual HRESULT SetDrive(const QString& drive, QString* reason);
    // Whether a task's source path can still be read from (a queue kept
    // over a crash comes back only with sources that are still there): for
    // files, that the file exists.
    virtual bool SourceStillThere(const QString& sourcePath) const;

protected:
    // The reader, demultiplexer and video decoder; answers the video output pin.
    HRESULT BuildVideoChain(CTranscodeTask* task, PinPtr& videoOut);
    HRESULT BuildSoundOnly(CTranscodeTask* task);
};

class CTargetDevice : public CBaseDevice {
public:
    CTargetDevice();
    virtual bool AcceptsSource(CSourceDevice* /*source*/) { return true; }
    // Why nothing can be sent here just now (empty: it can), for the
    // Transfer button and the page to say.
    virtual QString TransferBlockedReason() const { return {}; }
    virtual HRESULT BuildTarget(CSourceDevice* source, CTranscodeTask* task) = 0;
    virtual HRESULT FinishGraph(CSourceDevice* source, CTranscodeTask* task);

    // "%s/%s.%s", then "%s/%s (%d).%s" from 2 on, until the path is free
    // (a symbolic link, even a dangling one, takes its name).
    static QString MakeUniqueOutputPath(const QString& folder, const CTranscodeTask* task,
                                        const QString& extension);
    // Sets the task's output file to the unique path and gives it a
    // temporary file in the folder to write instead (writePath), which the
    // task moves to the first free name of that pattern once it is complete.
    // Stale temporary files of ended processes in the folder are removed.
    static HRESULT PrepareOutputFile(const QString& folder, CTranscodeTask* task,
                                     const QString& extension, QString& writePath);
    static HRESULT InsertTimeGrabber(CTranscodeTask* task);
    static void DeleteFolderFiles(const QString& folder);
};

// ---- shared helpers
const QStringList& VideoExtensions();
const QStringList& AudioExtensions();
// 1 video, 2 audio, 0 not supported.
int ClassifyFile(const QString& path, const QStringList& videoExts, const QStringList& audioExts);
HRESULT FindPin(const FilterPtr& filter, PinDirection dir, const Guid& majortype, int index,
                PinPtr& out);
// 0 when the pin offers the type, 1 when not.
HRESULT PinOffersType(const PinPtr& pin, const Guid& majortype, const Guid& subtype);
HRESULT FindSeeking(const PinPtr& start, CTranscodeTask* task);

} // namespace zevlo
