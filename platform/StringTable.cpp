/*
 * Holds id-to-text tables, one marked current through an atomic pointer that LoadStr reads, and a
 * printf-like formatter. FormatString scans the template, parses each specification into a Spec,
 * and hands one variant argument to convert, which picks output by conversion letter and argument
 * kind. Only numeric conversions go through snprintf, with a format string rebuilt from the parsed
 * parts; text and characters are padded directly.
 */
#include "StringTable.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace zevlo {

namespace {
// Does not own the table; a table set as current must stay alive until it is replaced.
std::atomic<const StringTable*> g_current{nullptr};
}

StringTable::StringTable(std::span<const StringEntry> entries) {
    texts_.reserve(entries.size());
    // emplace keeps the first text when an id appears twice.
    for (const auto& e : entries)
        texts_.emplace(e.id, QString::fromUtf8(e.text));
}

QString StringTable::text(int id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? QString() : it->second;
}

void StringTable::setCurrent(const StringTable* table) {
    g_current.store(table);
}
const StringTable* StringTable::current() {
    return g_current.load();
}

QString LoadStr(int id) {
    const StringTable* t = StringTable::current();
    return t ? t->text(id) : QString();
}

// Text without the placeholder is returned unchanged; with no current table the title is empty.
QString ReplaceAppName(const QString& text) {
    static const QString placeholder = QStringLiteral("§APPNAME§");
    if (!text.contains(placeholder))
        return text;
    QString result = text;
    return result.replace(placeholder, LoadStr(IDS_APP_TITLE));
}

namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// Pads with spaces only, on the left unless the "-" flag is present.
QString pad(QString s, const Spec& spec) {
    if (spec.width > 0 && s.size() < spec.width) {
        const bool left = spec.flags.find('-') != std::string::npos;
        s = left ? s.leftJustified(spec.width) : s.rightJustified(spec.width);
    }
    return s;
}

// Flags "0", width 5, no precision, length "ll" and "d" build "%05lld".
std::string cFormat(const Spec& spec, const char* length, char conversion) {
    std::string f = "%" + spec.flags;
    if (spec.width >= 0)
        f += std::to_string(spec.width);
    if (spec.precision >= 0)
        f += "." + std::to_string(spec.precision);
    f += length;
    f += conversion;
    return f;
}

// The format is built above from a checked specification and one argument
// of the matching C type, so handing it to snprintf is safe.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T> QString printNumber(const std::string& fmt, T v) {
    // Output over 511 bytes is printed again into a string of the exact size reported by the first
    // call.
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, fmt.c_str(), v);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buf)
        return QString::fromUtf8(buf, n);
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), v);
    return QString::fromUtf8(big.data(), n);
}
#pragma GCC diagnostic pop

// The plain text of any argument kind, used for %s and whenever the kind does not suit the
// conversion.
QString textOf(const FormatArg::Value& v) {
    if (auto s = std::get_if<QString>(&v))
        return *s;
    if (auto c = std::get_if<QChar>(&v))
        return QString(*c);
    if (auto d = std::get_if<double>(&v))
        return QString::number(*d);
    if (auto u = std::get_if<unsigned long long>(&v))
        return QString::number(*u);
    return QString::number(std::get<long long>(v));
}

