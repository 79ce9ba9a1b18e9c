/*
 * Converts a slideshow list to and from XML text and to and from disk. Parsing tries the whole
 * document first. If the text is malformed, it pulls out each slide and audio tag separately, and
 * reading the file then drops slides whose pictures are gone. Writing puts the text in a mkstemp
 * file beside the target, syncs it, renames it over the target and syncs the folder, removing the
 * temporary file on each failure.
 */
#include "SlideShowFile.h"

#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

namespace {

// Paths travel in the file in the file system's encoding, as the system
// names the files.
QByteArray encodePath(const QString& path) {
    return QFile::encodeName(path);
}

QString decodePath(const char* text) {
    return QFile::decodeName(QByteArray(text));
}

float slideSeconds(const char* text) {
    if (!text)
        return kDefaultSlideSeconds;
    double value = 0;
    // The duration must parse as a finite number in (0, 86400]. For example, "2.50" gives 2.5,
    // while "0", "-3" or "nan" give the 5-second default.
    if (tinyxml2::XMLUtil::ToDouble(text, &value) && std::isfinite(value) && value > 0 &&
        value <= kLongestSlideSeconds)
        return static_cast<float>(value);
    return kDefaultSlideSeconds;
}

// A slide without a source attribute is still added with an empty path; ReadSlideShowFile drops it
// later.
void takeSlide(const tinyxml2::XMLElement& e, SlideShowList& list) {
    CSlideInfo slide;
    if (const char* source = e.Attribute("source"))
        slide.picturePath = decodePath(source);
    slide.duration = slideSeconds(e.Attribute("duration"));
    list.slides.push_back(std::move(slide));
}

// A file that is not well formed (cut off, edited by hand): each element
// that reads on its own counts, in the order they stand.
void salvage(const QByteArray& text, SlideShowList& list) {
    // \b keeps the root tag "slideshow" from matching as "slide". An attribute value containing
    // '<' or '>' stops the tag from matching.
    static const QRegularExpression tag(QStringLiteral("<\\s*(slide|audio)\\b[^<>]*>"));
    const QString whole = QString::fromUtf8(text);
    bool haveAudio = false;
    for (auto it = tag.globalMatch(whole); it.hasNext();) {
        QString element = it.next().captured(0);
        // An opening tag such as <slide source="a.jpg"> becomes <slide source="a.jpg"/>, so it
        // parses as a complete element on its own.
        if (!element.endsWith(QLatin1String("/>")))
            element.insert(element.size() - 1, QLatin1Char('/'));
        tinyxml2::XMLDocument doc;
        const QByteArray bytes = element.toUtf8();
        if (doc.Parse(bytes.constData(), static_cast<std::size_t>(bytes.size())) !=
            tinyxml2::XML_SUCCESS)
            continue;
        const tinyxml2::XMLElement* e = doc.RootElement();
        if (!e)
            continue;
        if (std::string_view(e->Name()) == "slide") {
            takeSlide(*e, list);
        } else if (!haveAudio) {
            haveAudio = true;
            if (const char* source = e->Attribute("source"))
                list.musicPath = decodePath(source);
        }
    }
}

} // namespace

QByteArray FormatSlideShow(const SlideShowList& list) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\""));
    tinyxml2::XMLElement* root = doc.NewElement("slideshow");
    doc.InsertEndChild(root);
    for (const CSlideInfo& slide : list.slides) {
        tinyxml2::XMLElement* e = doc.NewElement("slide");
        e->SetAttribute("source", encodePath(slide.picturePath).constData());
        char seconds[64];
        // Two decimals are kept, so 2.333 is stored as 2.33 and reads back as 2.33.
        std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(slide.duration));
        e->SetAttribute("duration", seconds);
        root->InsertEndChild(e);
    }
    tinyxml2::XMLElement* audio = doc.NewElement("audio");
    // The audio element is always written, with an empty source when there is no music.
    audio->SetAttribute("source", encodePath(list.musicPath).constData());
    root->InsertEndChild(audio);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which is left out of the bytes.
    return QByteArray(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

bool ParseSlideShow(const QByteArray& text, SlideShowList& list) {
    list = {};
    if (text.trimmed().isEmpty())
        return true;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.constData(), static_cast<std::size_t>(text.size())) !=
        tinyxml2::XML_SUCCESS) {
        salvage(text, list);
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    // Well-formed text with another root gives an empty list and false, so ReadSlideShowFile marks
    // it damaged.
    if (!root || std::string_view(root->Name()) != "slideshow")
        return false;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("slide"); e;
         e = e->NextSiblingElement("slide"))
        takeSlide(*e, list);
    if (const tinyxml2::XMLElement* audio = root->FirstChildElement("audio"))
        if (const char* source = audio->Attribute("source"))
            list.musicPath = decodePath(source);
    return true;
}

SlideShowList ReadSlideShowFile(const QString& path, bool* damaged) {
    SlideShowList list;
    if (damaged)
        *damaged = false;
    QFile file(path);
    // A file that can't be opened gives an empty list and is not marked damaged.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    // A slideshow of many thousand pictures stays far below this; a larger
    // file is not one of ours.
    constexpr qint64 kLargest = 64 * 1024 * 1024;
    if (file.size() > kLargest) {
        if (damaged)
            *damaged = true;
        return list;
    }
    const bool whole = ParseSlideShow(file.readAll(), list);
    if (damaged)
        *damaged = !whole;
    // Runs after parsing, so the damaged flag reflects only the text, not pictures that are
    // missing.
    std::erase_if(list.slides, [](const CSlideInfo& s) {
        return s.picturePath.isEmpty() || !QFileInfo(s.picturePath).isFile();
    });
    return list;
}

bool WriteSlideShowFile(const QString& path, const SlideShowList& list, QString& reason) {
    const QByteArray data = FormatSlideShow(list);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        reason = FormatStr(resources::IDS_SLIDESHOW_NO_FOLDER, QFileInfo(path).absolutePath());
        return false;
    }
    // Temporary files of writers that were killed before their rename
    // (an old one: a writer running now is seconds old at most).
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    for (const QFileInfo& stale : folder.entryInfoList(
             {info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
        if (stale.lastModified().secsTo(QDateTime::currentDateTime()) > 600)
            QFile::remove(stale.absoluteFilePath());
    // Qt's save file takes a short write for a good one (a full disk, a
    // file size limit): the bytes go out here, each call checked.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    // mkstemp fills in XXXXXX in temp and creates the file with owner-only permissions, which the
    // fchmod below widens.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    };
    // The file is readable like any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with umask
    // 022 the file gets 0644.
    if (::fchmod(fd, 0666 & ~mask) != 0)
        return fail(errno);
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it is treated as a full disk.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // Syncing before the rename means the file under the new name holds all its bytes after a
    // crash.
    if (::fsync(fd) != 0)
        return fail(errno);
    // close can report a delayed write error. The descriptor is already released at that point, so
    // fail is not used here and only the temporary file is removed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    // The new name itself reaches the disk.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is ignored, since the file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

QString DefaultSlideShowPath() {
    return SpecialFolderPath(SpecialFolder::AppData) + QStringLiteral("/zevlo/SlideShow.xml");
}

} // namespace zevlo
