/*
 * Opens an optical drive or a disc image through libcdio and serves it as an ICdDisc.
 * OpenLibcdioDisc checks the path, picks the opener by file extension (checking CUE sheets and
 * rewriting TOC files first) and wraps the handle in CLibcdioDisc. That object reads the table of
 * contents and reads audio sectors, either directly from an image or through the paranoia
 * error-correction reader, which it sets up on the first read. libcdio's warnings are caught in a
 * thread-local string and appended to the German reasons. CdOpener and OpticalDriveLister hold
 * replaceable functions that OpenCdDisc and EnumerateOpticalDrives consult first.
 */
#include "CdDisc.h"
#include "Volumes.h"

#include <QFile>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

namespace {

// libcdio tells what went wrong only through its log; the last warning or
// error of this thread becomes part of the reason we give.
thread_local std::string tLastCdioMessage;

// Only warnings and more severe levels are kept, and each one overwrites the previous one, so the
// note shows the last message. Callers clear the string before an operation so that an old message
// is not blamed on it.
void captureCdioLog(cdio_log_level_t level, const char* message) {
    if (level >= CDIO_LOG_WARN && message)
        tLastCdioMessage = message;
}

// The handler is process-wide, so it is installed once, whichever thread opens the first disc; the
// text it captures still lands in the calling thread's own copy.
void installLogHandler() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(&captureCdioLog); });
}

// Formats into a fixed 1024-byte buffer; vsnprintf cuts longer texts at that size and always
// terminates them.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A dot before the last slash belongs to a folder name, so "/a.b/image" has no extension. The
// result is lowercased, so "Disc.CUE" gives "cue".
std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lower(path.substr(dot + 1));
}

// Trailing newlines and spaces are stripped from libcdio's message so that it fits inside the
// parentheses, e.g. "…nicht öffnen. (init failed)".
std::string withLibraryNote(std::string text) {
    if (!tLastCdioMessage.empty()) {
        std::string note = tLastCdioMessage;
        while (!note.empty() && (note.back() == '\n' || note.back() == ' '))
            note.pop_back();
        text += " (" + note + ")";
    }
    return text;
}

// The common cases get German texts; anything else falls back to the C library's strerror text.
std::string errnoText(int err) {
    switch (err) {
    case ENOENT:
        return "Die Datei gibt es nicht.";
    case EACCES:
    case EPERM:
        return "Keine Berechtigung zum Lesen.";
    case ENOMEDIUM:
        return "Im Laufwerk liegt keine Disk.";
    default:
        return std::strerror(err);
    }
}

// libcdio only says "init failed" of a CUE sheet it cannot take; the sheet
// is looked at first, so that the user learns which file is missing or
// that the sheet is none.
std::string checkCueSheet(const std::string& path) {
    // An unopenable sheet returns no reason here, leaving the report to libcdio's own open. Only
    // the first 64 KiB of the sheet are examined.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::string text(64 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    bool tracks = false, files = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        line = line.substr(first);
        // The first word decides the line's kind, case-insensitively. A trailing carriage return
        // is cut off, so Windows line endings also match.
        const std::string word = lower(line.substr(0, line.find_first_of(" \t\r")));
        if (word == "track") {
            tracks = true;
        } else if (word == "file") {
            files = true;
            std::string name;
            const auto open = line.find('"');
            const auto close = open == std::string::npos ? open : line.find('"', open + 1);
            if (open != std::string::npos && close != std::string::npos) {
                name = line.substr(open + 1, close - open - 1);
            } else {
                // Without quotes, the name starts after "FILE " (index 5) and runs to the next
                // blank or to the line's end.
                const auto space = line.find_first_of(" \t", 5);
                name = line.substr(5, space == std::string::npos ? space : space - 5);
            }
            // Relative names are resolved against the sheet's own folder, not the working
            // directory.
            const std::string full = !name.empty() && name[0] == '/' ? name : folder + "/" + name;
            if (::access(full.c_str(), R_OK) != 0)
                return format("Das Abbild verweist auf die Datei %s, die nicht lesbar ist: %s",
                              name.c_str(), errnoText(errno).c_str());
        }
    }
    // A file needs at least one TRACK and one FILE line to count as a sheet; any text file that
    // lacks them is turned away with a reason, not libcdio's generic failure.
    if (!tracks || !files)
        return "Die Datei ist keine CUE-Beschreibung einer Disk (ihr fehlen FILE- und "
               "TRACK-Zeilen).";
    return {};
}

