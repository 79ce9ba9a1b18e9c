/*
 * Keeps a registry-like tree of keys and typed values in one text file per hive, read and written
 * whole. Key paths and value names match case-insensitively through fold, while the spelling first
 * created is kept for display and writing; keys live in a std::map by folded path, so each key's
 * subkeys follow it and the file is written in that order. Every read reloads the file when its
 * stat stamp changed, and every change goes through modify, which skips changes that store nothing
 * new, takes a lock file, rereads, applies the change and replaces the file through QSaveFile.
 * Unreadable lines are skipped and counted, and a damaged file is copied once beside the hive.
 */
#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/stat.h>

#ifndef ZEVLO_HKLM_DIR
#define ZEVLO_HKLM_DIR "/etc/zevlo"
#endif

namespace zevlo {

// ---------------------------------------------------------------- values

RegValue RegValue::dword(std::uint32_t v) {
    // Each factory sets only the field its type reads; dword and qword share number_.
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

// ---------------------------------------------------------------- keys

namespace {

// Written as the first line of every file and skipped wherever it appears when reading.
constexpr char kHeader[] = "ZEVLO-REGISTRY 1";
// A key with this many values finds them through a hash instead of a scan.
constexpr std::size_t kIndexFrom = 16;

// Worked: "Software\Zevlo" scans to 'S' at 0, copies and lowers to "software\zevlo"; a string with
// no capitals comes back as it is, and any character at or above 0x80 hands the whole string to
// toCaseFolded, so one string is never half ASCII-lowered and half Unicode-folded.
QString fold(const QString& s) {
    // Plain ASCII, the usual case, folds to lower case; only other text needs
    // the Unicode tables.
    const QChar* text = s.constData();
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return s.toCaseFolded();
        if (c >= u'A' && c <= u'Z')
            break;
    }
    // No capital before the end: the input already is its own folded form.
    if (i == s.size())
        return s;
    QString out = s;
    QChar* folded = out.data();
    for (; i < out.size(); ++i) {
        const char16_t c = folded[i].unicode();
        // A non-ASCII character found after a capital restarts from the original s, so the partial
        // lowering done so far is dropped.
        if (c >= 0x80)
            return s.toCaseFolded();
        if (c >= u'A' && c <= u'Z')
            folded[i] = QChar(static_cast<char16_t>(c + (u'a' - u'A')));
    }
    return out;
}

// A name as a message shows it: long ones cut.
QString shown(QStringView s) {
    // A name over 60 characters becomes its first 60 plus an ellipsis.
    constexpr qsizetype most = 60;
    return s.size() <= most ? s.toString() : s.left(most).toString() + QChar(0x2026);
}

struct Item {
    QString name; // as first created
    // folded is the lookup key; name keeps the spelling that is written to the file.
    QString folded;
    RegValue value;
};

// One key: its values in creation order, found by folded name.
struct Entry {
    QString path; // as created; each level spelt as its own key was created
    std::vector<Item> items;
    mutable QHash<QString, qsizetype> index; // folded name -> position, for keys with many values
    mutable bool indexed = false;

    // Below 16 items a linear scan; from 16 on, the hash is built on the first lookup and kept
    // until erase drops it. set appends to it in place, which stays valid because an append never
    // shifts earlier positions.
    qsizetype find(const QString& folded) const {
        if (items.size() < kIndexFrom) {
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].folded == folded)
                    return static_cast<qsizetype>(i);
            return -1;
        }
        if (!indexed) {
            index.clear();
            index.reserve(static_cast<qsizetype>(items.size()));
            for (std::size_t i = 0; i < items.size(); ++i)
                index.insert(items[i].folded, static_cast<qsizetype>(i));
            indexed = true;
        }
        // -1 when absent, the same answer the scan gives.
        return index.value(folded, -1);
    }

    const RegValue* value(const QString& folded) const {
        const qsizetype at = find(folded);
        return at < 0 ? nullptr : &items[static_cast<std::size_t>(at)].value;
    }

    // Answers false when the key held that value already.
    bool set(const QString& name, const QString& folded, const RegValue& v) {
        const qsizetype at = find(folded);
        if (at >= 0) {
            RegValue& old = items[static_cast<std::size_t>(at)].value;
            // An equal value changes nothing, which lets modify turn the answer into S_FALSE and
            // skip writing.
            if (old == v)
                return false;
            old = v;
            return true;
        }
        // A new name goes to the end, keeping creation order; a repeated name only replaces the
        // value and keeps its first spelling.
        items.push_back({name, folded, v});
        if (indexed)
            index.insert(folded, static_cast<qsizetype>(items.size() - 1));
        return true;
    }

