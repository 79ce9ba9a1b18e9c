#pragma once
// The programs' string tables: German UTF-8 texts looked up by number, the
// printf-style templates among them filled by a type-checked formatter, and
// the "§APPNAME§" placeholder replaced by the program title (string 57344).

#include <QChar>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace zevlo {

struct StringEntry {
    int id;
    const char* text; // UTF-8
};

inline constexpr int IDS_APP_TITLE = 57344;

class StringTable {
public:
    explicit StringTable(std::span<const StringEntry> entries);

    bool contains(int id) const { return texts_.contains(id); }
    // The text, or an empty string when the table lacks the id.
    QString text(int id) const;
    std::size_t size() const { return texts_.size(); }

    // The table of the running program; LoadStr and ReplaceAppName read it.
    static void setCurrent(const StringTable* table);
    static const StringTable* current();

private:
    std::unordered_map<int, QString> texts_;
};

// The text of id in the running program's table (empty when unknown).
QString LoadStr(int id);

// Replaces every "§APPNAME§" with the program title.
QString ReplaceAppName(const QString& text);

// One argument of a template. Numbers convert among themselves where a
// conversion asks for another kind (an int for %f, a double for %d); a
// string where a number is asked for (or the reverse) is printed as text.
class FormatArg {
public:
    template <class T>
    requires std::is_integral_v<T> &&
        (!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)FormatArg(T v) {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<long long>(v);
        else
            value_ = static_cast<unsigned long long>(v);
    }
    FormatArg(bool v) : value_(static_cast<long long>(v)) {}
    FormatArg(char c) : value_(QChar(QLatin1Char(c))) {}
    FormatArg(QChar c) : value_(c) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(static_cast<double>(v)) {}
    FormatArg(const QString& s) : value_(s) {}
    FormatArg(const char* s) : value_(QString::fromUtf8(s)) {}
    FormatArg(std::string_view s)
        : value_(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))) {}

    using Value = std::variant<long long, unsigned long long, double, QString, QChar>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

// Fills a printf-style template: flags "-+ 0#", width, precision, the length
// modifiers h, l, ll, I64 (ignored: the argument decides the size) and the
// conversions d i u x X o c s f F e E g G and %%. A conversion without an
// argument stays as written; extra arguments are ignored.
QString FormatString(const QString& templ, std::initializer_list<FormatArg> args);

template <class... Args> QString Format(const QString& templ, const Args&... args) {
    return FormatString(templ, {FormatArg(args)...});
}

// Formats string id of the running program's table.
template <class... Args> QString FormatStr(int id, const Args&... args) {
    return FormatString(LoadStr(id), {FormatArg(args)...});
}

} // namespace zevlo
