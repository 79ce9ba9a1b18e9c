// zevlo-reg: reads and writes the settings store from the shell.
//
//   zevlo-reg get  HKCU|HKLM KEY NAME
//   zevlo-reg set  HKCU|HKLM KEY NAME dword:N | string:TEXT | hex:0a,0b
//   zevlo-reg del  HKCU|HKLM KEY [NAME]
//   zevlo-reg list HKCU|HKLM KEY
//   zevlo-reg fill HKCU|HKLM KEY PREFIX COUNT   (COUNT values PREFIX0.. = dword index)

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace zevlo;

namespace {

// Formats a value in the prefix:payload form used on the command line; binary data prints as
// lowercase comma-separated byte pairs, e.g. bytes 0x0a 0x0b give "hex:0a,0b".
QString describe(const RegValue& v) {
    switch (v.type()) {
    case RegValue::Type::Dword:
        return QStringLiteral("dword:%1").arg(v.toDword());
    case RegValue::Type::Qword:
        return QStringLiteral("qword:%1").arg(v.toQword());
    case RegValue::Type::String:
        return QStringLiteral("string:") + v.toString();
    case RegValue::Type::Binary:
        return QStringLiteral("hex:") + QString::fromLatin1(v.toBinary().toHex(','));
    }
    // Reached only for a type outside the four handled cases, giving an empty string.
    return {};
}

// Fails on an unknown prefix, or when the dword text is not a number. Base 0 lets "dword:0x10" and
// "dword:16" both mean 16. The string and hex forms always succeed, and fromHex skips the commas.
bool parseValue(const QString& text, RegValue& out) {
    if (text.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        out = RegValue::dword(text.mid(6).toUInt(&ok, 0));
        return ok;
    }
    if (text.startsWith(QLatin1String("string:"))) {
        out = RegValue::string(text.mid(7));
        return true;
    }
    if (text.startsWith(QLatin1String("hex:"))) {
        out = RegValue::binary(QByteArray::fromHex(text.mid(4).toLatin1()));
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    // Drops the program name, so a[0] is the command, a[1] the hive and a[2] the key.
    const QStringList a = app.arguments().mid(1);
    if (a.size() < 3 || (a[1] != QLatin1String("HKCU") && a[1] != QLatin1String("HKLM"))) {
        err << "usage: zevlo-reg get|set|del|list|fill HKCU|HKLM KEY ...\n";
        return 1;
    }
    auto store =
        SettingsStore::hive(a[1] == QLatin1String("HKCU") ? Hive::CurrentUser : Hive::LocalMachine);
    const QString& cmd = a[0];
    const QString& key = a[2];
    HRESULT hr = S_OK;
    // A missing value exits with 3, apart from usage errors (1) and store failures (2); a wrong
    // argument count drops to the usage branch.
    if (cmd == QLatin1String("get") && a.size() == 4) {
        auto v = store->value(key, a[3]);
        if (!v)
            return 3;
        out << describe(*v) << '\n';
        return 0;
    }
    if (cmd == QLatin1String("set") && a.size() == 5) {
        RegValue v;
        if (!parseValue(a[4], v)) {
            err << "bad value " << a[4] << '\n';
            return 1;
        }
        hr = store->setValue(key, a[3], v);
    } else if (cmd == QLatin1String("del")) {
        // Exactly four arguments delete one value; any other count deletes the whole key.
        hr = a.size() == 4 ? store->deleteValue(key, a[3]) : store->deleteKey(key);
    } else if (cmd == QLatin1String("list")) {
        // Prints values before subkeys and always exits 0, since no result is checked.
        for (const auto& [name, v] : store->values(key))
            out << name << '=' << describe(v) << '\n';
        for (const QString& sub : store->subKeys(key))
            out << '[' << sub << "]\n";
        return 0;
    } else if (cmd == QLatin1String("fill") && a.size() == 5) {
        // Non-numeric COUNT becomes 0, so nothing is written. The loop stops at the first failed
        // write; PREFIX "v" COUNT 3 writes v0=0, v1=1, v2=2.
        const int count = a[4].toInt();
        for (int i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = store->setValue(key, a[3] + QString::number(i),
                                 RegValue::dword(static_cast<std::uint32_t>(i)));
    } else {
        err << "usage: zevlo-reg get|set|del|list|fill HKCU|HKLM KEY ...\n";
        return 1;
    }
    // Only set, del and fill reach this check, using the last result returned by the store.
    if (FAILED(hr)) {
        err << store->lastError() << " (" << HResultName(hr) << ")\n";
        return 2;
    }
    return 0;
}
