/*
 * Fills a combo box with a folder tree: the home folder and its subfolders, a "Computer" entry,
 * the mounted volumes and the path down to the selected folder. Each row stores a list of ids,
 * with an empty list for home, folder names below home, or kComputer followed by a volume root and
 * names below it. pathFor and textFor turn the ids into a path and a label, and the list's length
 * gives the row's indent. SelectFolder rebuilds the rows for a path; choosing a row stores its ids
 * as the current folder.
 */
#include "FolderCombo.h"

#include "platform/Volumes.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

namespace zevlo {

namespace {

constexpr int kIdsRole = Qt::UserRole;
constexpr int kIndentRole = Qt::UserRole + 1;
// Pixels of indent per level. A row with ids {Music, Rock} is drawn 24 pixels in.
constexpr int kIndentStep = 12;

// Draws each row indented by its depth in the tree.
class IndentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        const int indent = index.data(kIndentRole).toInt() * kIndentStep;
        // Only the left edge of the drawing rectangle moves; sizeHint widens the row by the same
        // amount so the text is not cut off.
        o.rect.adjust(indent, 0, 0, 0);
        QStyledItemDelegate::paint(p, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) +
               QSize(index.data(kIndentRole).toInt() * kIndentStep, 0);
    }
};

// The test needs a '/' after the folder, so "/home/ab" is not under "/home/a". The root contains
// every absolute path.
bool isUnder(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

CFolderCombo::CFolderCombo(QWidget* parent) : QComboBox(parent) {
    home_ = QDir::homePath();
    setItemDelegate(new IndentDelegate(this));
    setMaxVisibleItems(20);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        current_ = RowIds(row);
        if (onNotify)
            onNotify(1000);
    });
}

void CFolderCombo::SetRoots(const QString& home, std::optional<QStringList> volumes) {
    home_ = QDir::cleanPath(home);
    volumes_ = std::move(volumes);
}

QStringList CFolderCombo::MountedVolumes() {
    static const QStringList pseudo = {
        QStringLiteral("proc"),     QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"), QStringLiteral("devpts"),     QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),  QStringLiteral("securityfs"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),  QStringLiteral("mqueue"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("fusectl"),  QStringLiteral("configfs"),   QStringLiteral("pstore"),
        QStringLiteral("bpf"),      QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"),
        QStringLiteral("squashfs"), QStringLiteral("nsfs"),       QStringLiteral("overlay"),
        QStringLiteral("efivarfs")};
    // "/" is always listed first. The sort below leaves it in place and orders only the volumes
    // after it.
    QStringList result{QStringLiteral("/")};
    auto add = [&result](const QString& root) {
        // Duplicates and mount points that are not existing folders are left out.
        if (root != QLatin1String("/") && !result.contains(root) && QFileInfo(root).isDir())
            result << root;
    };
    for (const MountEntry& m : ListMounts()) {
        if (pseudo.contains(m.fsType))
            continue;
        // Drives and media mounted for the user; the system's own mounts
        // (/boot, /var, bind mounts into containers) are not folders to pick.
        const QString& root = m.mountPoint;
        if (root.startsWith(QLatin1String("/media/")) ||
            root.startsWith(QLatin1String("/run/media/")) ||
            root.startsWith(QLatin1String("/mnt/")))
            add(root);
    }
    // Removable drives and discs wherever they are mounted.
    for (const VolumeInfo& v : ListVolumes())
        if (!v.mountPoint.isEmpty())
            add(v.mountPoint);
    std::sort(result.begin() + 1, result.end());
    return result;
}

QStringList CFolderCombo::volumes() const {
    // A list given to SetRoots replaces the scan of mounted volumes.
    return volumes_ ? *volumes_ : MountedVolumes();
}

