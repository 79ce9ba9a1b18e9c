/*
 * Reads and writes the project file as raw little-endian bytes. Reader walks a caller's buffer and
 * throws Damaged on any read past its end or any impossible value. ReadProject turns that
 * exception, or bad_alloc, into a German error text, so it never returns a partly read Project.
 * WriteProject emits the same fields in the same order and writes strings through
 * WriteArchiveString, which never uses the wide form that the reader also accepts.
 */
#include "cutbay/doc/ProjectFile.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace zevlo::cutbay {

namespace {

// Values are copied byte for byte with memcpy, so the host's byte order must match the file's.
static_assert(std::endian::native == std::endian::little, "the file is little-endian");

// Reading past the end or a value that cannot be stands for a damaged file.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A cursor over the caller's buffer: p_ moves forward and left_ counts the bytes still unread. The
// buffer must outlive the Reader.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    // T must be trivially copyable; it is filled from the next sizeof(T) bytes.
    template <class T> T read() {
        T v;
        take(&v, sizeof v);
        return v;
    }
    void take(void* out, std::size_t n) {
        // Comparing n with the bytes left, rather than computing an end pointer, cannot wrap for a
        // huge n. The check comes before any move, so a failed read leaves the cursor unchanged.
        if (n > left_)
            throw Damaged("Die Datei ist unvollständig.");
        if (n)
            std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
    }
    std::size_t left() const { return left_; }

    // The length of a string: 8-bit characters, or UTF-16 units when wide.
    std::uint32_t length(bool& wide) {
        // Example: the bytes FF 2C 01 give a length of 300, and FF FE 05 give a wide string of 5
        // units.
        const auto b = read<std::uint8_t>();
        if (b < 0xFF)
            return b;
        const auto w = read<std::uint16_t>();
        if (w == 0xFFFE) {
            // A second wide marker is refused, which also limits the recursion to one level.
            if (wide)
                throw Damaged("Die Datei enthält einen ungültigen Text.");
            wide = true;
            return length(wide);
        }
        // 0xFFFF is the escape to a 32-bit length, so lengths 0xFFFE and 0xFFFF can only arrive in
        // the 32-bit form.
        if (w < 0xFFFF)
            return w;
        return read<std::uint32_t>();
    }

    std::string string() {
        bool wide = false;
        const std::uint32_t n = length(wide);
        if (!wide) {
            // Checked against the bytes left before the string is built, so a claimed length of 4
            // GB allocates nothing.
            if (n > left_)
                throw Damaged("Die Datei ist unvollständig.");
            std::string s(reinterpret_cast<const char*>(p_), n);
            p_ += n;
            left_ -= n;
            return s;
        }
        // Halving left_ instead of doubling n keeps this check free of overflow; n units need 2n
        // bytes.
        if (n > left_ / 2)
            throw Damaged("Die Datei ist unvollständig.");
        std::u16string units(n, u'\0');
        take(units.data(), std::size_t{n} * 2);
        return Utf8(units);
    }

private:
    // Encodes one code point as 1 to 4 UTF-8 bytes; for example, U+00E4 becomes C3 A4.
    static void put(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // Unpaired surrogates become U+FFFD.
    static std::string Utf8(const std::u16string& s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t u = s[i];
            // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                s[i + 1] < 0xE000) {
                put(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
                ++i;
            } else if (u >= 0xD800 && u < 0xE000) {
                put(out, 0xFFFD);
            } else {
                put(out, u);
            }
        }
        return out;
    }

    const std::uint8_t* p_;
    std::size_t left_;
};

// Appends v's bytes in host order, which the static_assert requires to be little-endian.
template <class T> void Put(std::vector<std::uint8_t>& out, T v) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// The GUID's fields are read in order: a 32-bit value, two 16-bit values, then the bytes of data4.
Guid ReadGuid(Reader& r) {
    Guid g;
    g.data1 = r.read<std::uint32_t>();
    g.data2 = r.read<std::uint16_t>();
    g.data3 = r.read<std::uint16_t>();
    r.take(g.data4.data(), g.data4.size());
    return g;
}

} // namespace

