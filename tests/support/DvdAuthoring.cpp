/*
 * Authors a small PAL Video DVD folder for tests by driving external tools: ffmpeg makes one
 * MPEG-2 program stream per title and a subtitle picture, spumux multiplexes that picture into as
 * many subtitle streams as the title asks for, and dvdauthor builds VIDEO_TS from an XML
 * description. AuthorDvd walks title sets and titles in order, making each clip before writing its
 * program chain, so clip names and XML stay in step. Every tool runs through run(), and the first
 * failure stops authoring with the command and its standard error in error.
 */
#include "DvdAuthoring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace zevlo::test {

namespace {

// Runs one tool to completion with an optional file as standard input and another as standard
// output. It fails on a start failure, on more than 120 seconds, on a crash or on a nonzero exit
// code, and then error holds the command line, the tool's standard error and QProcess's error
// text.
bool run(const QString& program, const QStringList& args, QString& error,
         const QString& stdinFile = {}, const QString& stdoutFile = {}) {
    QProcess p;
    // Every child inherits the test's environment with VIDEO_FORMAT set to PAL added on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
    p.setProcessEnvironment(env);
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = program + QStringLiteral(" ") + args.join(u' ') + QStringLiteral(":\n") +
                QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}

// Seconds with two decimals, e.g. 1.5 gives "1.50"; used for ffmpeg durations and dvdauthor
// chapter and cell times.
QString seconds(double s) {
    return QString::number(s, 'f', 2);
}

// spumux's times: hh:mm:ss.cc.
QString spuTime(double s) {
    // Rounds to whole hundredths first, then splits them: 3725.5 s gives cs 372550, so hours 1,
    // minutes 62 % 60 = 2, seconds 3725 % 60 = 5, hundredths 50, printed "01:02:05.50".
    const int cs = static_cast<int>(s * 100 + 0.5);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(cs / 360000, 2, 10, QLatin1Char('0'))
        .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs % 100, 2, 10, QLatin1Char('0'));
}

// Input 0 is the test picture and inputs 1 to n are one sine tone per audio stream of the set, all
// of the title's length, so the -map lines below pick the video from 0 and audio stream i from
// input i + 1.
bool makeClip(const QString& path, const DvdTitleSet& set, const DvdTitle& title, QString& error) {
    const QString duration = seconds(title.seconds);
    QStringList args{"-y",        "-nostdin", "-hide_banner",
                     "-loglevel", "error",    "-f",
                     "lavfi",     "-i",       "testsrc=size=720x576:rate=25:duration=" + duration};
    for (const DvdAudio& a : set.audio)
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=48000")
                    .arg(a.toneHz)
                    .arg(duration);
    args << "-map"
         << "0:v";
    // Each white cell is drawn only while its bit of the frame number n is 1: cell bit gets
    // exponent 15 - bit, so frame 5 (binary 101) lights the cells at x 585 and 675. Sixteen cells
    // of 45 fill the 720-pixel width.
    if (title.frameCounter) {
        // 16 cells of 45 pixels, the most significant bit on the left.
        QString boxes = QStringLiteral("drawbox=x=0:y=0:w=iw:h=72:color=black:t=fill");
        for (int bit = 0; bit < 16; ++bit)
            boxes += QStringLiteral(",drawbox=x=%1:y=0:w=45:h=72:color=white:t=fill:"
                                    "enable='mod(floor(n/pow(2,%2)),2)'")
                         .arg(bit * 45)
                         .arg(15 - bit);
        // B-frames are asked for only with the counter, so only those titles carry B-pictures.
        args << "-vf" << boxes << "-bf"
             << "2";
    }
    for (int i = 0; i < set.audio.size(); ++i)
        args << "-map" << QStringLiteral("%1:a").arg(i + 1);
    args << "-c:v"
         << "mpeg2video"
         << "-aspect"
         << "4:3"
         << "-b:v"
         << "400k"
         << "-maxrate"
         << "9000k"
         << "-bufsize"
         << "1835k"
         << "-g"
         << "12";
    // Codec, channel count and bit rate are set per output audio stream; ac3 streams get 192k and
    // every other codec 64k.
    for (int i = 0; i < set.audio.size(); ++i) {
        const DvdAudio& a = set.audio[i];
        args << QStringLiteral("-c:a:%1").arg(i) << a.codec << QStringLiteral("-ac:a:%1").arg(i)
             << QString::number(a.channels) << QStringLiteral("-b:a:%1").arg(i)
             << (a.codec == u"ac3" ? "192k" : "64k");
    }
    args << "-f"
         << "dvd"
         << "-muxrate"
         << "10080000"
         << "-packetsize"
         << "2048" << path;
    return run(QStringLiteral("ffmpeg"), args, error);
}

// A white bar near the bottom on black, which spumux is told is
// transparent: few colours, as subpictures need. (spumux reads no alpha
// channel: a picture that is transparent by its alpha comes out blank.)
bool makeSubtitlePicture(const QString& path, QString& error) {
    return run(QStringLiteral("ffmpeg"),
               {"-y", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "color=c=black:size=720x576,format=rgb24", "-vf",
                "drawbox=x=100:y=480:w=520:h=50:color=white@1:t=fill", "-frames:v", "1", path},
               error);
}

