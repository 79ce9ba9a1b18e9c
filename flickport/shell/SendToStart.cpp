/*
 * Turns a send-to command line into a running queue. Run checks the named target first.
 * PrepareSource then finds the source, sets its drive and search text, lists its titles onto a
 * terminal page and checks the requested ones. ApplyTargetOptions next sets the computer target's
 * folder, format and profile, and finally the document's SendTo queues the work. Each step returns
 * a StartStop, and the first non-zero exit code ends the start before any later step runs.
 */
#include "SendToStart.h"

#include "CorvantaApp.h"
#include "CorvantaDoc.h"
#include "TerminalPage.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/YouTubeSrcDev.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace zevlo {

using namespace resources;

namespace {

// Every source's display name, quoted, in the order of the tabs.
QString sourceNames(const CCorvantaDoc& doc) {
    QStringList names;
    for (const auto& d : doc.devices())
        if (d->direction == 0)
            names << QStringLiteral("„%1“").arg(d->name);
    return names.join(QStringLiteral(", "));
}

// A parameter as a path of the file system (":name" would be a resource).
QString localPath(const QString& parameter) {
    // For example, ":clip.mp4" becomes "./:clip.mp4" and so resolves under the current folder
    // instead of through Qt's resource system.
    return QFileInfo(parameter.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + parameter
                                                            : parameter)
        .absoluteFilePath();
}

} // namespace

CSendToStart::CSendToStart(CCorvantaDoc& doc, const CExCommandLineInfo& info)
    : doc_(doc), info_(info) {}

StartStop CSendToStart::PrepareSource(bool withDetails) {
    if (info_.source.isEmpty()) {
        // Without --source no page is made: page_ stays null, and Run hands the command line's
        // files to SendTo.
        source_ = dynamic_cast<CSourceDevice*>(doc_.FindDevice(DEVICEID_ComputerSource));
        return {};
    }
    std::shared_ptr<CSourceDevice> source;
    for (const auto& d : doc_.devices())
        if (d->direction == 0 && d->name == info_.source) {
            source = std::dynamic_pointer_cast<CSourceDevice>(d);
            break;
        }
    if (!source)
        return {2, FormatStr(IDS_SOURCE_UNKNOWN, info_.source, sourceNames(doc_))};
    const QString& name = source->name;
    if (!info_.drive.isEmpty()) {
        QString reason;
        const HRESULT hr = source->SetDrive(info_.drive, &reason);
        // A source that cannot take a drive at all is a wrong option (2), while a drive it refuses
        // is something the machine lacks (1).
        if (hr == E_NOTIMPL)
            return {2, reason};
        if (FAILED(hr))
            return {1, FormatStr(IDS_SOURCE_DRIVE_REFUSED, name, info_.drive, reason)};
    }
    if (!info_.search.isEmpty()) {
        auto searching = query<ISearchTextSource>(source);
        if (!searching)
            return {2, LoadStr(IDS_CMDLINE_SEARCH_NEEDS_SOURCE)};
        searching->SetSearchText(info_.search);
    }
    if (!source->IsAvailable())
        return {1, FormatStr(IDS_SOURCE_UNAVAILABLE, name)};

    // Titles of the source's own, the media files of its folder, or those
    // of the folder given (the computer's).
    std::shared_ptr<ISourceTitles> own = query<ISourceTitles>(source);
    std::unique_ptr<CFolderTitles> folderTitles;
    const QString titleFolder = source->TitleFolder();
    // A source with its own titles or its own folder takes no files. Any other source takes at
    // most one file, read as the folder whose media files are listed.
    if (own || !titleFolder.isEmpty()) {
        if (!info_.files.isEmpty())
            return {2,
                    FormatStr(IDS_SOURCE_TAKES_NO_FILES, name, info_.files.join(QLatin1Char(' ')))};
    } else if (info_.files.size() > 1) {
        return {2, FormatStr(IDS_SOURCE_ONE_FOLDER, name, info_.files.join(QLatin1Char(' ')))};
    }
    if (!own) {
        QString folder = titleFolder;
        if (folder.isEmpty()) {
            // When the command line names no folder, the user's Videos folder is listed.
            folder = info_.files.isEmpty() ? SpecialFolderPath(SpecialFolder::Videos)
                                           : localPath(info_.files.front());
            if (!QFileInfo(folder).isDir())
                return {2, FormatStr(IDS_SOURCE_NO_FOLDER, folder)};
        }
        folderTitles =
            std::make_unique<CFolderTitles>(folder, source->TitleFileKinds(), withDetails);
    }
    ISourceTitles& lister = own ? *own : *folderTitles;
    std::vector<SourceTitle> titles;
    QString reason;
    if (!lister.ListTitles(titles, reason))
        return {1, FormatStr(IDS_SOURCE_CANNOT_LIST, name, reason)};
    auto page = std::make_unique<CTerminalPage>(std::move(titles));
    // Check gets the --titles selection. A non-zero result is reported together with the page's
    // title count, and the page is then freed with its unique_ptr.
    if (const int missing = page->Check(info_.titles))
        return {2, FormatStr(IDS_TITLE_OUT_OF_RANGE, missing, name,
                             static_cast<int>(page->titles().size()))};
    // page_ points into the page the source device owns from here on, so it is valid only while
    // the device keeps that page.
    page_ = page.get();
    source->page = std::move(page);
    source_ = source.get();
    return {};
}