    bool erase(const QString& folded) {
        const qsizetype at = find(folded);
        if (at < 0)
            return false;
        // Erasing shifts every later position, so the whole index is dropped and rebuilt on the
        // next lookup at 16 or more items.
        items.erase(items.begin() + at);
        indexed = false;
        index.clear();
        return true;
    }
};

// Keys by folded path: the order of the file, and a key's subkeys follow it.
using KeyMap = std::map<QString, Entry>;

// "Software\\Zevlo\\" and "\Software\Zevlo" both mean Software\Zevlo.
QString normalizeKey(const QString& key) {
    // Fast path: a non-empty key with no leading, trailing or doubled separator is already normal.
    // Otherwise empty parts are dropped, so "\Software\\Zevlo\" becomes "Software\Zevlo", and a
    // key of separators only becomes empty.
    if (!key.isEmpty() && key.front() != QLatin1Char('\\') && key.back() != QLatin1Char('\\') &&
        !key.contains(QLatin1String("\\\\")))
        return key;
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Why a normalized path cannot name a key (German); empty when it can.
QString keyPathProblem(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("Ein Schlüssel ohne Namen ist nicht möglich.");
    // One pass checks each level's length at its separator or at the end, counts levels and
    // rejects control characters; for "A\B\C" depth reaches 3 at the second separator and fails
    // only when that exceeds kMaxDepth.
    int depth = 1;
    qsizetype levelStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == QLatin1Char('\\')) {
            // Callers pass a normalized path, so no level is empty; only an overlong one is
            // refused here.
            if (i - levelStart > SettingsStore::kMaxKeyNameLength)
                return QStringLiteral("Der Schlüsselname %1 ist länger als %2 Zeichen.")
                    .arg(shown(QStringView(path).mid(levelStart, i - levelStart)))
                    .arg(SettingsStore::kMaxKeyNameLength);
            if (i < path.size() && ++depth > SettingsStore::kMaxDepth)
                return QStringLiteral("Der Schlüssel %1 ist tiefer als %2 Ebenen verschachtelt.")
                    .arg(shown(path))
                    .arg(SettingsStore::kMaxDepth);
            levelStart = i + 1;
            continue;
        }
        const char16_t c = path[i].unicode();
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral("Der Schlüsselname %1 enthält ein Steuerzeichen.")
                .arg(shown(path));
    }
    return {};
}

qsizetype valueBytes(const RegValue& v) {
    switch (v.type()) {
    case RegValue::Type::String:
        // Strings count two bytes per UTF-16 unit, so "abc" is 6 bytes against kMaxValueBytes.
        return v.toString().size() * 2;
    case RegValue::Type::Binary:
        return v.toBinary().size();
    case RegValue::Type::Dword:
        return 4;
    case RegValue::Type::Qword:
        return 8;
    }
    // Reached only for a type outside the four cases above.
    return 0;
}

// Why a value cannot be stored under that name (German); empty when it can.
QString valueProblem(const QString& name, const RegValue& v) {
    if (name.size() > SettingsStore::kMaxValueNameLength)
        return QStringLiteral("Der Wertname %1 ist länger als %2 Zeichen.")
            .arg(shown(name))
            .arg(SettingsStore::kMaxValueNameLength);
    if (const qsizetype bytes = valueBytes(v); bytes > SettingsStore::kMaxValueBytes)
        return QStringLiteral("Der Wert %1 ist %2 Bytes groß; erlaubt sind höchstens %3 Bytes.")
            .arg(shown(name))
            .arg(bytes)
            .arg(SettingsStore::kMaxValueBytes);
    return {};
}

// Requires a separator right after parent, so "a\bc" is below "a" but "ab" is not; the + 1 also
// rejects "a\" itself.
bool isDescendant(QStringView child, QStringView parent) {
    return child.size() > parent.size() + 1 && child.startsWith(parent) &&
           child[parent.size()] == QLatin1Char('\\');
}

// The parent of the key read last: the next key of a file is mostly its sibling.
struct ParentHint {
    // The parent's folded path and its stored spelling, kept together so both can be reused.
    QString folded;
    QString path;
};