// libcdio looks for the data files of a cdrdao TOC file in the current
// folder rather than beside the TOC file: it is given a copy that names
// them with their full paths.
CdIo_t* openTocFile(const std::string& path) {
    // The whole TOC file, up to 1 MiB, is read into memory for rewriting.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    std::string text(1024 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // Matches FILE, AUDIOFILE or DATAFILE followed by a quoted name that does not start with '/',
    // and prefixes that name with the TOC's folder, e.g. FILE "a.bin" in /x/disc.toc becomes FILE
    // "/x/a.bin". Absolute names are left alone.
    static const std::regex fileName(R"re((\b(?:FILE|AUDIOFILE|DATAFILE)\s+")([^"/][^"]*)")re");
    const std::string absolute = std::regex_replace(text, fileName, "$1" + folder + "/$2\"");
    // libcdio takes only names ending in ".toc".
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zevlo-XXXXXX.toc";
    char* temp = pattern.data();
    // mkstemps keeps the last 4 characters (".toc") fixed and fills in the Xs, so the name still
    // ends in the extension libcdio requires.
    const int fd = ::mkstemps(temp, 4);
    if (fd < 0)
        return nullptr;
    const bool written =
        ::write(fd, absolute.data(), absolute.size()) == static_cast<ssize_t>(absolute.size());
    ::close(fd);
    // The temporary copy is only opened when it was written in full, and it is unlinked right
    // after the open, whether or not the open succeeded.
    CdIo_t* cdio = written ? cdio_open_cdrdao(temp) : nullptr;
    ::unlink(temp);
    return cdio;
}

// Error correction reports what it had to do through a callback without a
// context: the reading thread's own counters.
thread_local int tSkipped = 0;
thread_local int tReadErrors = 0;

// The sector position argument is ignored; only the skip and read-error counts matter to
// readDrive.
void paranoiaCallback(long, paranoia_cb_mode_t mode) {
    if (mode == PARANOIA_CB_SKIP)
        ++tSkipped;
    else if (mode == PARANOIA_CB_READERR)
        ++tReadErrors;
}

// How often a sector is read again before it counts as unreadable.
constexpr int kMaxRetries = 20;

// Owns the CdIo_t handle and, once readDrive has run, the paranoia drive and reader, which the
// destructor frees before the handle they sit on.
class CLibcdioDisc final : public ICdDisc {
public:
    // Drives always read through error correction; an image does so only on request. cue_ marks
    // images whose data file is checked by cutData.
    CLibcdioDisc(CdIo_t* cdio, std::string path, bool image, bool errorCorrection)
        : cdio_(cdio), path_(std::move(path)), image_(image),
          cue_(image && extensionOf(path_) == "cue"), paranoid_(!image || errorCorrection) {}
    ~CLibcdioDisc() override {
        if (paranoia_)
            cdio_paranoia_free(paranoia_);
        if (drive_)
            cdio_cddap_close_no_free_cdio(drive_);
        cdio_destroy(cdio_);
    }

    std::string Path() const override { return path_; }
    bool IsImage() const override { return image_; }

    HRESULT LockTray(bool prevent) override {
        if (image_)
            return S_FALSE;
        // Tray locking goes through an MMC command; any non-success code maps to E_FAIL.
        const driver_return_code_t rc = mmc_prevent_allow_medium_removal(cdio_, false, prevent, 0);
        return rc == DRIVER_OP_SUCCESS ? S_OK : E_FAIL;
    }

