#pragma once
// The slideshow's list on disk: an XML file with one "slide" element per
// picture (its path and seconds) and one "audio" element with the music.
// The reader takes what it can from a damaged file and never fails on
// content; the writer replaces the file in one step, so that a crash or a
// full disk leaves either the old or the new list, never a part.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zevlo {

// One picture of a slideshow.
struct CSlideInfo {
    QString picturePath;
    float duration = 5.0f; // seconds
};

struct SlideShowList {
    std::vector<CSlideInfo> slides;
    QString musicPath;
};

// Seconds a picture is shown when its duration is missing or unusable.
inline constexpr float kDefaultSlideSeconds = 5.0f;
// The longest duration taken from a file; anything longer (or not a
// positive number) is not something the program wrote.
inline constexpr float kLongestSlideSeconds = 86400.0f;

// The file's text for a list.
QByteArray FormatSlideShow(const SlideShowList& list);

// Reads the text of a slideshow file into list (slides in document order,
// without checking that the pictures exist). A file that is not well
// formed is searched for its slide and audio elements one by one. Answers
// false when the text was damaged (what could be read is in list).
bool ParseSlideShow(const QByteArray& text, SlideShowList& list);

// Reads the file; pictures that no longer exist are dropped. A missing file
// gives an empty list. damaged (when given) tells whether the file was not
// well formed.
SlideShowList ReadSlideShowFile(const QString& path, bool* damaged = nullptr);

// Writes the list to a temporary file beside path and renames it over the
// old one; the folder is made when missing. False with a German reason when
// it could not be written: the old file is then unchanged.
bool WriteSlideShowFile(const QString& path, const SlideShowList& list, QString& reason);

// The slideshow file of the user: SlideShow.xml in the program's folder of
// the data home.
QString DefaultSlideShowPath();

} // namespace zevlo