QStringList CFolderCombo::idsFor(const QString& rawPath, const QStringList& volumes) const {
    if (rawPath.isEmpty())
        return {};
    if (rawPath == kComputer)
        return {QString(kComputer)};
    const QString path = QDir::cleanPath(rawPath);
    // Paths below home become names relative to it. Example: with home /home/u, /home/u/Music/Rock
    // gives {Music, Rock}, and home itself gives an empty list.
    if (isUnder(path, home_)) {
        const QString rest = path.mid(home_.size());
        return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    // The longest volume that contains the path wins. Example: with volume /media/u/Stick,
    // /media/u/Stick/Photos gives {kComputer, /media/u/Stick, Photos}, while /etc falls to "/" and
    // gives {kComputer, /, etc}.
    QString best = QStringLiteral("/");
    for (const QString& v : volumes)
        if (isUnder(path, v) && v.size() > best.size())
            best = v;
    QStringList ids{QString(kComputer), best};
    ids << path.mid(best == QLatin1String("/") ? 0 : best.size())
               .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return ids;
}

QString CFolderCombo::pathFor(const QStringList& ids) const {
    if (ids.isEmpty())
        return home_;
    if (ids.first() != kComputer)
        return home_ + QLatin1Char('/') + ids.join(QLatin1Char('/'));
    if (ids.size() == 1)
        return QString(kComputer);
    QString path = ids[1];
    // A slash is added only when the path does not already end in one, so {kComputer, /, etc}
    // becomes "/etc", not "//etc".
    for (int i = 2; i < ids.size(); ++i)
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + ids[i];
    return path;
}

QString CFolderCombo::textFor(const QStringList& ids) const {
    if (ids.isEmpty())
        return QDir(home_).dirName();
    if (ids.size() == 1 && ids.first() == kComputer)
        return QStringLiteral("Computer");
    if (ids.size() == 2 && ids.first() == kComputer)
        return VolumeName(ids[1]);
    return ids.last();
}

QString CFolderCombo::VolumeName(const QString& mountPath) {
    if (mountPath == QLatin1String("/"))
        return QStringLiteral("Dateisystem");
    for (const VolumeInfo& v : ListVolumes())
        if (v.mountPoint == mountPath && !v.label.isEmpty())
            return v.label;
    return QDir(mountPath).dirName();
}

void CFolderCombo::SelectFolder(const QString& path) {
    clear();
    const QStringList mounted = volumes();
    current_ = idsFor(path, mounted);

    // The fixed rows are home (the empty id list), its direct subfolders sorted by name ignoring
    // case, "Computer" and each volume.
    std::vector<QStringList> rows{{}};
    QDir home(home_);
    for (const QString& name :
         home.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        rows.push_back({name});
    rows.push_back({QString(kComputer)});
    for (const QString& v : mounted)
        rows.push_back({QString(kComputer), v});

    // The way down to the current folder follows its nearest listed ancestor.
    QStringList ancestor = current_;
    std::vector<QStringList> missing;
    auto present = [&rows](const QStringList& ids) {
        return std::find(rows.begin(), rows.end(), ids);
    };
    // Ancestors are stripped from the current ids until one matches a row. The empty list (home)
    // is always a row, so this ends at home at the latest.
    while (present(ancestor) == rows.end() && !ancestor.isEmpty()) {
        missing.push_back(ancestor);
        ancestor.removeLast();
    }
    auto at = present(ancestor);
    if (at == rows.end())
        at = rows.begin();
    // The missing levels are inserted top-down right after that ancestor. Example: for {kComputer,
    // /, etc, x}, the rows {…, etc} and then {…, etc, x} follow the "/" row.
    rows.insert(at + 1, missing.rbegin(), missing.rend());

    QFileIconProvider icons;
    int selection = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringList& ids = rows[i];
        QIcon icon;
        if (ids.isEmpty())
            icon = QIcon::fromTheme(QStringLiteral("user-home"),
                                    icons.icon(QFileIconProvider::Folder));
        else if (ids.size() == 1 && ids.first() == kComputer)
            icon = icons.icon(QFileIconProvider::Computer);
        else if (ids.size() == 2 && ids.first() == kComputer)
            icon = icons.icon(QFileIconProvider::Drive);
        else
            icon = icons.icon(QFileIconProvider::Folder);
        addItem(icon, textFor(ids));
        setItemData(static_cast<int>(i), ids, kIdsRole);
        // The number of ids is the row's depth, which IndentDelegate uses for its indent.
        setItemData(static_cast<int>(i), static_cast<int>(ids.size()), kIndentRole);
        setItemData(static_cast<int>(i), pathFor(ids), Qt::ToolTipRole);
        if (ids == current_)
            selection = static_cast<int>(i);
    }
    setCurrentIndex(selection);
}

QString CFolderCombo::GetCurrentFolder() const {
    // current_ changes only in SelectFolder and on activation, so this is the last selected or
    // chosen folder, not necessarily the highlighted row.
    return pathFor(current_);
}

QStringList CFolderCombo::RowIds(int row) const {
    return itemData(row, kIdsRole).toStringList();
}

// The depth stored by SelectFolder, equal to the number of ids in the row.
int CFolderCombo::RowIndent(int row) const {
    return itemData(row, kIndentRole).toInt();
}

QString CFolderCombo::RowPath(int row) const {
    return pathFor(RowIds(row));
}

} // namespace zevlo
