#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <sys/stat.h>

#ifndef ZEVLO_HKLM_DIR
#define ZEVLO_HKLM_DIR "/etc/zevlo"
#endif

namespace zevlo {

// ---------------------------------------------------------------- values

RegValue RegValue::dword(std::uint32_t v) {
    RegValue r;
    r.type_ = Type::Dword;
    r.number_ = v;
    return r;
}

RegValue RegValue::qword(std::uint64_t v) {
    RegValue r;
    r.type_ = Type::Qword;
    r.number_ = v;
    return r;
}

RegValue RegValue::string(QString v) {
    RegValue r;
    r.type_ = Type::String;
    r.text_ = std::move(v);
    return r;
}

RegValue RegValue::binary(QByteArray v) {
    RegValue r;
    r.type_ = Type::Binary;
    r.bytes_ = std::move(v);
    return r;
}

// ---------------------------------------------------------------- names

namespace {

constexpr char kHeader[] = "ZEVLO-REGISTRY 1";

QString fold(const QString& s) {
    return s.toCaseFolded();
}

// "Software\\Zevlo\\" and "\Software\Zevlo" both mean Software\Zevlo.
QString normalizeKey(const QString& key) {
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool validKeyPath(const QString& key) {
    if (key.isEmpty())
        return false;
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c == QChar(0x7F))
            return false;
    return true;
}

bool isDescendant(const QString& foldedChild, const QString& foldedParent) {
    return foldedChild.size() > foldedParent.size() + 1 && foldedChild.startsWith(foldedParent) &&
           foldedChild[foldedParent.size()] == QLatin1Char('\\');
}

auto findKey(SettingsStore::Tree& tree, const QString& folded) {
    return std::find_if(tree.begin(), tree.end(),
                        [&](const SettingsStore::Key& k) { return fold(k.path) == folded; });
}

void sortTree(SettingsStore::Tree& tree) {
    std::stable_sort(tree.begin(), tree.end(),
                     [](const auto& a, const auto& b) { return fold(a.path) < fold(b.path); });
}

// Adds the key and its missing parents; answers the key itself.
SettingsStore::Key& ensureKey(SettingsStore::Tree& tree, const QString& path) {
    const QStringList parts = path.split(QLatin1Char('\\'));
    QString sofar;
    bool added = false;
    for (const QString& part : parts) {
        sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
        if (findKey(tree, fold(sofar)) == tree.end()) {
            tree.push_back({sofar, {}});
            added = true;
        }
    }
    if (added)
        sortTree(tree);
    return *findKey(tree, fold(path));
}

// ---------------------------------------------------------------- file format

void appendQuoted(QByteArray& out, const QString& text) {
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                out += "\\x";
                out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Reads a quoted string at pos; on success pos is past the closing quote.
bool readQuoted(const QByteArray& line, qsizetype& pos, QString& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    QByteArray bytes;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            out = QString::fromUtf8(bytes);
            return true;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '"':
            bytes += '"';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'x': {
            if (pos + 2 >= line.size())
                return false;
            bool ok = false;
            const int v = line.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok)
                return false;
            bytes += static_cast<char>(v);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool readHexNumber(const QByteArray& text, int digits, std::uint64_t& out) {
    if (text.size() != digits)
        return false;
    bool ok = false;
    out = text.toULongLong(&ok, 16);
    return ok;
}

bool readValue(const QByteArray& data, RegValue& out) {
    if (data.startsWith("dword:")) {
        std::uint64_t v = 0;
        if (!readHexNumber(data.mid(6), 8, v))
            return false;
        out = RegValue::dword(static_cast<std::uint32_t>(v));
        return true;
    }
    if (data.startsWith("qword:")) {
        std::uint64_t v = 0;
        if (!readHexNumber(data.mid(6), 16, v))
            return false;
        out = RegValue::qword(v);
        return true;
    }
    if (data.startsWith("hex:")) {
        QByteArray bytes;
        const QByteArray body = data.mid(4);
        if (!body.isEmpty()) {
            for (const QByteArray& b : body.split(',')) {
                std::uint64_t v = 0;
                if (!readHexNumber(b, 2, v))
                    return false;
                bytes += static_cast<char>(v);
            }
        }
        out = RegValue::binary(bytes);
        return true;
    }
    qsizetype pos = 0;
    QString text;
    if (!readQuoted(data, pos, text) || pos != data.size())
        return false;
    out = RegValue::string(text);
    return true;
}

} // namespace

QByteArray SettingsStore::serialize(const Tree& tree) {
    QByteArray out = kHeader;
    out += '\n';
    for (const Key& key : tree) {
        out += "\n[";
        out += key.path.toUtf8();
        out += "]\n";
        for (const auto& [name, v] : key.values) {
            appendQuoted(out, name);
            out += '=';
            switch (v.type()) {
            case RegValue::Type::Dword:
                out += "dword:" + QByteArray::number(v.toDword(), 16).rightJustified(8, '0');
                break;
            case RegValue::Type::Qword:
                out += "qword:" + QByteArray::number(static_cast<qulonglong>(v.toQword()), 16)
                                      .rightJustified(16, '0');
                break;
            case RegValue::Type::String:
                appendQuoted(out, v.toString());
                break;
            case RegValue::Type::Binary:
                out += "hex:" + v.toBinary().toHex(',');
                break;
            }
            out += '\n';
        }
    }
    return out;
}

SettingsStore::Tree SettingsStore::parse(const QByteArray& text, int* badLines) {
    Tree tree;
    int bad = 0;
    Key* current = nullptr;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(';') || line == kHeader)
            continue;
        if (line.startsWith('[')) {
            current = nullptr;
            const QString path = normalizeKey(QString::fromUtf8(line.mid(1, line.size() - 2)));
            if (!line.endsWith(']') || !validKeyPath(path)) {
                ++bad;
                continue;
            }
            current = &ensureKey(tree, path);
            continue;
        }
        qsizetype pos = 0;
        QString name;
        RegValue value;
        if (!current || !readQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=' ||
            !readValue(line.mid(pos + 1), value)) {
            ++bad;
            continue;
        }
        auto& values = current->values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const auto& nv) { return fold(nv.first) == fold(name); });
        if (it != values.end())
            it->second = value; // a repeated name: the later line wins
        else
            values.emplace_back(name, value);
    }
    if (badLines)
        *badLines = bad;
    return tree;
}

