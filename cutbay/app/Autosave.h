#pragma once
// The automatic backup copy of a changed project. While the project has
// changes that are not saved, a copy is written every two minutes into the
// user's data folder (".../autosave", never over the user's own file),
// together with a note of where the project belongs. Saving the project,
// starting another one or closing the window cleanly removes the copy; a
// copy that is still there at the next start comes from a run that ended
// without that, and is offered for restoring.

#include "cutbay/doc/VideoDoc.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <vector>

class QTimer;
class QWidget;

namespace zevlo::cutbay {

class CAutosave : public QObject {
    Q_OBJECT
public:
    // Two minutes, or $ZEVLO_CUTBAY_AUTOSAVE_MS milliseconds when set.
    static int IntervalMs();
    // QStandardPaths::AppDataLocation + "/autosave".
    static QString Folder();

    explicit CAutosave(CVideoDoc& doc, QObject* parent = nullptr);
    ~CAutosave() override;

    // Writes the copy now when the project has changes the copy does not
    // hold yet. False when writing failed (the reason in LastError()).
    bool SaveNow();
    // Removes this run's copy.
    void Discard();
    // This run's copy (it need not exist).
    QString CopyPath() const;
    const QString& LastError() const { return error_; }

    // A copy left behind by a run that is over.
    struct LeftOver {
        QString copy;     // the project copy
        QString note;     // where it belongs (beside the copy)
        QString original; // the project's own path, empty for a new one
        QDateTime when;
    };
    // Newest first; this run's own copy and those of running Cutbays are
    // not among them.
    static std::vector<LeftOver> FindLeftOvers();
    static void Remove(const LeftOver& left);

    // At start: asks about each copy left behind, newest first; yes loads
    // it into the document (changed, with its own path kept for Save) and
    // takes it over as this run's copy, no removes it. True when one was
    // restored.
    bool OfferRestore(QWidget* parent);

signals:
    // A copy was written, or writing it failed (the message, for the
    // status bar).
    void Saved(const QString& message);

private:
    CVideoDoc& doc_;
    QTimer* timer_ = nullptr;
    QByteArray written_; // what the copy on disk holds
    int writes_ = 0;
    QString error_;
};

} // namespace zevlo::cutbay