QString convert(const Spec& spec, const FormatArg::Value& v) {
    // Clamp to what snprintf accepts without trouble.
    Spec s = spec;
    // The minimum leaves an unset value of -1 unchanged.
    s.width = std::min(s.width, 256);
    s.precision = std::min(s.precision, 256);
    switch (s.conversion) {
    case 'd':
    case 'i': {
        if (auto d = std::get_if<double>(&v))
            return printNumber(cFormat(s, "ll", 'd'), static_cast<long long>(*d));
        if (auto u = std::get_if<unsigned long long>(&v))
            return printNumber(cFormat(s, "ll", 'd'), static_cast<long long>(*u));
        if (auto i = std::get_if<long long>(&v))
            return printNumber(cFormat(s, "ll", 'd'), *i);
        if (auto c = std::get_if<QChar>(&v))
            return printNumber(cFormat(s, "ll", 'd'), static_cast<long long>(c->unicode()));
        // A QString reaches the final return and is printed as text.
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        unsigned long long n = 0;
        if (auto d = std::get_if<double>(&v))
            n = static_cast<unsigned long long>(static_cast<long long>(*d));
        else if (auto u = std::get_if<unsigned long long>(&v))
            n = *u;
        else if (auto i = std::get_if<long long>(&v))
            n = static_cast<unsigned long long>(*i);
        else if (auto c = std::get_if<QChar>(&v))
            n = c->unicode();
        else
            break;
        return printNumber(cFormat(s, "ll", s.conversion), n);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        double x = 0;
        if (auto d = std::get_if<double>(&v))
            x = *d;
        else if (auto u = std::get_if<unsigned long long>(&v))
            x = static_cast<double>(*u);
        else if (auto i = std::get_if<long long>(&v))
            x = static_cast<double>(*i);
        else
            break;
        return printNumber(cFormat(s, "", s.conversion), x);
    }
    case 'c': {
        if (auto c = std::get_if<QChar>(&v))
            return pad(QString(*c), s);
        // An integer for %c keeps only its low 16 bits as the character.
        if (auto i = std::get_if<long long>(&v))
            return pad(QString(QChar(static_cast<char16_t>(*i))), s);
        if (auto u = std::get_if<unsigned long long>(&v))
            return pad(QString(QChar(static_cast<char16_t>(*u))), s);
        break;
    }
    case 's': {
        QString text = textOf(v);
        // Precision truncates text the way printf does for strings.
        if (s.precision >= 0 && text.size() > s.precision)
            text.truncate(s.precision);
        return pad(text, s);
    }
    default:
        break;
    }
    return pad(textOf(v), s);
}

} // namespace

QString FormatString(const QString& templ, std::initializer_list<FormatArg> args) {
    QString out;
    out.reserve(templ.size() + 16);
    auto arg = args.begin();
    const qsizetype n = templ.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = templ[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // "%%" gives one "%".
        if (i + 1 < n && templ[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Read one conversion specification.
        const qsizetype start = i;
        qsizetype j = i + 1;
        Spec spec;
        while (j < n && QStringLiteral("-+ 0#").contains(templ[j]))
            spec.flags += templ[j++].toLatin1();
        auto readNumber = [&](int& into) {
            if (j < n && templ[j].isDigit()) {
                into = 0;
                while (j < n && templ[j].isDigit()) {
                    // The cap stops overflow while reading long digit runs; convert later lowers
                    // it to 256.
                    into = std::min(into * 10 + templ[j].digitValue(), 100000);
                    ++j;
                }
            }
        };
        readNumber(spec.width);
        if (j < n && templ[j] == QLatin1Char('.')) {
            ++j;
            spec.precision = 0;
            readNumber(spec.precision);
        }
        // I64 and the other length modifiers are skipped, since the argument's own kind decides
        // the size.
        if (templ.mid(j, 3) == QLatin1String("I64"))
            j += 3;
        while (j < n && QStringLiteral("hlLqjzt").contains(templ[j]))
            ++j;
        if (j >= n || !QStringLiteral("diuxXocsfFeEgG").contains(templ[j])) {
            // Not a conversion: keep the text as it stands.
            out += templ.mid(start, j - start);
            // Resumes at j, so the character that ended the scan is handled normally: "%y" gives
            // "%" then "y".
            i = j - 1;
            continue;
        }
        spec.conversion = templ[j].toLatin1();
        // With no argument left, the whole specification including its letter is kept.
        if (arg == args.end())
            out += templ.mid(start, j - start + 1);
        else
            out += convert(spec, (arg++)->value());
        i = j;
    }
    return out;
}

} // namespace zevlo