// ---------------------------------------------------------------- store

std::shared_ptr<SettingsStore> SettingsStore::hive(Hive h) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<SettingsStore>> stores;
    const QString path = hivePath(h);
    std::lock_guard lock(mutex);
    auto& slot = stores[path];
    auto store = slot.lock();
    if (!store) {
        store = std::make_shared<SettingsStore>(path);
        slot = store;
    }
    return store;
}

QString SettingsStore::hivePath(Hive h) {
    if (h == Hive::LocalMachine) {
        const QString over = qEnvironmentVariable("ZEVLO_HKLM_FILE");
        return over.isEmpty() ? QStringLiteral(ZEVLO_HKLM_DIR "/HKLM.reg") : over;
    }
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zevlo/HKCU.reg");
}

SettingsStore::SettingsStore(QString filePath) : path_(std::move(filePath)) {}

SettingsStore::FileStamp SettingsStore::stampOnDisk() const {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        return {};
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

void SettingsStore::refreshLocked() const {
    const FileStamp now = stampOnDisk();
    if (now == stamp_ && stamp_.size >= 0)
        return;
    stamp_ = now;
    tree_.clear();
    QFile file(path_);
    if (now.size < 0 || !file.open(QIODevice::ReadOnly))
        return;
    // A file is replaced whole by rename, so this read sees one version.
    int bad = 0;
    tree_ = parse(file.readAll(), &bad);
    if (bad > 0) {
        // Keep the damaged original next to the hive before a write replaces it.
        const QString keep =
            path_ + QStringLiteral(".damaged-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        if (!QFile::exists(keep))
            QFile::copy(path_, keep);
    }
}

template <class Change> HRESULT SettingsStore::modify(Change&& change) {
    std::lock_guard guard(mutex_);
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        lastError_ =
            QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(info.absolutePath());
        return E_ACCESSDENIED;
    }
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(20000)) {
        lastError_ = QStringLiteral("Die Einstellungsdatei %1 ist gesperrt.").arg(path_);
        return lock.error() == QLockFile::PermissionError ? E_ACCESSDENIED : E_FAIL;
    }
    // Under the lock, always read what the other programs wrote last.
    stamp_ = {};
    refreshLocked();
    Tree before = tree_;
    const HRESULT hr = change(tree_);
    if (FAILED(hr) || hr == S_FALSE) {
        tree_ = std::move(before);
        return hr == S_FALSE ? S_OK : hr;
    }
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly) || out.write(serialize(tree_)) < 0 || !out.commit()) {
        lastError_ = QStringLiteral("Die Einstellungsdatei %1 kann nicht geschrieben werden: %2")
                         .arg(path_, out.errorString());
        tree_ = std::move(before);
        stamp_ = {};
        return E_ACCESSDENIED;
    }
    stamp_ = stampOnDisk();
    return S_OK;
}