    // Track numbers from libcdio may start above 1, so tracks are addressed as first + i. Reasons,
    // however, number them from 1 in list order.
    HRESULT ReadToc(std::vector<CdTrackEntry>& tracks, std::string& why) override {
        tracks.clear();
        tLastCdioMessage.clear();
        const track_t first = cdio_get_first_track_num(cdio_);
        const track_t count = cdio_get_num_tracks(cdio_);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
            why = withLibraryNote("Auf der Disk wurden keine Spuren gefunden.");
            return E_FAIL;
        }
        const lsn_t leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
        if (leadout == CDIO_INVALID_LSN) {
            why = withLibraryNote("Das Ende der Disk (Lead-out) ist nicht lesbar.");
            return E_FAIL;
        }
        for (int i = 0; i < count; ++i) {
            const auto track = static_cast<track_t>(first + i);
            const lsn_t start = cdio_get_track_lsn(cdio_, track);
            // A track's length runs to the next track's start, and the last track runs to the
            // lead-out. Example: a track starting at 150 followed by one at 20000 gives
            // sectorCount 19850.
            const lsn_t next =
                i + 1 < count ? cdio_get_track_lsn(cdio_, track_t(track + 1)) : leadout;
            if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN) {
                why = withLibraryNote(format("Der Anfang von Spur %d ist nicht lesbar.", i + 1));
                return E_FAIL;
            }
            // A start at or past the next start gives a zero or negative length. For an image this
            // means the data file ended before the track did.
            if (next <= start) {
                why = image_ ? format("Spur %d liegt hinter dem Ende der Abbilddatei: Die Datei "
                                      "ist unvollständig.",
                                      i + 1)
                             : format("Spur %d hat keine Länge.", i + 1);
                return E_FAIL;
            }
            CdTrackEntry e;
            e.startSector = start;
            e.sectorCount = next - start;
            e.audio = cdio_get_track_format(cdio_, track) == TRACK_FORMAT_AUDIO;
            tracks.push_back(e);
        }
        // The lead-out is remembered so that ReadAudio can bounds-check reads without asking
        // libcdio again.
        leadout_ = leadout;
        // The truncation check runs after the tracks were read, and any failure empties the list
        // again, so callers never get a partial TOC.
        if (cue_) {
            const std::string cut = cutData();
            if (!cut.empty()) {
                why = cut;
                tracks.clear();
                return E_FAIL;
            }
        }
        return S_OK;
    }

    std::string Title() override {
        const cdtext_t* text = cdio_get_cdtext(cdio_);
        const char* title = text ? cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0) : nullptr;
        return title ? std::string(title) : std::string();
    }

    HRESULT ReadAudio(std::int32_t first, std::int32_t count, std::uint8_t* buffer,
                      std::string& why, const std::atomic<bool>* abort) override {
        if (count <= 0)
            return S_OK;
        // When ReadToc was not called first, the lead-out is fetched here. If it stays invalid
        // (negative), only the lower bound is checked.
        if (leadout_ < 0)
            leadout_ = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
        // The range must end at or before the lead-out. Example: with the lead-out at 1000, first
        // 990 and count 10 pass; count 11 fails with E_INVALIDARG.
        if (first < 0 || (leadout_ >= 0 && first + count > leadout_)) {
            why = format("Die Sektoren %d bis %d liegen hinter dem Ende der Disk.", first,
                         first + count - 1);
            return E_INVALIDARG;
        }
        return paranoid_ ? readDrive(first, count, buffer, why, abort)
                         : readImage(first, count, buffer, why);
    }

