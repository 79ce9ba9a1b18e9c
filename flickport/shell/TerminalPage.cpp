/*
 * Lists a folder's media files as titles for the terminal and keeps the command line's choice
 * among them. CFolderTitles turns the folder's file rows into SourceTitle pairs of path and text,
 * taking the richer text from the details cache when asked. CTerminalPage owns those titles. Check
 * turns title ranges into checked_, and GetSelectedTitles reads checked_, so Check must run first
 * or no ids come back.
 */
#include "TerminalPage.h"

#include "MediaDetails.h"
#include "MediaFileOps.h"
#include "flickport/devices/Device.h"

#include <QImage>

namespace zevlo {

// ---------------------------------------------------------------- folder titles

CFolderTitles::CFolderTitles(const QString& folder, int fileKinds, bool withDetails)
    : folder_(folder), fileKinds_(fileKinds), withDetails_(withDetails) {}

// Always answers true and never sets reason. Any row that is not a file is skipped.
bool CFolderTitles::ListTitles(std::vector<SourceTitle>& titles, QString& /*reason*/) {
    titles.clear();
    FolderFilter filter;
    filter.showFolders = false;
    filter.showVideo = (fileKinds_ & CSourceDevice::kMovieFiles) != 0;
    filter.showAudio = (fileKinds_ & CSourceDevice::kSoundFiles) != 0;
    filter.videoExtensions = VideoExtensions();
    filter.audioExtensions = AudioExtensions();
    for (const auto& row : CMediaFileOps::ListFolder(folder_, filter)) {
        if (!row->isFile())
            continue;
        QString text = row->text;
        // The cache is asked with an empty picture, and only the text of its answer replaces the
        // row's text.
        if (withDetails_)
            text = CMediaDetailsCache::Instance()
                       .Details({row->path, row->displayName, DateOf(row->fileTime), QImage()})
                       .text;
        titles.push_back({row->path, text});
    }
    return true;
}

// ---------------------------------------------------------------- page

CTerminalPage::CTerminalPage(std::vector<SourceTitle> titles) : titles_(std::move(titles)) {}

// Worked case with 5 titles: ranges {2-3} check titles 2 and 3; ranges {2-3},{4-9} answer
// max(4,6)=6, the first number past the end, and checked_ stays empty because it was cleared
// first. A range whose first exceeds its last checks nothing.
int CTerminalPage::Check(const std::vector<TitleRange>& ranges) {
    checked_.clear();
    const int count = static_cast<int>(titles_.size());
    // With no ranges every entry starts true, so every title is checked.
    std::vector<bool> on(titles_.size(), ranges.empty());
    for (const TitleRange& r : ranges) {
        if (r.first < 1)
            return r.first;
        if (r.last > count)
            return std::max(r.first, count + 1);
        for (int n = r.first; n <= r.last; ++n)
            on[static_cast<std::size_t>(n - 1)] = true;
    }
    for (int i = 0; i < count; ++i)
        if (on[static_cast<std::size_t>(i)])
            checked_.push_back(i);
    return 0;
}

// The number is index+1. Tabs inside a text line become spaces, so the only tabs in the result
// separate fields. at() throws for an index outside the titles.
QString CTerminalPage::Line(int index) const {
    QStringList fields{QString::number(index + 1)};
    // The row's lines; a label and its value are one field.
    for (QString line : titles_.at(static_cast<std::size_t>(index)).text.split(QLatin1Char('\n')))
        fields << line.replace(QLatin1Char('\t'), QLatin1Char(' ')).trimmed();
    return fields.join(QLatin1Char('\t'));
}

// checked_ was filled in ascending index order, so the ids come in page order.
void CTerminalPage::GetSelectedTitles(QStringList& ids) {
    ids.clear();
    for (int i : checked_)
        ids << titles_[static_cast<std::size_t>(i)].id;
}

} // namespace zevlo