StartStop CSendToStart::ApplyTargetOptions() {
    auto* computer = dynamic_cast<CComputerTgtDev*>(doc_.FindDevice(DEVICEID_Computer));
    if (!computer)
        return {};
    // Checked before anything is made on disk.
    CTargetHandler* handler = nullptr;
    if (!info_.format.isEmpty()) {
        handler = computer->handlerForExtension(info_.format);
        if (!handler)
            return {2, FormatStr(IDS_UNKNOWN_FORMAT, info_.format)};
    }
    const CTargetHandler* profiled = handler ? handler : computer->currentHandler();
    // The profile is checked against the requested format's handler, or against the current one
    // when no format is given; a handler with 3 profiles accepts 0 to 2. A negative profile means
    // none was given.
    if (info_.profile >= 0 && (!profiled || info_.profile >= profiled->profileCount()))
        return {2, FormatStr(IDS_NO_SUCH_PROFILE, info_.profile)};
    if (!info_.outputFolder.isEmpty()) {
        const QString folder = localPath(info_.outputFolder);
        if (!QDir().mkpath(folder))
            return {1, FormatStr(IDS_OUTPUT_FOLDER_FAILED, folder)};
        computer->setOutputFolder(folder);
    }
    if (handler)
        for (std::size_t i = 0; i < computer->handlers().size(); ++i)
            if (computer->handlers()[i].get() == handler)
                computer->setCurrentHandler(static_cast<int>(i));
    if (info_.profile >= 0)
        computer->currentHandler()->SelectProfile(info_.profile);
    return {};
}

StartStop CSendToStart::Run() {
    // The target is looked up before PrepareSource, which hands a new page to the source device.
    if (!doc_.FindDeviceByName(info_.sendToTarget, 1))
        return {2, FormatStr(280, info_.sendToTarget)};
    StartStop stop = PrepareSource(false);
    if (stop.exitCode)
        return stop;
    // With a page, at least one title must be checked; without a page, the files go through as
    // given.
    if (page_ && page_->checked().empty())
        return {1, FormatStr(IDS_SOURCE_NO_TITLES, source_->name)};
    stop = ApplyTargetOptions();
    if (stop.exitCode)
        return stop;
    // A page's selection, or the files as given.
    if (!doc_.SendTo(source_, page_ ? nullptr : &info_.files, info_.sendToTarget))
        return {2, FormatStr(280, info_.sendToTarget)};
    return {};
}

} // namespace zevlo