private:
    // Reads the whole range in one call, with no retries or correction. The buffer must hold count
    // * kCdSectorBytes bytes.
    HRESULT readImage(std::int32_t first, std::int32_t count, std::uint8_t* buffer,
                      std::string& why) {
        tLastCdioMessage.clear();
        const driver_return_code_t rc =
            cdio_read_audio_sectors(cdio_, buffer, first, static_cast<std::uint32_t>(count));
        if (rc != DRIVER_OP_SUCCESS) {
            why = withLibraryNote(format("Die Sektoren %d bis %d des Abbilds ließen sich nicht "
                                         "lesen.",
                                         first, first + count - 1));
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT readDrive(std::int32_t first, std::int32_t count, std::uint8_t* buffer,
                      std::string& why, const std::atomic<bool>* abort) {
        // The paranoia reader is built lazily on the first drive read and kept for later calls.
        if (!paranoia_) {
            drive_ = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
            if (!drive_ || cdio_cddap_open(drive_) != 0) {
                why = "Das Laufwerk kann keine Audio-CD lesen.";
                return E_FAIL;
            }
            paranoia_ = cdio_paranoia_init(drive_);
            // Every correction, but never skip over a sector: what cannot be
            // read fails the read instead of leaving a gap.
            cdio_paranoia_modeset(paranoia_, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            next_ = -1;
        }
        // next_ is the sector the reader will return next. A call that continues where the last
        // one stopped (e.g. 0–9, then from 10) skips the seek; any other start, or an unknown
        // position (-1), seeks first.
        if (next_ != first) {
            cdio_paranoia_seek(paranoia_, first, SEEK_SET);
            next_ = first;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            if (abort && *abort)
                return E_ABORT;
            // The counters are reset before each sector so that a skip or read error is attributed
            // to exactly this sector.
            tSkipped = 0;
            tReadErrors = 0;
            const std::int16_t* data =
                cdio_paranoia_read_limited(paranoia_, &paranoiaCallback, kMaxRetries);
            // A skip counts as failure even when data came back, because skipped data would leave
            // a gap or garbage in the audio.
            if (!data || tSkipped > 0) {
                next_ = -1; // the reader's place is no longer known
                why = format("Sektor %d ließ sich auch nach %d Versuchen nicht fehlerfrei lesen "
                             "(%s). Die Disk ist vermutlich verkratzt oder verschmutzt.",
                             first + i, kMaxRetries,
                             tReadErrors > 0 ? "Lesefehler des Laufwerks"
                                             : "die Daten stimmten bei keinem Versuch überein");
                return E_FAIL;
            }
            // Each sector lands at its offset in the caller's buffer, i * 2352 bytes in.
            std::memcpy(buffer + static_cast<std::size_t>(i) * kCdSectorBytes, data,
                        kCdSectorBytes);
            ++next_;
        }
        return S_OK;
    }

    // A CUE image whose data file ends inside a sector was cut off
    // (an interrupted copy): the end of its last track is missing.
    std::string cutData() {
        // libcdio's "source" argument names the data file behind the sheet. When it is missing or
        // is the sheet path itself, there is nothing to check.
        const char* source = cdio_get_arg(cdio_, "source");
        if (!source || path_ == source)
            return {};
        struct stat st {};
        if (::stat(source, &st) != 0)
            return format("Die Datei des Abbilds fehlt: %s", source);
        // Only regular files are checked. A size that is not a multiple of 2352 means a partial
        // last sector, e.g. 2352 * 100 + 1000 bytes leaves 1000 over.
        if (S_ISREG(st.st_mode) && st.st_size % kCdSectorBytes != 0)
            return format("Die Datei %s endet mitten in einem Sektor: Das Abbild ist "
                          "unvollständig.",
                          source);
        return {};
    }

    CdIo_t* cdio_;
    std::string path_;
    bool image_;
    bool cue_;
    // Fixed at construction: true for drives, and for images only when error correction was asked
    // for.
    bool paranoid_; // reads through error correction
    // -1 until ReadToc or ReadAudio fetches it; CDIO_INVALID_LSN is also negative, which keeps the
    // bounds check off.
    lsn_t leadout_ = -1;
    cdrom_drive_t* drive_ = nullptr;
    cdrom_paranoia_t* paranoia_ = nullptr;
    // -1 means the paranoia reader's position is unknown and the next read must seek.
    std::int32_t next_ = -1;
};

} // namespace

// Anything under /dev/ or any block device is a drive; every other path, even one that does not
// exist, is treated as an image.
bool IsCdImagePath(const std::string& path) {
    if (path.rfind("/dev/", 0) == 0)
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        return false;
    return true;
}

HRESULT OpenLibcdioDisc(const std::string& path, std::unique_ptr<ICdDisc>& disc, std::string& why,
                        bool errorCorrection) {
    installLogHandler();
    disc.reset();
    tLastCdioMessage.clear();
    if (path.empty()) {
        why = "Es wurde kein Laufwerk angegeben.";
        return E_INVALIDARG;
    }
    // errno is saved right after access, before the formatting calls can change it.
    const bool image = IsCdImagePath(path);
    if (::access(path.c_str(), R_OK) != 0) {
        const int err = errno;
        why = image ? format("Das Abbild %s ist nicht lesbar: %s", path.c_str(),
                             errnoText(err).c_str())
                    : format("Das Laufwerk %s ist nicht zugänglich: %s", path.c_str(),
                             errnoText(err).c_str());
        return HResultFromErrno(err);
    }
    CdIo_t* cdio = nullptr;
    if (image) {
        const std::string ext = extensionOf(path);
        // CUE sheets are checked before libcdio opens them, to give a specific reason instead of
        // libcdio's bare failure.
        if (ext == "cue") {
            why = checkCueSheet(path);
            if (!why.empty())
                return VFW_E_INVALID_FILE_FORMAT;
            cdio = cdio_open_cue(path.c_str());
        } else if (ext == "toc")
            cdio = openTocFile(path);
        else if (ext == "nrg")
            cdio = cdio_open_nrg(path.c_str());
        else if (ext == "bin")
            cdio = cdio_open_bincue(path.c_str());
        else
            cdio = cdio_open(path.c_str(), DRIVER_UNKNOWN);
        if (!cdio) {
            why = (format("%s ist kein lesbares CD-Abbild (CUE/BIN, TOC/BIN oder "
                          "NRG) oder verweist auf eine fehlende Datei.",
                          path.c_str()));
            return VFW_E_INVALID_FILE_FORMAT;
        }
    } else {
        // Drive paths are opened with the device driver. Failures carry libcdio's last logged
        // message, which was cleared at the start of this call.
        cdio = cdio_open(path.c_str(), DRIVER_DEVICE);
        if (!cdio) {
            why = withLibraryNote(format("Das Laufwerk %s lässt sich nicht öffnen.", path.c_str()));
            return E_FAIL;
        }
    }
    disc = std::make_unique<CLibcdioDisc>(cdio, path, image, errorCorrection);
    return S_OK;
}

// The default opener reads images without error correction. Tests may replace the stored function
// through the returned reference.
CdOpenFunction& CdOpener() {
    static CdOpenFunction opener = [](const std::string& path, std::unique_ptr<ICdDisc>& disc,
                                      std::string& why) {
        return OpenLibcdioDisc(path, disc, why);
    };
    return opener;
}

HRESULT OpenCdDisc(const std::string& path, std::unique_ptr<ICdDisc>& disc, std::string& why) {
    const CdOpenFunction& open = CdOpener();
    // An empty function, e.g. one reset by a test, falls back to libcdio directly.
    return open ? open(path, disc, why) : OpenLibcdioDisc(path, disc, why);
}

std::vector<std::string> EnumerateOpticalDrives() {
    const DriveListFunction& list = OpticalDriveLister();
    if (list)
        return list();
    // The volume service knows the drives (and stands in for them in tests
    // and for users without hardware); its order is the drives' order.
    std::vector<std::string> drives;
    // Device names are converted with QFile::encodeName into the local 8-bit encoding of file
    // names.
    for (const VolumeInfo& v : ListVolumes())
        if (v.kind == VolumeInfo::Kind::Optical && !v.device.isEmpty())
            drives.push_back(QFile::encodeName(v.device).toStdString());
    return drives;
}

// Empty by default, which makes EnumerateOpticalDrives ask the volume service.
DriveListFunction& OpticalDriveLister() {
    static DriveListFunction lister;
    return lister;
}

} // namespace zevlo
