#pragma once
// The settings store with registry semantics: two hives (current user and
// local machine), keys addressed by backslash paths exactly as the programs
// name them ("Software\Zevlo\Zevlo Flickport\General"), typed values.
//
// Each hive is one text file. Every change is written through at once under
// a lock file: the file is read again, the change applied and the result
// put in place by an atomic rename. Two programs writing the same hive at
// the same time therefore never lose each other's values, and a reader never
// sees half a file. Key and value names compare case-insensitively and keep
// the case they were created with; values enumerate in creation order,
// subkeys in name order.
//
// Reading a file is one pass over it and writing one pass over the keys, so
// a large hive costs time in proportion to its size. A change that would
// store what the file already holds writes nothing.

#include "HResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zevlo {

enum class Hive { CurrentUser, LocalMachine };

class RegValue {
public:
    enum class Type { Dword, Qword, String, Binary };

    RegValue() = default;
    static RegValue dword(std::uint32_t v);
    static RegValue qword(std::uint64_t v);
    static RegValue string(QString v);
    static RegValue binary(QByteArray v);

    Type type() const { return type_; }
    std::uint32_t toDword() const { return static_cast<std::uint32_t>(number_); }
    std::uint64_t toQword() const { return number_; }
    const QString& toString() const { return text_; }
    const QByteArray& toBinary() const { return bytes_; }

    bool operator==(const RegValue&) const = default;

private:
    Type type_ = Type::Dword;
    std::uint64_t number_ = 0;
    QString text_;
    QByteArray bytes_;
};

class SettingsStore {
public:
    // The store of a hive at its current location (see hivePath). Stores are
    // shared per file within the process.
    static std::shared_ptr<SettingsStore> hive(Hive h);
    // HKCU: $XDG_CONFIG_HOME/zevlo/HKCU.reg (else ~/.config/...). HKLM: the
    // file named by $ZEVLO_HKLM_FILE, else HKLM.reg in the installed
    // configuration folder.
    static QString hivePath(Hive h);

    explicit SettingsStore(QString filePath);
    const QString& filePath() const { return path_; }

    // Creates the key and every missing parent.
    HRESULT createKey(const QString& key);
    bool keyExists(const QString& key) const;
    // Deletes the key with its values and subkeys. E_FILE_NOT_FOUND if absent.
    HRESULT deleteKey(const QString& key);

    std::optional<RegValue> value(const QString& key, const QString& name) const;
    // Creates the key when missing.
    HRESULT setValue(const QString& key, const QString& name, const RegValue& value);
    HRESULT deleteValue(const QString& key, const QString& name);

    QStringList valueNames(const QString& key) const;
    std::vector<std::pair<QString, RegValue>> values(const QString& key) const;
    QStringList subKeys(const QString& key) const;

    // Why the last failing call failed, in German, for the user.
    QString lastError() const;
    // Why lines of the file were skipped when it was last read, in German;
    // empty when it was read whole. The skipped lines are kept in a copy of
    // the file beside it ("HKCU.reg.damaged-TIME").
    QString loadProblem() const;

    // The registry's limits, refused with E_INVALIDARG and a reason in
    // lastError(); lines of a file beyond them are skipped as damaged.
    static constexpr int kMaxDepth = 64;                 // levels of a key path
    static constexpr int kMaxKeyNameLength = 255;        // characters of one level
    static constexpr int kMaxValueNameLength = 16383;    // characters
    static constexpr qsizetype kMaxValueBytes = 1 << 20; // a string counts 2 bytes a character

    // The file format, public so it can be tested and fuzzed directly.
    struct Key {
        QString path; // as first created
        std::vector<std::pair<QString, RegValue>> values;
    };
    using Tree = std::vector<Key>; // kept sorted by folded path
    // A key without values whose first subkey follows it is implied by that
    // subkey and not written.
    static QByteArray serialize(const Tree& tree);
    // Reads what it can; lines it cannot read are skipped and counted, and
    // the first of them described (line number and reason, in German).
    static Tree parse(const QByteArray& text, int* badLines = nullptr,
                      QString* firstProblem = nullptr);

    ~SettingsStore();

private:
    struct FileStamp {
        std::int64_t mtimeNs = -1;
        std::int64_t size = -1;
        std::uint64_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Keys; // the keys by folded path, in the .cpp

    FileStamp stampOnDisk() const;
    void refreshLocked() const;
    // check answers a result when the change would store nothing new (so
    // nothing is locked or written); change applies it to the current keys.
    template <class Check, class Change> HRESULT modify(Check&& check, Change&& change);

    QString path_;
    mutable std::mutex mutex_;
    std::unique_ptr<Keys> keys_;
    mutable FileStamp stamp_;
    mutable QString lastError_;
    mutable QString loadProblem_;
    mutable FileStamp keptStamp_; // the damaged version last kept aside
    mutable QString keptPath_;
};

// Convenience for the usual "read with a default, write back" pattern.
class RegKey {
public:
    RegKey(Hive hive, QString key);

    std::uint32_t readDword(const QString& name, std::uint32_t fallback) const;
    QString readString(const QString& name, const QString& fallback = {}) const;
    std::optional<QByteArray> readBinary(const QString& name) const;
    HRESULT writeDword(const QString& name, std::uint32_t v);
    HRESULT writeString(const QString& name, const QString& v);
    HRESULT writeBinary(const QString& name, const QByteArray& v);
    SettingsStore& store() const { return *store_; }
    const QString& path() const { return key_; }

private:
    std::shared_ptr<SettingsStore> store_;
    QString key_;
};

} // namespace zevlo
