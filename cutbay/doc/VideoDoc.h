#pragma once
// Cutbay's document: one project at a time. It owns the timeline (the same
// object for the whole run, its content replaced by New, Open, Undo and
// Redo), the audio engine, and the undo and redo histories. It reads and
// writes the project file, turns media files into clips (movies that are
// not WMV are converted first) and opens any other file as a new one-clip
// project.
//
// No window is needed: messages go through ShowMessage and long work
// through RunProgress, which tests and the terminal replace.

#include "cutbay/doc/ProjectFile.h"
#include "editlib/EditingLibrary.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zevlo::cutbay {

class CVideoDoc {
public:
    CVideoDoc();
    ~CVideoDoc();
    CVideoDoc(const CVideoDoc&) = delete;
    CVideoDoc& operator=(const CVideoDoc&) = delete;

    // False when the library's timeline or audio engine could not be made.
    bool IsUsable() const { return timeline_ && engine_; }

    // Seven empty tracks; notifies 1 and 3.
    bool OnNewDocument();
    // A ".vid" file as a project; any other file imported into a new
    // one-clip project. False (after a message) keeps the previous project.
    bool OnOpenDocument(const QString& path);
    // Writes the project under a temporary name and moves it over `path`.
    bool OnSaveDocument(const QString& path);
    // Loads a backup copy of a project: the document then stands for
    // `originalPath` (empty: a project never saved) and counts as changed,
    // so that Save writes it where it belongs.
    bool RestoreFrom(const QString& copy, const QString& originalPath);

    // A path in, a new clip or nothing (after the message) out.
    std::shared_ptr<edit::ITimelineClip> ImportVideoClip(const QString& path);
    std::shared_ptr<edit::ITimelineClip> ImportAudioClip(const QString& path);

    // Snapshot before an edit.
    void TakeCheckpoint();
    void OnEditUndo();
    void OnEditRedo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    std::size_t UndoDepth() const { return undo_.size(); }

    const std::shared_ptr<edit::ITimeline>& GetTimeline() const { return timeline_; }
    const std::shared_ptr<edit::IAudioEngine>& GetAudioEngine() const { return engine_; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    const QString& GetPathName() const { return path_; }

    // The project as plain data, and the project replaced by it (clips
    // whose files are gone are skipped and named in one message).
    Project Snapshot() const;
    void Apply(const Project& project);

    // The file a movie is converted into: "name.wmv", else "name (2).wmv", ...
    static QString ConvertedName(const QString& source, int n);
    // Converts a movie to WMV beside it. S_OK with the new file, E_ABORT when
    // the user cancelled (nothing is left behind), or the failure.
    static HRESULT ConvertToWmv(const QString& source, QString& output);

private:
    void ClearContent();
    bool LoadProject(const QString& path);
    std::shared_ptr<edit::ITimeline> NewTimeline() const;
    void Notify(int code);

    std::shared_ptr<edit::IAudioEngine> engine_;
    std::shared_ptr<edit::ITimeline> timeline_;
    std::vector<std::shared_ptr<edit::ITimeline>> undo_; // newest at the back
    std::vector<std::shared_ptr<edit::ITimeline>> redo_;
    QString path_;
    bool modified_ = false;
};

// The file types of the sound import dialog, from the listed import
// filters: all their patterns first, then each filter's entry, then all
// files ("Name (*.a)|*.a|...").
QString AudioImportFileTypes();

} // namespace zevlo::cutbay