// The key with that path, made with its missing parents. A new level is
// spelt as given below the spelling of the deepest key that exists.
Entry& ensureKey(KeyMap& keys, const QString& path, const QString& folded,
                 ParentHint* hint = nullptr) {
    // A file lists keys in order: a new one mostly sorts after every other.
    if (!keys.empty() && !(keys.rbegin()->first < folded))
        if (auto found = keys.find(folded); found != keys.end())
            return found->second;
    // Where each level ends, in both spellings (folding keeps the separators).
    std::vector<qsizetype> pathEnds, foldedEnds;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == QLatin1Char('\\'))
            pathEnds.push_back(i);
    pathEnds.push_back(path.size());
    for (qsizetype i = 0; i < folded.size(); ++i)
        if (folded[i] == QLatin1Char('\\'))
            foldedEnds.push_back(i);
    foldedEnds.push_back(folded.size());
    // Folding may change a level's length but never the separators, so both spellings split into
    // the same number of levels.
    Q_ASSERT(pathEnds.size() == foldedEnds.size());
    const std::size_t levels = pathEnds.size();

    // Starts assuming every parent exists, then steps down until a stored ancestor is found; level
    // ends as the number of existing ancestors, and spelt as the deepest one's stored spelling.
    std::size_t level = levels - 1; // levels that exist above the key
    QString spelt;
    // Sibling shortcut: when this key's parent is the previous key's parent, as with [A\B\C]
    // followed by [A\B\D], its spelling is reused without any map lookup.
    if (hint && level > 0 && !hint->folded.isEmpty() &&
        QStringView(folded).left(foldedEnds[level - 1]) == hint->folded) {
        spelt = hint->path;
    } else {
        for (; level > 0; --level) {
            auto parent = keys.find(folded.left(foldedEnds[level - 1]));
            if (parent != keys.end()) {
                spelt = parent->second.path;
                break;
            }
        }
    }
    Entry* entry = nullptr;
    for (; level < levels; ++level) {
        // Records this key's parent for the next call; set only at the last level and only for
        // keys below the top level.
        if (hint && level == levels - 1 && level > 0)
            *hint = {folded.left(foldedEnds[level - 1]), spelt};
        // from is where this level's name starts in the unfolded path; for "Ab\Cd" level 1 spans 3
        // to 5 and gives "Cd".
        const qsizetype from = level == 0 ? 0 : pathEnds[level - 1] + 1;
        const QStringView name = QStringView(path).mid(from, pathEnds[level] - from);
        // A new level keeps the caller's spelling but is appended to its parent's stored spelling,
        // so "software\NEW" under an existing "Software" is stored as "Software\NEW".
        if (level == 0)
            spelt = name.toString();
        else
            spelt = spelt + QLatin1Char('\\') + name.toString();
        Entry made;
        made.path = spelt;
        // Every stored key has all its parents stored, since ensureKey creates them and deleteKey
        // removes whole subtrees, so the levels made here are new; emplace_hint at the end is
        // cheap when the key sorts last, as in a file in order.
        entry =
            &keys.emplace_hint(keys.end(), folded.left(foldedEnds[level]), std::move(made))->second;
    }
    // The loop runs at least once because level starts below levels, so entry always points at the
    // key just made.
    return *entry;
}

// ---------------------------------------------------------------- file format

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendHex(QByteArray& out, std::uint64_t v, int digits) {
    // Fills from the right, one nibble per digit, so 0x1A with 8 digits gives "0000001a"; digits
    // must not exceed the 16 that buf holds.
    char buf[16];
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        buf[i] = "0123456789abcdef"[v & 0xF];
    out.append(buf, digits);
}

void appendQuoted(QByteArray& out, const QString& text) {
    // Copies runs of plain UTF-8 bytes at once and escapes only quote, backslash, control bytes
    // and DEL; bytes at or above 0x80 pass through, so a tab becomes \t and a byte 0x01 becomes
    // \x01 while non-ASCII text stays readable.
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype plain = 0; // start of the bytes not yet copied
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && u >= 0x20 && u != 0x7F)
            continue;
        out.append(utf8.constData() + plain, i - plain);
        plain = i + 1;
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
            out += "\\x";
            appendHex(out, u, 2);
        }
    }
    out.append(utf8.constData() + plain, utf8.size() - plain);
    out += '"';
}

void appendKeyLine(QByteArray& out, const QString& path) {
    // Key paths go between brackets unescaped; keyPathProblem keeps control characters out of
    // them, so a path never breaks its line.
    out += "\n[";
    out += path.toUtf8();
    out += "]\n";
}