// Passes the clip through spumux once per subtitle stream, each run reading the previous result on
// standard input, and replaces clip with the last output so the caller's XML names the clip that
// carries every stream. A title with no subtitle streams keeps its clip unchanged.
bool addSubtitles(const QString& dir, QString& clip, const DvdTitle& title, const QString& picture,
                  QString& error) {
    if (title.subtitleStreams <= 0)
        return true;
    const QString xmlPath = clip + QStringLiteral(".spu.xml");
    QFile xml(xmlPath);
    if (!xml.open(QIODevice::WriteOnly)) {
        error = xmlPath + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    // With no end given the bar stays until 0.2 s before the end but never ends before 0.4 s: a 2
    // s title gives 1.8, a 0.5 s title gives 0.4.
    const double to = title.subtitleTo >= 0 ? title.subtitleTo : std::max(0.4, title.seconds - 0.2);
    xml.write(QStringLiteral("<subpictures><stream><spu start=\"%1\" end=\"%2\" "
                             "image=\"%3\" transparent=\"000000\"/></stream></subpictures>\n")
                  .arg(spuTime(title.subtitleFrom), spuTime(to), picture)
                  .toUtf8());
    xml.close();
    for (int s = 0; s < title.subtitleStreams; ++s) {
        // baseName stops at the first dot, so vts1_t1.mpg gives vts1_t1.s0.mpg and that in turn
        // gives vts1_t1.s1.mpg, never stacking suffixes.
        const QString out =
            dir + QStringLiteral("/%1.s%2.mpg").arg(QFileInfo(clip).baseName()).arg(s);
        if (!run(QStringLiteral("spumux"), {"-m", "dvd", "-s", QString::number(s), xmlPath}, error,
                 clip, out))
            return false;
        clip = out;
    }
    return true;
}

// Without cell splits, chapters become a plain chapters list. With splits, chapters, splits and 0
// are merged, sorted and de-duplicated into cell bounds; a cell starts a chapter when it starts at
// 0 or at a chapter time. Chapters {1.0} and splits {0.5} give cells 0–0.5 (chapter), 0.5–1.0 and
// 1.0 to the end (chapter). The last cell has no end, so it runs to the clip's end.
QString vobElement(const QString& clip, const DvdTitle& title) {
    if (title.cellSplits.isEmpty()) {
        if (title.chapters.isEmpty())
            return QStringLiteral("<vob file=\"%1\"/>").arg(clip);
        QStringList marks;
        for (double c : title.chapters)
            marks << seconds(c);
        return QStringLiteral("<vob file=\"%1\" chapters=\"%2\"/>").arg(clip, marks.join(u','));
    }
    QList<double> bounds = title.chapters + title.cellSplits;
    bounds << 0.0;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    QString cells;
    for (int i = 0; i < bounds.size(); ++i) {
        const bool chapter = bounds[i] == 0.0 || title.chapters.contains(bounds[i]);
        cells += QStringLiteral("<cell start=\"%1\"").arg(seconds(bounds[i]));
        if (i + 1 < bounds.size())
            cells += QStringLiteral(" end=\"%1\"").arg(seconds(bounds[i + 1]));
        cells += chapter ? QStringLiteral(" chapter=\"1\"/>") : QStringLiteral("/>");
    }
    return QStringLiteral("<vob file=\"%1\">%2</vob>").arg(clip, cells);
}

} // namespace

// Clips are named vts{set}_t{title}.mpg, counted from 1, so set 2's first title is vts2_t1.mpg;
// the one subtitle picture is shared by every title.
bool AuthorDvd(const QString& dir, const QList<DvdTitleSet>& sets, QString& error) {
    const QString work = dir + QStringLiteral("/clips");
    if (!QDir().mkpath(work)) {
        error = QStringLiteral("cannot make ") + work;
        return false;
    }
    const QString picture = work + QStringLiteral("/subtitle.png");
    if (!makeSubtitlePicture(picture, error))
        return false;

    QString xml = QStringLiteral("<dvdauthor dest=\"%1\">\n<vmgm/>\n").arg(dir);
    for (int s = 0; s < sets.size(); ++s) {
        const DvdTitleSet& set = sets[s];
        xml += QStringLiteral("<titleset><titles>\n<video format=\"pal\" aspect=\"4:3\"/>\n");
        for (const DvdAudio& a : set.audio)
            xml += QStringLiteral("<audio lang=\"%1\"/>\n").arg(a.language);
        for (const QString& lang : set.subtitleLanguages)
            xml += QStringLiteral("<subpicture lang=\"%1\"/>\n").arg(lang);
        for (int t = 0; t < set.titles.size(); ++t) {
            QString clip = work + QStringLiteral("/vts%1_t%2.mpg").arg(s + 1).arg(t + 1);
            if (!makeClip(clip, set, set.titles[t], error) ||
                !addSubtitles(work, clip, set.titles[t], picture, error))
                return false;
            xml += QStringLiteral("<pgc>") + vobElement(clip, set.titles[t]) +
                   QStringLiteral("</pgc>\n");
        }
        xml += QStringLiteral("</titles></titleset>\n");
    }
    xml += QStringLiteral("</dvdauthor>\n");

    const QString xmlPath = work + QStringLiteral("/dvd.xml");
    QFile file(xmlPath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = xmlPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    file.write(xml.toUtf8());
    file.close();
    // dvdauthor reads the whole description only after every clip exists, and dest makes it write
    // into dir.
    return run(QStringLiteral("dvdauthor"), {"-x", xmlPath}, error);
}

} // namespace zevlo::test
