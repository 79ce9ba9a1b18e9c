#pragma once
// Real Video DVD folders for tests, authored at test time: PAL MPEG-2 clips
// made by ffmpeg (test pictures and a tone per audio stream), subtitles
// multiplexed in by spumux, the folder written by dvdauthor. Small and quick:
// low bit rates, a few seconds per title.

#include <QList>
#include <QString>
#include <QStringList>

namespace zevlo::test {

struct DvdAudio {
    QString language;      // two-letter code, e.g. "de"
    QString codec = "ac3"; // ffmpeg encoder: ac3, mp2
    int channels = 2;
    double toneHz = 440;
};

struct DvdTitle {
    double seconds = 2;
    // Chapter starts in seconds; empty for one chapter.
    QList<double> chapters;
    // Further cell boundaries that start no chapter (the chapter before them
    // then has several cells).
    QList<double> cellSplits;
    // How many of the set's subtitle streams carry a subtitle in this title.
    int subtitleStreams = 0;
    // When the subtitle (a white bar near the bottom: x 100 to 620, y 480
    // to 530) shows, in seconds; a negative end: 0.2 s before the title's end.
    double subtitleFrom = 0.2;
    double subtitleTo = -1;
    // The picture's number as the bar code of tools::ReadFrameCounter over
    // the top eighth of the picture (72 lines), counted from 0 at the
    // title's start; the pictures are then coded with B-pictures between
    // the reference pictures, as discs usually are.
    bool frameCounter = false;
};

struct DvdTitleSet {
    QList<DvdAudio> audio; // none: a title set without sound
    QStringList subtitleLanguages;
    QList<DvdTitle> titles;
};

// Authors dir/VIDEO_TS (dir is made); false with what went wrong in error.
bool AuthorDvd(const QString& dir, const QList<DvdTitleSet>& sets, QString& error);

} // namespace zevlo::test