void WriteArchiveString(std::vector<std::uint8_t>& out, const std::string& text) {
    const std::size_t n = text.size();
    // The thresholds mirror Reader::length. A 16-bit 0xFFFE would read as the wide marker and
    // 0xFFFF as the 32-bit escape, so from 0xFFFE on the 32-bit form is used; 300 bytes, for
    // example, give FF 2C 01.
    if (n < 0xFF) {
        Put<std::uint8_t>(out, static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        Put<std::uint8_t>(out, 0xFF);
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    } else {
        Put<std::uint8_t>(out, 0xFF);
        Put<std::uint16_t>(out, 0xFFFF);
        Put<std::uint32_t>(out, static_cast<std::uint32_t>(n));
    }
    out.insert(out.end(), text.begin(), text.end());
}

ReadResult ReadProject(const std::uint8_t* data, std::size_t size) {
    ReadResult result;
    try {
        Reader r(data, size);
        const auto count = r.read<std::int32_t>();
        // The count is checked first, so any other file is refused after four bytes.
        if (count != kProjectTrackCount)
            throw Damaged("Die Datei ist kein Cutbay-Projekt mit sieben Spuren.");
        Project project;
        project.tracks.resize(kProjectTrackCount);
        for (auto& track : project.tracks) {
            track.type = ReadGuid(r);
            const auto n = r.read<std::int32_t>();
            // The stored length counts its own 4 bytes, so a value of 10 means 6 more bytes
            // follow. A value of 4 or less, negative included, means no chain, and nothing more is
            // read for it.
            if (n > 4) {
                // Checked before allocating, so a huge length cannot allocate beyond what the file
                // holds.
                if (static_cast<std::size_t>(n) - 4 > r.left())
                    throw Damaged("Die Datei ist unvollständig.");
                std::vector<std::uint8_t> blob(static_cast<std::size_t>(n));
                // The length is put back at the front of the blob, so WriteProject can write the
                // blob unchanged.
                std::memcpy(blob.data(), &n, 4);
                r.take(blob.data() + 4, blob.size() - 4);
                track.effects = std::move(blob);
            }
            track.level = r.read<float>();
            track.height = r.read<std::int32_t>();
            track.name = r.string();
            const auto clips = r.read<std::int32_t>();
            if (clips < 0)
                throw Damaged("Die Datei enthält eine ungültige Anzahl von Clips.");
            // Each clip takes at least 37 bytes: no allocation beyond the file.
            if (static_cast<std::size_t>(clips) > r.left() / 37)
                throw Damaged("Die Datei ist unvollständig.");
            // 37 bytes is the smallest possible clip: a one-byte prefix for an empty path, four
            // 8-byte times and the 4-byte transition.
            track.clips.resize(static_cast<std::size_t>(clips));
            for (auto& clip : track.clips) {
                clip.path = r.string();
                clip.start = r.read<std::int64_t>();
                clip.stop = r.read<std::int64_t>();
                clip.mediaStart = r.read<std::int64_t>();
                clip.mediaStop = r.read<std::int64_t>();
                clip.transition = r.read<std::int32_t>();
            }
        }
        // Assigned only after every track has been read, so a failure leaves project empty and
        // error set.
        result.project = std::move(project);
    } catch (const Damaged& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as a file that is too large instead of escaping the
        // function.
        result.error = "Die Datei ist zu groß.";
    }
    return result;
}

std::vector<std::uint8_t> WriteProject(const Project& project) {
    std::vector<std::uint8_t> out;
    // Writes the actual track count, but ReadProject accepts only kProjectTrackCount, so only a
    // seven-track project reads back.
    Put<std::int32_t>(out, static_cast<std::int32_t>(project.tracks.size()));
    for (const auto& track : project.tracks) {
        Put(out, track.type.data1);
        Put(out, track.type.data2);
        Put(out, track.type.data3);
        out.insert(out.end(), track.type.data4.begin(), track.type.data4.end());
        // A chain of 4 bytes or fewer is written as a zero length, which the reader treats as no
        // chain.
        if (track.effects && track.effects->size() > 4)
            out.insert(out.end(), track.effects->begin(), track.effects->end());
        else
            Put<std::int32_t>(out, 0);
        Put<float>(out, track.level);
        Put<std::int32_t>(out, track.height);
        WriteArchiveString(out, track.name);
        Put<std::int32_t>(out, static_cast<std::int32_t>(track.clips.size()));
        for (const auto& clip : track.clips) {
            WriteArchiveString(out, clip.path);
            Put(out, clip.start);
            Put(out, clip.stop);
            Put(out, clip.mediaStart);
            Put(out, clip.mediaStop);
            Put(out, clip.transition);
        }
    }
    return out;
}

} // namespace zevlo::cutbay
