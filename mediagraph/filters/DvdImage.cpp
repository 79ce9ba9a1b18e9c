/*
 * Finds files inside an ISO 9660 image with libcdio and reads them at their byte offset in the
 * image. SplitImagePath finds the image inside a longer path, ImageFileExtent turns the inner path
 * into a byte offset and size, and ReadImageFile and IsDvdImage build on that extent. Each call
 * opens and closes the image itself, so the calls share no state and may come in any order.
 */
#include "DvdImage.h"

#include <cdio/iso9660.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace zevlo {

namespace {

struct ImageClose {
    void operator()(iso9660_t* iso) const { iso9660_close(iso); }
};
struct StatFree {
    void operator()(iso9660_stat_t* st) const { iso9660_stat_free(st); }
};

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool SplitImagePath(const std::string& path, std::string& image, std::string& inner) {
    // Prefixes are tried longest first. For "/m/d.iso/VIDEO_TS/A.VOB" the loop tests
    // "/m/d.iso/VIDEO_TS", then "/m/d.iso"; the first regular file wins and inner keeps its
    // leading slash. slash > 0 stops before an empty prefix.
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        const std::string prefix = path.substr(0, slash);
        if (isRegularFile(prefix)) {
            image = prefix;
            inner = path.substr(slash);
            return true;
        }
    }
    return false;
}

bool ImageFileExtent(const std::string& image, const std::string& inner, std::int64_t& offset,
                     std::int64_t& size) {
    // The deleters close the image and free the stat on every return path.
    std::unique_ptr<iso9660_t, ImageClose> iso(iso9660_open(image.c_str()));
    if (!iso)
        return false;
    std::unique_ptr<iso9660_stat_t, StatFree> st(
        iso9660_ifs_stat_translate(iso.get(), inner.c_str()));
    if (!st || st->type != iso9660_stat_s::_STAT_FILE)
        return false;
    // lsn is the file's first logical sector, so lsn 300 gives byte offset 300 * ISO_BLOCKSIZE.
    offset = std::int64_t(st->lsn) * ISO_BLOCKSIZE;
    size = static_cast<std::int64_t>(st->size);
    return true;
}

bool ReadImageFile(const std::string& image, const std::string& inner, std::string& bytes,
                   std::int64_t maxBytes) {
    std::int64_t offset = 0, size = 0;
    if (!ImageFileExtent(image, inner, offset, size) || size < 0)
        return false;
    std::ifstream file(image, std::ios::binary);
    if (!file.seekg(offset))
        return false;
    // A file longer than maxBytes is cut to maxBytes. The gcount check makes a short read fail.
    bytes.resize(static_cast<std::size_t>(std::min(size, maxBytes)));
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.gcount() == static_cast<std::streamsize>(bytes.size());
}

bool IsDvdImage(const std::string& path) {
    if (!isRegularFile(path))
        return false;
    // An ISO 9660 volume descriptor at sector 16, before the library is
    // asked (it complains about every other file).
    char descriptor[6] = {};
    std::ifstream file(path, std::ios::binary);
    // Sector 16 must start with a descriptor whose bytes 1 to 5 are "CD001"; only then is the
    // image opened to look for the DVD's information file.
    if (!file.seekg(16 * ISO_BLOCKSIZE) || !file.read(descriptor, sizeof descriptor) ||
        std::string(descriptor + 1, 5) != "CD001")
        return false;
    std::int64_t offset = 0, size = 0;
    return ImageFileExtent(path, "/VIDEO_TS/VIDEO_TS.IFO", offset, size);
}

} // namespace zevlo
