/*
 * Shows and edits the slideshow device's list on a page. Each user action (adding a picture,
 * choosing music, changing a duration, deleting rows) calls one changing method of the device,
 * which saves the list, and FillSlideList then rebuilds every row from the device's slides. Each
 * row carries a 64 x 48 picture decoded straight from its file, and QtFileFilter turns the string
 * tables' file filters into the form Qt's dialog takes. The preview asks the device for a fresh
 * timeline and render engine, connects the output pins of both groups to renderers, and hands the
 * graph to CSlideShowDlg, which runs it while shown and stops it when it closes. File choosing and
 * modal dialogs go through two replaceable static functions.
 */
#include "SlideShowSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/devices/SlideShowSrcDev.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace zevlo {

namespace {

// Thumbnail size in pixels; it is also the base of the four-times limit for decoding large
// pictures small.
constexpr int kThumbWidth = 64;
constexpr int kThumbHeight = 48;

// The picture of a row: the file stretched into 64 x 48 (white when it
// cannot be read).
CPicture Thumbnail(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so rotated photos show upright in the row.
    reader.setAutoTransform(true);
    // Large photos are decoded small where the format allows it.
    const QSize full = reader.size();
    // The decode is shrunk only when both sides exceed four times the thumbnail (256 x 192), and
    // then to exactly 256 x 192 whatever the aspect; the final stretch ignores aspect anyway.
    if (full.width() > 4 * kThumbWidth && full.height() > 4 * kThumbHeight)
        reader.setScaledSize(QSize(4 * kThumbWidth, 4 * kThumbHeight));
    QImage image = reader.read();
    CPicture picture;
    // A missing or unreadable file still gets a row picture, so the list keeps one row per slide.
    if (image.isNull()) {
        picture.image = QImage(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
        picture.image.fill(Qt::white);
        return picture;
    }
    // Transparent parts show white, as on the page.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter is scoped so it ends before flat is scaled; drawing over white flattens any
        // alpha.
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    picture.image =
        flat.scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888)
            .convertToFormat(QImage::Format_RGB32);
    return picture;
}

} // namespace

