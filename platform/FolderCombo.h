#pragma once
// A drop-down of folders that shows the way to the chosen one: the home
// folder as the root, its subfolders, "Computer" with the mounted volumes,
// and the path from the nearest of those rows down to the current folder,
// each level indented one step further.

#include <QComboBox>
#include <QStringList>

#include <functional>
#include <optional>

namespace zevlo {

class CFolderCombo : public QComboBox {
public:
    explicit CFolderCombo(QWidget* parent = nullptr);

    // Fills the rows for this folder (an absolute path; empty: the root) and
    // selects it.
    void SelectFolder(const QString& path);
    // The chosen folder as a path (kComputer for the "Computer" row).
    QString GetCurrentFolder() const;

    // The parent hears 1000 when the user picked a row.
    std::function<void(int code)> onNotify;

    // Where the rows come from: the root folder and the mounted volumes. By
    // default the user's home and the system's volumes; tests hand in their
    // own.
    void SetRoots(const QString& home, std::optional<QStringList> volumes = std::nullopt);

    // A row's position in the tree: the root is the empty list, its children
    // one element long, "Computer" is kComputer, a volume kComputer and its
    // mount path, and so on.
    // A constant expression: other files' statics may use it before this
    // file's initialisers have run.
    static constexpr QLatin1String kComputer{":computer"};
    QStringList RowIds(int row) const;
    int RowIndent(int row) const;
    QString RowPath(int row) const;

    // The mounted volumes worth showing: the root file system and the drives
    // and media mounted for the user, in a stable order.
    static QStringList MountedVolumes();
    // A volume's name for the user: its label, else its folder's name; the
    // root file system is "Dateisystem".
    static QString VolumeName(const QString& mountPath);

private:
    QStringList idsFor(const QString& path, const QStringList& volumes) const;
    QString pathFor(const QStringList& ids) const;
    QString textFor(const QStringList& ids) const;
    QStringList volumes() const;

    QString home_;
    std::optional<QStringList> volumes_;
    QStringList current_;
};

} // namespace zevlo