void appendValueLine(QByteArray& out, const QString& name, const RegValue& v) {
    appendQuoted(out, name);
    out += '=';
    switch (v.type()) {
    case RegValue::Type::Dword:
        out += "dword:";
        appendHex(out, v.toDword(), 8);
        break;
    case RegValue::Type::Qword:
        out += "qword:";
        appendHex(out, v.toQword(), 16);
        break;
    case RegValue::Type::String:
        appendQuoted(out, v.toString());
        break;
    case RegValue::Type::Binary:
        out += "hex:";
        // toHex(',') gives "0a,ff", the form readValue expects, and an empty array gives just
        // "hex:".
        out += v.toBinary().toHex(',');
        break;
    }
    out += '\n';
}

// A key without values is implied by a subkey spelt below it.
bool impliedBy(const QString& path, bool hasValues, const QString* next) {
    // An empty key A directly followed by A\B is not written, because reading [A\B] makes A again;
    // an empty key with no subkey right after it is written.
    return !hasValues && next && isDescendant(*next, path);
}

QByteArray serializeKeys(const KeyMap& keys) {
    // Each key line gets a blank line before it from appendKeyLine; the header stands alone on the
    // first line.
    QByteArray out = kHeader;
    out += '\n';
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const Entry& key = it->second;
        const auto next = std::next(it);
        if (impliedBy(key.path, !key.items.empty(),
                      next == keys.end() ? nullptr : &next->second.path))
            continue;
        appendKeyLine(out, key.path);
        for (const Item& item : key.items)
            appendValueLine(out, item.name, item.value);
    }
    return out;
}