// Pairs of parts make one entry: the even index is the text, the odd index the patterns. Example:
// "Bilder (*.jpg)|*.jpg;*.png||" splits into "Bilder (*.jpg)", "*.jpg;*.png", "", ""; the first
// pair gives "Bilder (*.jpg *.png)", then the empty text ends the loop, so the result is that
// single entry.
QString QtFileFilter(const QString& tableFilter) {
    const QStringList parts = tableFilter.split(QLatin1Char('|'));
    QStringList entries;
    // Strips a trailing "(...)" from the text so the patterns do not appear twice once they are
    // appended in Qt's own parentheses.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // A last part without a partner is ignored, because i + 1 must stay below the size.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // An empty text marks the "||" end of a table filter.
        if (parts[i].isEmpty())
            break;
        QString text = parts[i];
        text.remove(trailingPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(text, patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

// ---- CSlidePropertiesDlg

CSlidePropertiesDlg::CSlidePropertiesDlg(CSlideInfo& slide, QWidget* parent)
    : CBaseDialog(parent), slide_(&slide) {
    setObjectName(QStringLiteral("392"));
    setWindowTitle(QStringLiteral("Dia-Eigenschaften"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Anzeigedauer in Sekunden:"), this), 0, 0);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("1112"));
    grid->addWidget(box_, 0, 1);
    spin_ = new QSpinBox(this);
    spin_->setObjectName(QStringLiteral("1113"));
    spin_->setRange(1, 100);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    grid->addWidget(spin_, 0, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    grid->addWidget(buttons, 1, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // NaN or infinite durations show as 1, and the clamp keeps the cast to int defined for huge
    // values. Example: 250.7 gives whole 250, so the spin shows its top of 100 while the box shows
    // "250".
    const double seconds = std::isfinite(slide.duration) ? slide.duration : 1.0;
    const int whole = static_cast<int>(std::clamp(seconds, -1e9, 1e9));
    spin_->setValue(std::clamp(whole, 1, 100));
    box_->setText(QString::number(whole));
    // The arrows write their value into the box, as a buddy spin control does.
    connect(spin_, &QSpinBox::valueChanged, this,
            [this](int value) { box_->setText(QString::number(value)); });
}

// Only the box is read, never the spin; the arrows reach the box through the valueChanged
// connection.
void CSlidePropertiesDlg::accept() {
    // A decimal integer; what is not one counts as 0, and below 1 is 1.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    // Leading digits count and the rest is ignored: "12abc" gives 12, " -5" gives -5 and then 1,
    // and "abc" gives 0 and then 1.
    const auto m = leading.match(box_->text());
    bool ok = false;
    long long value = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
    // Since the capture is only digits, toLongLong fails here only on overflow. A too-large
    // positive number becomes 100000 and a too-large negative one becomes 0; both are then
    // clamped, so the top becomes kLongestSlideSeconds.
    if (!ok)
        value = m.hasMatch() && !m.captured(1).startsWith(QLatin1Char('-')) ? 100000 : 0;
    value = std::clamp<long long>(value, 1, static_cast<long long>(kLongestSlideSeconds));
    // The dialog writes into the slide it was given; the page passes a copy and applies it itself.
    slide_->duration = static_cast<float>(value);
    CBaseDialog::accept();
}

// ---- CSlideShowDlg

CSlideShowDlg::CSlideShowDlg(std::shared_ptr<IGraphBuilder> graph, QWidget* parent)
    : CBaseDialog(parent), graph_(std::move(graph)) {
    setObjectName(QStringLiteral("391"));
    setWindowTitle(QStringLiteral("Diashow ansehen"));
    resize(400, 372);
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("1082"));
    area_->setGeometry(8, 8, 384, 307);
    QPalette black = area_->palette();
    black.setColor(QPalette::Window, Qt::black);
    area_->setPalette(black);
    area_->setAutoFillBackground(true);
    stop_ = new QPushButton(QStringLiteral("Stopp"), this);
    stop_->setObjectName(QStringLiteral("1110"));
    stop_->setGeometry(296, 328, 96, 32);
    stop_->setIcon(QIcon(QPixmap::fromImage(LoadPicture(390).image)));
    // Stopp closes the dialog through accept, which reaches done and so stops the graph.
    connect(stop_, &QPushButton::clicked, this, &QDialog::accept);
}

// Stops the graph also when the dialog is destroyed without closing through done; a second
// stopGraph does nothing.
CSlideShowDlg::~CSlideShowDlg() {
    stopGraph();
}

void CSlideShowDlg::showEvent(QShowEvent* e) {
    CBaseDialog::showEvent(e);
    // The graph starts on the first show only; later shows leave it as it is.
    if (started_ || !graph_)
        return;
    started_ = true;
    // The pictures appear in the video area, a child of the dialog.
    if (auto window = query<IVideoWindow>(graph_)) {
        window->put_Owner(this);
        window->put_WindowStyle(0x40000000);
        // The area's geometry is in the dialog's coordinates, which is what the owned window is
        // placed by.
        const QRect r = area_->geometry();
        window->SetWindowPosition(r.x(), r.y(), r.width(), r.height());
        window->put_Visible(true);
    }
    if (auto control = query<IMediaControl>(graph_))
        control->Run();
}

// Every way of closing passes here, so the graph stops before the dialog's base class finishes
// closing it.
void CSlideShowDlg::done(int result) {
    stopGraph();
    CBaseDialog::done(result);
}

void CSlideShowDlg::stopGraph() {
    // started_ limits Stop and the window release to once per start.
    if (!started_)
        return;
    started_ = false;
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    // The picture window belongs to the renderer, which outlives us.
    if (auto window = query<IVideoWindow>(graph_)) {
        window->put_Visible(false);
        window->put_Owner(nullptr);
    }
}

// ---- CSlideShowSrcPage

std::function<QString(QWidget*, const QString&, const QString&)>& CSlideShowSrcPage::FileChooser() {
    // A static holder: assigning another function to it changes how every page asks for files.
    static std::function<QString(QWidget*, const QString&, const QString&)> chooser =
        [](QWidget* parent, const QString& caption, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
        };
    return chooser;
}

std::function<int(QDialog&)>& CSlideShowSrcPage::DialogRunner() {
    // By default the dialog runs modally and its result code is returned, which OnProperties
    // compares with Accepted.
    static std::function<int(QDialog&)> runner = [](QDialog& d) { return d.exec(); };
    return runner;
}

CSlideShowSrcPage::CSlideShowSrcPage(CSlideShowSrcDev& device, QWidget* parent)
    : CDevicePage(parent), device_(&device) {
    setObjectName(QStringLiteral("386"));
    resize(340, 400);
    preview_ = new CFlatButton(this);
    preview_->setObjectName(QStringLiteral("1047"));
    preview_->setGeometry(240, 0, 100, 28);
    preview_->SetPicture(389);
    preview_->setText(LoadStr(241));
    preview_->setToolTip(QStringLiteral("Diashow ansehen"));
    listLabel_ = new CExStatic(QStringLiteral("Liste der Bilder in der Diashow"), this);
    listLabel_->setObjectName(QStringLiteral("1111"));
    listLabel_->setGeometry(0, 34, 340, 22);
    list_ = new CMediaListCtrl(this, false);
    list_->setObjectName(QStringLiteral("1107"));
    list_->setGeometry(0, 60, 340, 240);
    addPicture_ = new QPushButton(QStringLiteral("Bild hinzufügen..."), this);
    addPicture_->setObjectName(QStringLiteral("1108"));
    addPicture_->setGeometry(200, 306, 140, 28);
    addPicture_->setIcon(QIcon(QPixmap::fromImage(LoadPicture(388).image)));
    musicLabel_ = new CExStatic(QStringLiteral("Audio-Datei:"), this);
    musicLabel_->setObjectName(QStringLiteral("1109"));
    musicLabel_->setGeometry(0, 342, 340, 22);
    music_ = new QLineEdit(this);
    music_->setObjectName(QStringLiteral("1103"));
    music_->setGeometry(0, 368, 296, 28);
    browse_ = new CFlatButton(this);
    browse_->setObjectName(QStringLiteral("1104"));
    browse_->setGeometry(302, 368, 38, 28);
    browse_->SetPicture(388);
    browse_->setToolTip(LoadStr(resources::IDS_SLIDESHOW_MUSIC_TITLE));
    // Both flat buttons take their colours from their own palette.
    for (CFlatButton* b : {preview_, browse_}) {
        const QPalette pal = b->palette();
        b->SetColours(pal.color(QPalette::Base), pal.color(QPalette::Highlight),
                      pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText));
    }

    AddAnchor(preview_, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(listLabel_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(addPicture_, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(browse_, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(musicLabel_, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(music_, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    connect(preview_, &QAbstractButton::clicked, this, [this] { OnPreview(); });
    connect(addPicture_, &QPushButton::clicked, this, [this] { OnAddPicture(); });
    connect(browse_, &QAbstractButton::clicked, this, [this] { OnMusic(); });
    // A path typed or emptied in the box is the music from now on.
    connect(music_, &QLineEdit::editingFinished, this, [this] {
        // The untrimmed text is compared, so a change only in surrounding spaces still calls
        // SetMusic, with the trimmed path; an emptied box clears the music.
        if (music_->text() != device_->musicPath)
            device_->SetMusic(music_->text().trimmed());
    });
    // The list reports double clicks and delete requests by code; other codes are ignored.
    list_->onNotify = [this](int code) {
        if (code == CMediaListCtrl::NM_ITEM_DBLCLICK)
            OnProperties();
        else if (code == CMediaListCtrl::NM_ITEM_DELETE)
            OnDeleteSlides();
    };
}

// The labels and flat buttons get the same erase handler as the page, so their background is drawn
// the same way.
void CSlideShowSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    musicLabel_->SetEraseHandler(handler);
    listLabel_->SetEraseHandler(handler);
    preview_->SetEraseHandler(handler);
    browse_->SetEraseHandler(handler);
}

void CSlideShowSrcPage::showEvent(QShowEvent* e) {
    CDevicePage::showEvent(e);
    // Only shows caused by the program rebuild the rows, not spontaneous ones from the window
    // system.
    if (!e->spontaneous())
        FillSlideList();
}

void CSlideShowSrcPage::FillSlideList() {
    music_->setText(device_->musicPath);
    // The rows are rebuilt from scratch after each change, decoding every thumbnail again; a row's
    // index is its slide's index.
    list_->DeleteAllRows();
    for (int i = 0; i < static_cast<int>(device_->slides.size()); ++i)
        list_->AddItem(i, device_->SlideText(i),
                       Thumbnail(device_->slides[static_cast<std::size_t>(i)].picturePath));
}

void CSlideShowSrcPage::OnAddPicture() {
    QString filter = LoadStr(254);
    // Qt reads more kinds of pictures: offered before "All files".
    const int all = filter.indexOf(QStringLiteral("All files"));
    if (all >= 0)
        filter.insert(all, LoadStr(resources::IDS_SLIDESHOW_MORE_PICTURES));
    const QString path =
        FileChooser()(this, LoadStr(resources::IDS_SLIDESHOW_PICTURE_TITLE), QtFileFilter(filter));
    // An empty path means the dialog was cancelled; nothing changes.
    if (path.isEmpty())
        return;
    const std::vector<int> selected = list_->SelectedRows();
    // The new slide goes after the first selected row, or to the front when nothing is selected.
    device_->InsertSlide(selected.empty() ? -1 : selected.front(), path);
    FillSlideList();
}

void CSlideShowSrcPage::OnMusic() {
    const QString path = FileChooser()(this, LoadStr(resources::IDS_SLIDESHOW_MUSIC_TITLE),
                                       QtFileFilter(LoadStr(291)));
    if (path.isEmpty())
        return;
    // SetMusic saves; the refill then shows the new path in the box.
    device_->SetMusic(path);
    FillSlideList();
}

void CSlideShowSrcPage::OnProperties() {
    const std::vector<int> selected = list_->SelectedRows();
    // Also returns when the first selected row lies past the end of the device's list.
    if (selected.empty() || selected.front() >= static_cast<int>(device_->slides.size()))
        return;
    const int index = selected.front();
    // The dialog edits a copy, so Cancel leaves the slide untouched; only OK passes the new
    // duration to SetDuration, which saves.
    CSlideInfo edited = device_->slides[static_cast<std::size_t>(index)];
    CSlidePropertiesDlg dlg(edited, this);
    if (DialogRunner()(dlg) == QDialog::Accepted)
        device_->SetDuration(index, edited.duration);
    FillSlideList();
}

void CSlideShowSrcPage::OnDeleteSlides() {
    const std::vector<int> selected = list_->SelectedRows();
    if (selected.empty())
        return;
    // All selected rows go to the device in one call.
    device_->RemoveSlides(selected);
    FillSlideList();
}

std::unique_ptr<CSlideShowDlg> CSlideShowSrcPage::MakePreview() {
    // BuildTimeline makes the engine afresh, so the preview shows the list as it is now; an empty
    // list gives no total time and so no preview.
    if (FAILED(device_->BuildTimeline()) || device_->totalTime <= 0 || !device_->renderEngine)
        return nullptr;
    std::shared_ptr<IGraphBuilder> graph;
    if (FAILED(device_->renderEngine->GetFilterGraph(graph)) || !graph)
        return nullptr;
    // Pictures to the picture renderer, sound to the sound renderer (which
    // plays silence in real time when there is no sound device).
    for (int group = 0; group < 2; ++group) {
        PinPtr pin;
        if (FAILED(device_->renderEngine->GetGroupOutputPin(group, pin)) ||
            FAILED(graph->Render(pin)))
            return nullptr;
    }
    // The dialog keeps the graph alive through its shared pointer.
    return std::make_unique<CSlideShowDlg>(graph, this);
}

void CSlideShowSrcPage::OnPreview() {
    // A null preview shows nothing and tells the user nothing.
    if (auto dlg = MakePreview())
        DialogRunner()(*dlg);
}

} // namespace zevlo
