#include "cutbay/app/Autosave.h"

#include "cutbay/doc/ProjectFile.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/CutbayShellStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace zevlo::cutbay {

using namespace zevlo::resources;

namespace {

constexpr int kDefaultIntervalMs = 2 * 60 * 1000;
const QString kCopySuffix = QStringLiteral(".vid");
const QString kNoteSuffix = QStringLiteral(".pfad");

QString OwnName() {
    return QString::number(QCoreApplication::applicationPid());
}

// Writes bytes under a temporary name and moves them over `path`.
bool WriteAtomically(const QString& path, const QByteArray& bytes, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// True while the process that wrote a copy still runs as a Cutbay (a
// window of this program, whatever hosts it).
bool StillRunning(qint64 pid) {
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return pid > 0;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (name) S ...": a zombie or a dead process is over.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            if (state == 'Z' || state == 'X')
                return false;
        }
    }
    // A number taken over by another program no longer stands for Cutbay.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return true; // cannot tell: rather leave the copy alone
    const QString name = QFileInfo(exe).fileName();
    return name == QLatin1String("cutbay") ||
           name == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

int CAutosave::IntervalMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZEVLO_CUTBAY_AUTOSAVE_MS", &ok);
    return ok && ms > 0 ? ms : kDefaultIntervalMs;
}

QString CAutosave::Folder() {
    // Cutbay's own data folder, also when another program hosts the window.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/cutbay/autosave");
}

CAutosave::CAutosave(CVideoDoc& doc, QObject* parent) : QObject(parent), doc_(doc) {
    timer_ = new QTimer(this);
    timer_->setInterval(IntervalMs());
    connect(timer_, &QTimer::timeout, this, [this] {
        const int before = writes_;
        if (SaveNow()) {
            if (writes_ != before)
                emit Saved(FormatStr(IDS_CB_AUTOSAVED,
                                     QTime::currentTime().toString(QStringLiteral("HH:mm"))));
        } else {
            emit Saved(FormatStr(IDS_CB_AUTOSAVE_FAILED, error_));
        }
    });
    timer_->start();
}

CAutosave::~CAutosave() = default;

QString CAutosave::CopyPath() const {
    return Folder() + QLatin1Char('/') + OwnName() + kCopySuffix;
}

bool CAutosave::SaveNow() {
    if (!doc_.IsModified() || !doc_.IsUsable())
        return true;
    const auto project = WriteProject(doc_.Snapshot());
    const QByteArray bytes(reinterpret_cast<const char*>(project.data()),
                           static_cast<qsizetype>(project.size()));
    const QString copy = CopyPath();
    if (bytes == written_ && QFileInfo::exists(copy))
        return true;
    error_.clear();
    if (!QDir().mkpath(Folder())) {
        error_ = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(Folder());
        return false;
    }
    // The copy never takes the place of the user's own file, even for a
    // project that was saved into this folder.
    const QString own = doc_.GetPathName();
    if (!own.isEmpty() && QFileInfo(own).absoluteFilePath() == QFileInfo(copy).absoluteFilePath()) {
        error_ = QStringLiteral("Das Projekt liegt selbst im Sicherungsordner %1.").arg(Folder());
        return false;
    }
    // The note first: a copy is never there without knowing where it
    // belongs.
    const QString note = Folder() + QLatin1Char('/') + OwnName() + kNoteSuffix;
    if (!WriteAtomically(note, own.toUtf8(), error_) || !WriteAtomically(copy, bytes, error_))
        return false;
    written_ = bytes;
    ++writes_;
    return true;
}

void CAutosave::Discard() {
    QFile::remove(CopyPath());
    QFile::remove(Folder() + QLatin1Char('/') + OwnName() + kNoteSuffix);
    written_.clear();
}

std::vector<CAutosave::LeftOver> CAutosave::FindLeftOvers() {
    std::vector<LeftOver> out;
    const QDir dir(Folder());
    for (const QFileInfo& info :
         dir.entryInfoList({QLatin1Char('*') + kCopySuffix}, QDir::Files, QDir::Time)) {
        bool ok = false;
        const qint64 pid = info.completeBaseName().toLongLong(&ok);
        if (!ok || StillRunning(pid))
            continue;
        LeftOver left;
        left.copy = info.absoluteFilePath();
        left.note = dir.absoluteFilePath(info.completeBaseName() + kNoteSuffix);
        QFile note(left.note);
        if (note.open(QIODevice::ReadOnly))
            left.original = QString::fromUtf8(note.readAll());
        left.when = info.lastModified();
        out.push_back(left);
    }
    return out;
}

void CAutosave::Remove(const LeftOver& left) {
    QFile::remove(left.copy);
    QFile::remove(left.note);
}

bool CAutosave::OfferRestore(QWidget* parent) {
    for (const LeftOver& left : FindLeftOvers()) {
        const QString name = left.original.isEmpty() ? LoadStr(IDS_CB_UNTITLED)
                                                     : QFileInfo(left.original).fileName();
        const QString when = left.when.toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
        const int answer = ShowMessage(parent, FormatStr(IDS_CB_RESTORE_QUESTION, name, when),
                                       MsgButtons::YesNo, MsgIcon::Question);
        if (answer != IDYES) {
            Remove(left);
            continue;
        }
        if (!doc_.RestoreFrom(left.copy, left.original))
            return false; // the document said why; the copy stays for another try
        // The restored changes are safe in this run's copy before the old
        // one goes.
        if (SaveNow())
            Remove(left);
        return true;
    }
    return false;
}

} // namespace zevlo::cutbay