// Reads a quoted string at pos; on success pos is past the closing quote.
bool readQuoted(QByteArrayView line, qsizetype& pos, QString& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // Scans to the first quote or backslash; with nothing escaped the content is decoded straight
    // from the slice.
    const qsizetype start = ++pos;
    while (pos < line.size() && line[pos] != '"' && line[pos] != '\\')
        ++pos;
    if (pos >= line.size())
        return false;
    if (line[pos] == '"') { // nothing escaped: the usual case
        out = QString::fromUtf8(line.sliced(start, pos - start));
        ++pos;
        return true;
    }
    // With an escape, bytes collects the decoded UTF-8 and the loop continues from the backslash.
    QByteArray bytes(line.sliced(start, pos - start).toByteArray());
    for (; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            out = QString::fromUtf8(bytes);
            return true;
        }
        if (c != '\\') {
            // The plain run up to the next quote or escape at once.
            qsizetype end = pos + 1;
            while (end < line.size() && line[end] != '"' && line[end] != '\\')
                ++end;
            bytes.append(line.sliced(pos, end - pos));
            // pos stops on the last plain byte so that the loop's ++pos lands on the quote or
            // backslash.
            pos = end - 1;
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
            // \x needs both digits inside the line; \x41 adds 'A' and leaves pos on the '1'.
            if (pos + 2 >= line.size())
                return false;
            const int hi = hexDigit(line[pos + 1]);
            const int lo = hexDigit(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            bytes += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    // Running off the line without a closing quote fails.
    return false;
}

bool readHexNumber(QByteArrayView text, qsizetype digits, std::uint64_t& out) {
    // Exactly that many digits, so "dword:1a" is refused; 8 digits fit 32 bits and 16 fit 64, so
    // the shifting cannot overflow.
    if (text.size() != digits)
        return false;
    out = 0;
    for (const char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        out = out << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

bool readValue(QByteArrayView data, RegValue& out) {
    std::uint64_t v = 0;
    if (data.startsWith("dword:")) {
        if (!readHexNumber(data.sliced(6), 8, v))
            return false;
        out = RegValue::dword(static_cast<std::uint32_t>(v));
        return true;
    }
    if (data.startsWith("qword:")) {
        if (!readHexNumber(data.sliced(6), 16, v))
            return false;
        out = RegValue::qword(v);
        return true;
    }
    if (data.startsWith("hex:")) {
        // Pairs of digits separated by commas: "hex:0a,ff", or "hex:" for none.
        const QByteArrayView body = data.sliced(4);
        // n bytes take 3n - 1 characters, so "0a,ff" (5 characters) gives (5 + 1) / 3 = 2 bytes,
        // while 4 characters fail this check.
        if (!body.isEmpty() && (body.size() + 1) % 3 != 0)
            return false;
        QByteArray bytes((body.size() + 1) / 3, Qt::Uninitialized);
        for (qsizetype i = 0, at = 0; i < body.size(); i += 3, ++at) {
            // Every pair but the last must be followed by a comma.
            if (i + 2 < body.size() && body[i + 2] != ',')
                return false;
            const int hi = hexDigit(body[i]);
            const int lo = hexDigit(body[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes[at] = static_cast<char>(hi * 16 + lo);
        }
        out = RegValue::binary(bytes);
        return true;
    }
    qsizetype pos = 0;
    QString text;
    // A string value must fill the rest of the line; any text after its closing quote makes the
    // value unreadable.
    if (!readQuoted(data, pos, text) || pos != data.size())
        return false;
    out = RegValue::string(text);
    return true;
}

// One pass over the text. Lines it cannot read are skipped and counted; the
// first is described in problem.
void parseInto(const QByteArray& text, KeyMap& keys, int& bad, QString& problem) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    int lineNumber = 0;
    Entry* current = nullptr;
    ParentHint hint;
    // Value names repeat from key to key: each is folded once.
    QHash<QString, QString> foldedNames;
    auto skip = [&](const QString& why) {
        if (bad++ == 0)
            problem = QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(why);
    };
    while (p < end) {
        // Lines are found with memchr on the raw bytes; a last line without a newline is still
        // read.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* lineEnd = nl ? nl : end;
        QByteArrayView line(p, lineEnd - p);
        p = nl ? nl + 1 : end;
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines, lines starting with ';' and the header line are ignored anywhere in the
        // text.
        if (line.isEmpty() || line.front() == ';' || line == QByteArrayView(kHeader))
            continue;
        if (line.front() == '[') {
            // A bad key line clears current, so the values below it are skipped as values without
            // a key instead of landing in the previous key.
            current = nullptr;
            if (line.size() < 2 || line.back() != ']') {
                skip(QStringLiteral("Der Schlüsselname endet nicht mit „]“."));
                continue;
            }
            const QString path = normalizeKey(QString::fromUtf8(line.sliced(1, line.size() - 2)));
            if (const QString why = keyPathProblem(path); !why.isEmpty()) {
                skip(why);
                continue;
            }
            // A key that appears twice in the text gets the values of both sections, since
            // ensureKey returns the one already made.
            current = &ensureKey(keys, path, fold(path), &hint);
            continue;
        }
        if (!current) {
            skip(QStringLiteral("Ein Wert ohne gültigen Schlüssel davor."));
            continue;
        }
        qsizetype pos = 0;
        QString name;
        RegValue value;
        if (!readQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=' ||
            !readValue(line.sliced(pos + 1), value)) {
            skip(QStringLiteral("Der Wert ist nicht lesbar."));
            continue;
        }
        if (const QString why = valueProblem(name, value); !why.isEmpty()) {
            skip(why);
            continue;
        }
        auto known = foldedNames.constFind(name);
        if (known == foldedNames.cend()) {
            // Clearing the cache past 4096 names bounds its size on files with many distinct
            // names.
            if (foldedNames.size() > 4096)
                foldedNames.clear();
            known = foldedNames.insert(name, fold(name));
        }
        current->set(name, *known, value); // a repeated name: the later line wins
    }
}

} // namespace

// The store's keys by folded path, reached through keys_.
struct SettingsStore::Keys {
    KeyMap byFolded;
};

// Same layout as serializeKeys, but over a Tree in the caller's order; an empty key is dropped
// only when the entry right after it is its descendant.
QByteArray SettingsStore::serialize(const Tree& tree) {
    QByteArray out = kHeader;
    out += '\n';
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const Key& key = tree[i];
        if (impliedBy(key.path, !key.values.empty(),
                      i + 1 < tree.size() ? &tree[i + 1].path : nullptr))
            continue;
        appendKeyLine(out, key.path);
        for (const auto& [name, v] : key.values)
            appendValueLine(out, name, v);
    }
    return out;
}

SettingsStore::Tree SettingsStore::parse(const QByteArray& text, int* badLines,
                                         QString* firstProblem) {
    // Parses into a fresh map, then moves each key out in folded-path order with its values in
    // creation order, so the Tree follows the map's order, not the text's.
    KeyMap keys;
    int bad = 0;
    QString problem;
    parseInto(text, keys, bad, problem);
    Tree tree;
    tree.reserve(keys.size());
    for (auto& [folded, entry] : keys) {
        Key key{entry.path, {}};
        key.values.reserve(entry.items.size());
        for (Item& item : entry.items)
            key.values.emplace_back(std::move(item.name), std::move(item.value));
        tree.push_back(std::move(key));
    }
    if (badLines)
        *badLines = bad;
    if (firstProblem)
        *firstProblem = problem;
    return tree;
}

// ---------------------------------------------------------------- store

std::shared_ptr<SettingsStore> SettingsStore::hive(Hive h) {
    // One store per hive file path; the weak_ptr lets a store go when no caller holds it, and the
    // next call makes a new one. Hives that resolve to the same path share a store.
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
        // ZEVLO_HKLM_FILE replaces the whole path; the compiled-in folder is only the default.
        const QString over = qEnvironmentVariable("ZEVLO_HKLM_FILE");
        return over.isEmpty() ? QStringLiteral(ZEVLO_HKLM_DIR "/HKLM.reg") : over;
    }
    // The per-user file lives under $XDG_CONFIG_HOME, or under ~/.config when that is unset or
    // empty.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zevlo/HKCU.reg");
}

SettingsStore::SettingsStore(QString filePath)
    : path_(std::move(filePath)), keys_(std::make_unique<Keys>()) {}

SettingsStore::~SettingsStore() = default;

namespace {

// Packs the modification time in nanoseconds, the size and the inode; a file replaced by rename
// gets a new inode, so a change shows even when time and size match.
template <class Stamp> Stamp stampOf(const struct stat& st) {
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

SettingsStore::FileStamp SettingsStore::stampOnDisk() const {
    struct stat st {};
    // A missing or unreadable file gives a default stamp; refreshLocked treats a negative size as
    // no file.
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        return {};
    return stampOf<FileStamp>(st);
}

void SettingsStore::refreshLocked() const {
    const FileStamp now = stampOnDisk();
    // An unchanged stamp of an existing file keeps the parsed keys; a missing file never passes,
    // so each call clears the keys again.
    if (now == stamp_ && stamp_.size >= 0)
        return;
    stamp_ = now;
    keys_->byFolded.clear();
    loadProblem_.clear();
    QFile file(path_);
    // No file, or no read access, leaves an empty tree and no load problem.
    if (now.size < 0 || !file.open(QIODevice::ReadOnly))
        return;
    // A file is replaced whole by rename, so this read sees one version; the
    // stamp is that of the version read.
    struct stat st {};
    // Restamps from the open handle, so a replacement landing between stat and open is matched to
    // the text actually read.
    if (::fstat(file.handle(), &st) == 0)
        stamp_ = stampOf<FileStamp>(st);
    const QByteArray text = file.readAll();
    int bad = 0;
    QString problem;
    parseInto(text, keys_->byFolded, bad, problem);
    // A clean file ends here with loadProblem_ already emptied above.
    if (bad == 0)
        return;
    // The copy and the warning happen once per damaged version; later reloads of the same stamp
    // only set loadProblem_ again.
    if (!(stamp_ == keptStamp_)) {
        // Keep the damaged version as read next to the hive, once, before a
        // write replaces it.
        keptPath_ = path_ + QStringLiteral(".damaged-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        QSaveFile keep(keptPath_);
        // A copy already under that name is not overwritten.
        if (!QFile::exists(keptPath_) && keep.open(QIODevice::WriteOnly) &&
            keep.write(text) == text.size())
            keep.commit();
        keptStamp_ = stamp_;
        qWarning("%s", qUtf8Printable(QStringLiteral("Die Einstellungsdatei %1 ist beschädigt, "
                                                     "%2 Zeile(n) wurden übersprungen. %3")
                                          .arg(path_)
                                          .arg(bad)
                                          .arg(problem)));
    }
    loadProblem_ = QStringLiteral("Die Einstellungsdatei %1 ist beschädigt, %2 Zeile(n) wurden "
                                  "übersprungen. %3 Die Datei, wie sie war, liegt unter %4.")
                       .arg(path_)
                       .arg(bad)
                       .arg(problem, keptPath_);
}

template <class Check, class Change> HRESULT SettingsStore::modify(Check&& check, Change&& change) {
    // check sees the current keys and may answer at once (nothing new, or not found); only
    // otherwise are the folder made, the lock taken, the file reread and change applied. change
    // answers S_FALSE for nothing changed after all, which comes back as S_OK without a write.
    std::lock_guard guard(mutex_);
    // A change that stores nothing new neither locks nor writes the file.
    refreshLocked();
    if (const std::optional<HRESULT> same = check(std::as_const(keys_->byFolded)))
        return *same;

    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        lastError_ =
            QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(info.absolutePath());
        return E_ACCESSDENIED;
    }
    QLockFile lock(path_ + QStringLiteral(".lock"));
    // A lock file older than 30 s counts as stale, and tryLock waits up to 20 s for it.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(20000)) {
        lastError_ = QStringLiteral("Die Einstellungsdatei %1 ist gesperrt.").arg(path_);
        return lock.error() == QLockFile::PermissionError ? E_ACCESSDENIED : E_FAIL;
    }
    // Under the lock, always read what the other programs wrote last.
    stamp_ = {};
    refreshLocked();
    // A change that fails leaves the keys as they were.
    const HRESULT hr = change(keys_->byFolded);
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    // A short write (a full disk, a file size limit) sets no error, and a
    // buffered one is not even seen: QSaveFile would commit what was
    // written. Unbuffered, the count tells.
    const QByteArray bytes = serializeKeys(keys_->byFolded);
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(bytes) != bytes.size() || !out.commit()) {
        lastError_ = QStringLiteral("Die Einstellungsdatei %1 kann nicht geschrieben werden: %2")
                         .arg(path_, out.errorString());
        stamp_ = {}; // the keys in memory were not stored: read the file again
        return E_ACCESSDENIED;
    }
    // Restamps after the commit so the next read does not reparse this store's own write.
    stamp_ = stampOnDisk();
    return S_OK;
}

HRESULT SettingsStore::createKey(const QString& key) {
    const QString path = normalizeKey(key);
    // Invalid paths are refused before modify, with the reason kept in lastError_ under the mutex.
    if (const QString why = keyPathProblem(path); !why.isEmpty()) {
        std::lock_guard guard(mutex_);
        lastError_ = why;
        return E_INVALIDARG;
    }
    const QString folded = fold(path);
    return modify(
        [&](const KeyMap& keys) -> std::optional<HRESULT> {
            // An existing key is success with no lock and no write.
            if (keys.contains(folded))
                return S_OK;
            return std::nullopt;
        },
        [&](KeyMap& keys) -> HRESULT {
            // Checked again under the lock, since another program may have made the key meanwhile.
            if (keys.contains(folded))
                return S_FALSE;
            ensureKey(keys, path, folded);
            return S_OK;
        });
}

bool SettingsStore::keyExists(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    return keys_->byFolded.contains(fold(normalizeKey(key)));
}

HRESULT SettingsStore::deleteKey(const QString& key) {
    const QString folded = fold(normalizeKey(key));
    // A key of separators only folds to empty and is refused; no keyPathProblem check runs, so any
    // stored key can be deleted.
    if (folded.isEmpty())
        return E_INVALIDARG;
    // The key's subkeys sort between "KEY\" and "KEY]" ('\' + 1 is ']').
    const QString below = folded + QLatin1Char('\\');
    const QString after = folded + QLatin1Char(']');
    return modify(
        [&](const KeyMap& keys) -> std::optional<HRESULT> {
            // Not found only when neither the key nor any subkey is stored; a subkey alone is
            // enough for the delete to go ahead.
            if (!keys.contains(folded) && keys.lower_bound(below) == keys.lower_bound(after))
                return E_FILE_NOT_FOUND;
            return std::nullopt;
        },
        [&](KeyMap& keys) -> HRESULT {
            const auto removed = keys.erase(folded);
            const auto first = keys.lower_bound(below);
            const auto last = keys.lower_bound(after);
            if (!removed && first == last)
                return E_FILE_NOT_FOUND;
            // Erases the whole subtree range, for "a" everything from "a\" up to but not including
            // "a]".
            keys.erase(first, last);
            return S_OK;
        });
}

std::optional<RegValue> SettingsStore::value(const QString& key, const QString& name) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    auto k = keys_->byFolded.find(fold(normalizeKey(key)));
    if (k == keys_->byFolded.end())
        return std::nullopt;
    // Value names are folded too, so "Width" finds a value stored as "width".
    if (const RegValue* v = k->second.value(fold(name)))
        return *v;
    return std::nullopt;
}

HRESULT SettingsStore::setValue(const QString& key, const QString& name, const RegValue& v) {
    const QString path = normalizeKey(key);
    QString why = keyPathProblem(path);
    if (why.isEmpty())
        why = valueProblem(name, v);
    if (!why.isEmpty()) {
        std::lock_guard guard(mutex_);
        lastError_ = why;
        return E_INVALIDARG;
    }
    const QString folded = fold(path);
    const QString foldedName = fold(name);
    return modify(
        [&](const KeyMap& keys) -> std::optional<HRESULT> {
            auto k = keys.find(folded);
            const RegValue* old = k == keys.end() ? nullptr : k->second.value(foldedName);
            // The same type and content already stored: no lock, no write.
            if (old && *old == v)
                return S_OK;
            return std::nullopt;
        },
        [&](KeyMap& keys) -> HRESULT {
            // Makes the key and its parents when needed; set answers false when the value became
            // equal under the lock, which maps to S_FALSE.
            return ensureKey(keys, path, folded).set(name, foldedName, v) ? S_OK : S_FALSE;
        });
}

HRESULT SettingsStore::deleteValue(const QString& key, const QString& name) {
    const QString folded = fold(normalizeKey(key));
    const QString foldedName = fold(name);
    return modify(
        [&](const KeyMap& keys) -> std::optional<HRESULT> {
            auto k = keys.find(folded);
            if (k == keys.end() || !k->second.value(foldedName))
                return E_FILE_NOT_FOUND;
            return std::nullopt;
        },
        [&](KeyMap& keys) -> HRESULT {
            auto k = keys.find(folded);
            return k != keys.end() && k->second.erase(foldedName) ? S_OK : E_FILE_NOT_FOUND;
        });
}

QStringList SettingsStore::valueNames(const QString& key) const {
    QStringList names;
    // Goes through values, so each call reloads under the mutex once.
    for (const auto& nv : values(key))
        names << nv.first;
    return names;
}

std::vector<std::pair<QString, RegValue>> SettingsStore::values(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    std::vector<std::pair<QString, RegValue>> out;
    auto k = keys_->byFolded.find(fold(normalizeKey(key)));
    if (k == keys_->byFolded.end())
        return out;
    out.reserve(k->second.items.size());
    for (const Item& item : k->second.items)
        out.emplace_back(item.name, item.value);
    return out;
}

QStringList SettingsStore::subKeys(const QString& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    const QString folded = fold(normalizeKey(key));
    // An empty key lists the top-level keys: the empty prefix matches every path and lower_bound
    // starts at the first key.
    const QString prefix = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
    const KeyMap& keys = keys_->byFolded;
    QStringList names;
    auto it = keys.lower_bound(prefix);
    while (it != keys.end() && it->first.startsWith(prefix)) {
        const QStringView rest = QStringView(it->first).mid(prefix.size());
        // deeper at 0 or above means a grandchild; parents are stored before their subkeys, so the
        // child itself was listed already and the jump to "child]" skips its subtree.
        const qsizetype deeper = rest.indexOf(QLatin1Char('\\'));
        if (deeper < 0) {
            // A direct child shows the spelling of its own last level.
            names << it->second.path.section(QLatin1Char('\\'), -1);
            ++it;
        } else {
            // Past the rest of this subkey's own subkeys.
            it = keys.lower_bound(it->first.left(prefix.size() + deeper) + QLatin1Char(']'));
        }
    }
    return names; // in the order of the folded paths
}

QString SettingsStore::lastError() const {
    std::lock_guard guard(mutex_);
    return lastError_;
}

QString SettingsStore::loadProblem() const {
    std::lock_guard guard(mutex_);
    // Reloads first, so the answer describes the file as it is now.
    refreshLocked();
    return loadProblem_;
}

// ---------------------------------------------------------------- RegKey

RegKey::RegKey(Hive hive, QString key) : store_(SettingsStore::hive(hive)), key_(std::move(key)) {}

std::uint32_t RegKey::readDword(const QString& name, std::uint32_t fallback) const {
    auto v = store_->value(key_, name);
    // A missing value, or one of another type such as a string under that name, gives fallback.
    return v && v->type() == RegValue::Type::Dword ? v->toDword() : fallback;
}

QString RegKey::readString(const QString& name, const QString& fallback) const {
    auto v = store_->value(key_, name);
    return v && v->type() == RegValue::Type::String ? v->toString() : fallback;
}

std::optional<QByteArray> RegKey::readBinary(const QString& name) const {
    // nullopt for a missing value or one that is not binary.
    auto v = store_->value(key_, name);
    if (v && v->type() == RegValue::Type::Binary)
        return v->toBinary();
    return std::nullopt;
}

HRESULT RegKey::writeDword(const QString& name, std::uint32_t v) {
    // Writes go through setValue, so the name and size limits apply and a refusal's reason lands
    // in the store's lastError.
    return store_->setValue(key_, name, RegValue::dword(v));
}

HRESULT RegKey::writeString(const QString& name, const QString& v) {
    return store_->setValue(key_, name, RegValue::string(v));
}

HRESULT RegKey::writeBinary(const QString& name, const QByteArray& v) {
    return store_->setValue(key_, name, RegValue::binary(v));
}

} // namespace zevlo