HRESULT SettingsStore::createKey(const QString& key) {
    const QString path = normalizeKey(key);
    if (!validKeyPath(path))
        return E_INVALIDARG;
    return modify([&](Tree& tree) -> HRESULT {
        if (findKey(tree, fold(path)) != tree.end())
            return S_FALSE; // nothing to write
        ensureKey(tree, path);
        return S_OK;
    });
}

bool SettingsStore::keyExists(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    return findKey(tree_, fold(normalizeKey(key))) != tree_.end();
}

HRESULT SettingsStore::deleteKey(const QString& key) {
    const QString folded = fold(normalizeKey(key));
    if (folded.isEmpty())
        return E_INVALIDARG;
    return modify([&](Tree& tree) -> HRESULT {
        const auto before = tree.size();
        std::erase_if(tree, [&](const Key& k) {
            const QString f = fold(k.path);
            return f == folded || isDescendant(f, folded);
        });
        return tree.size() == before ? E_FILE_NOT_FOUND : S_OK;
    });
}

std::optional<RegValue> SettingsStore::value(const QString& key, const QString& name) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    auto k = findKey(tree_, fold(normalizeKey(key)));
    if (k == tree_.end())
        return std::nullopt;
    const QString folded = fold(name);
    for (const auto& [n, v] : k->values)
        if (fold(n) == folded)
            return v;
    return std::nullopt;
}

HRESULT SettingsStore::setValue(const QString& key, const QString& name, const RegValue& v) {
    const QString path = normalizeKey(key);
    if (!validKeyPath(path))
        return E_INVALIDARG;
    return modify([&](Tree& tree) -> HRESULT {
        auto& values = ensureKey(tree, path).values;
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const auto& nv) { return fold(nv.first) == fold(name); });
        if (it == values.end())
            values.emplace_back(name, v);
        else if (it->second == v)
            return S_FALSE;
        else
            it->second = v;
        return S_OK;
    });
}

HRESULT SettingsStore::deleteValue(const QString& key, const QString& name) {
    const QString folded = fold(normalizeKey(key));
    return modify([&](Tree& tree) -> HRESULT {
        auto k = findKey(tree, folded);
        if (k == tree.end())
            return E_FILE_NOT_FOUND;
        const auto removed =
            std::erase_if(k->values, [&](const auto& nv) { return fold(nv.first) == fold(name); });
        return removed ? S_OK : E_FILE_NOT_FOUND;
    });
}

QStringList SettingsStore::valueNames(const QString& key) const {
    QStringList names;
    for (const auto& nv : values(key))
        names << nv.first;
    return names;
}

std::vector<std::pair<QString, RegValue>> SettingsStore::values(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    auto k = findKey(tree_, fold(normalizeKey(key)));
    return k == tree_.end() ? std::vector<std::pair<QString, RegValue>>{} : k->values;
}

QStringList SettingsStore::subKeys(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    const QString folded = fold(normalizeKey(key));
    QStringList names;
    for (const Key& k : tree_) {
        const QString f = fold(k.path);
        if (folded.isEmpty()
                ? !f.contains(QLatin1Char('\\'))
                : isDescendant(f, folded) && !f.mid(folded.size() + 1).contains(QLatin1Char('\\')))
            names << k.path.section(QLatin1Char('\\'), -1);
    }
    return names; // the tree is sorted by folded path, so are these
}

QString SettingsStore::lastError() const {
    std::lock_guard guard(mutex_);
    return lastError_;
}

// ---------------------------------------------------------------- RegKey

RegKey::RegKey(Hive hive, QString key) : store_(SettingsStore::hive(hive)), key_(std::move(key)) {}

std::uint32_t RegKey::readDword(const QString& name, std::uint32_t fallback) const {
    auto v = store_->value(key_, name);
    return v && v->type() == RegValue::Type::Dword ? v->toDword() : fallback;
}

QString RegKey::readString(const QString& name, const QString& fallback) const {
    auto v = store_->value(key_, name);
    return v && v->type() == RegValue::Type::String ? v->toString() : fallback;
}

std::optional<QByteArray> RegKey::readBinary(const QString& name) const {
    auto v = store_->value(key_, name);
    if (v && v->type() == RegValue::Type::Binary)
        return v->toBinary();
    return std::nullopt;
}

HRESULT RegKey::writeDword(const QString& name, std::uint32_t v) {
    return store_->setValue(key_, name, RegValue::dword(v));
}

HRESULT RegKey::writeString(const QString& name, const QString& v) {
    return store_->setValue(key_, name, RegValue::string(v));
}

HRESULT RegKey::writeBinary(const QString& name, const QByteArray& v) {
    return store_->setValue(key_, name, RegValue::binary(v));
}

} // namespace zevlo
