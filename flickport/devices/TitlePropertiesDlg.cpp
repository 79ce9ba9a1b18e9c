/*
 * Edits a DVD title's audio and subtitle streams and its start and end times, with a live preview.
 * The preview is a graph built by the device's BuildTitleGraph and rendered into a window placed
 * over a hidden area of the dialog; changing a stream rebuilds it at the same position. The
 * slider's 0 to 1000 steps stand for the title's duration: a 100 ms timer moves the slider during
 * playback with its signals blocked, and letting it go seeks the graph. The start and end buttons
 * store the current position in the title and show the marked range as a band under the slider. If
 * no preview can be built, the dialog closes itself as if OK were pressed.
 */
#include "TitlePropertiesDlg.h"

#include "flickport/devices/VideoDVDSrcDev.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>

namespace zevlo {

namespace {

// The preview's picture window: a child that clips its siblings and
// children.
constexpr long kPreviewWindowStyle = 0x46000000;
// How often the timer moves the slider and checks for the end of playback.
constexpr int kTimerMs = 100;

// Shows the wait cursor for its scope and restores it on every return path.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A slider that shows a selected range as a band under its groove.
class SelectionSlider final : public QSlider {
public:
    explicit SelectionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
        // Reserves room below the groove for the band.
        setMinimumHeight(sizeHint().height() + 2 * kBand);
    }
    void setSelection(int from, int to) {
        from_ = from;
        to_ = to;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QSlider::paintEvent(e);
        // An empty or reversed range draws nothing.
        if (to_ <= from_)
            return;
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // Positions as the handle's centre stands at them.
        const int span = groove.width() - handle.width();
        auto x = [&](int value) {
            return groove.left() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
        };
        QPainter p(this);
        // The band lies along the widget's bottom, kBand pixels tall, in the room reserved by the
        // constructor.
        p.fillRect(QRect(QPoint(x(from_), height() - kBand - 1), QPoint(x(to_), height() - 2)),
                   palette().color(QPalette::Highlight));
    }

private:
    static constexpr int kBand = 4;
    int from_ = 0;
    int to_ = 0;
};

} // namespace

CTitlePropertiesDlg::CTitlePropertiesDlg(CTitleInfo& title, CVideoDVDSrcDev& device,
                                         QWidget* parent)
    : CBaseDialog(parent), title_(&title), device_(&device) {
    const WaitCursor wait;
    setObjectName(QStringLiteral("355"));
    setWindowTitle(LoadStr(resources::IDS_DVD_PROPS_TITLE));
    auto* grid = new QGridLayout(this);

    // Left: the preview with its slider and buttons.
    grid->addWidget(new QLabel(LoadStr(resources::IDS_DVD_PROPS_PREVIEW), this), 0, 0, 1, 3);
    previewArea_ = new QWidget(this);
    previewArea_->setObjectName(QStringLiteral("1046"));
    previewArea_->setFixedSize(320, 240);
    // Hidden, it still holds its place: the pictures' window covers it.
    QSizePolicy keep = previewArea_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    previewArea_->setSizePolicy(keep);
    grid->addWidget(previewArea_, 1, 0, 4, 3);
    slider_ = new SelectionSlider(this);
    slider_->setObjectName(QStringLiteral("1043"));
    // One step is a thousandth of the title's duration; onSlider and setSliderQuietly convert
    // between the two.
    slider_->setRange(0, 1000);
    slider_->setPageStep(50);
    // The preview goes to where the slider is let go, not to every step of
    // a drag.
    slider_->setTracking(false);
    grid->addWidget(slider_, 5, 0, 1, 3);
    play_ = new QPushButton(LoadStr(241), this);
    play_->setObjectName(QStringLiteral("1047"));
    auto* start = new QPushButton(LoadStr(resources::IDS_DVD_PROPS_SET_START), this);
    start->setObjectName(QStringLiteral("1044"));
    auto* end = new QPushButton(LoadStr(resources::IDS_DVD_PROPS_SET_END), this);
    end->setObjectName(QStringLiteral("1045"));
    grid->addWidget(play_, 6, 0);
    grid->addWidget(start, 6, 1);
    grid->addWidget(end, 6, 2);

    // Right: the streams.
    grid->addWidget(new QLabel(LoadStr(resources::IDS_DVD_PROPS_AUDIO), this), 0, 3);
    audio_ = new QComboBox(this);
    audio_->setObjectName(QStringLiteral("1041"));
    grid->addWidget(audio_, 1, 3);
    grid->addWidget(new QLabel(LoadStr(resources::IDS_DVD_PROPS_SUBTITLES), this), 2, 3);
    subtitles_ = new QComboBox(this);
    subtitles_->setObjectName(QStringLiteral("1042"));
    grid->addWidget(subtitles_, 3, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LoadStr(resources::IDS_DVD_PROPS_OK));
    grid->addWidget(buttons, 7, 0, 1, 4);

    if (const CTitleSetInfo* set = title.titleSet) {
        for (int i = 0; i < set->audioStreams.size(); ++i)
            audio_->addItem(set->GetAudioName(i));
        for (int i = 0; i < set->subtitleStreams.size(); ++i)
            subtitles_->addItem(set->GetSubtitleName(i));
    }
    // These are set before the handlers are connected, so setting the stored streams does not
    // rebuild the preview. An index the boxes lack selects nothing.
    audio_->setCurrentIndex(title.audioStream);
    subtitles_->setCurrentIndex(title.subtitleStream);

    timer_ = new QTimer(this);
    timer_->setInterval(kTimerMs);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(play_, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(start, &QPushButton::clicked, this, [this] { OnSetStart(); });
    connect(end, &QPushButton::clicked, this, [this] { OnSetEnd(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { OnSliderMoved(value); });
    connect(audio_, &QComboBox::currentIndexChanged, this, [this](int row) {
        // Choosing the stream already in use does nothing; a new one is stored in the title and
        // the preview is rebuilt with it.
        if (row >= 0 && row != title_->audioStream) {
            title_->audioStream = row;
            BuildPreview();
        }
    });
    connect(subtitles_, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0 && row != title_->subtitleStream) {
            title_->subtitleStream = row;
            BuildPreview();
        }
    });

    previewArea_->hide();
    // The stored range is shown only when both ends are set (-1 meaning unset) and a preview
    // exists, since onSlider needs the graph's duration.
    if (BuildPreview() && title.startTime != -1 && title.stopTime != -1) {
        selStart_ = onSlider(title.startTime);
        selEnd_ = onSlider(title.stopTime);
    }
    showSelection();
}

CTitlePropertiesDlg::~CTitlePropertiesDlg() {
    releasePreview();
}

void CTitlePropertiesDlg::releasePreview() {
    // The timer stops first, so OnTimer cannot run against a graph that is being released.
    timer_->stop();
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    graph_.reset();
}

bool CTitlePropertiesDlg::BuildPreview() {
    const WaitCursor wait;
    // A playing preview's position is kept before the release, so the new preview starts there.
    if (isPlaying())
        position_ = CurrentPosition();
    releasePreview();
    std::shared_ptr<IGraphBuilder> graph;
    PinPtr videoOut, audioOut;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, graph);
    // A success without a graph counts as a failure.
    if (SUCCEEDED(hr) && !graph)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr))
        hr = device_->BuildTitleGraph(*graph, *title_, nullptr, videoOut, audioOut);
    if (FAILED(hr)) {
        // Nothing to preview: the dialog ends as if OK had been pressed
        // (at once when it shows, if it does not yet).
        failed_ = true;
        // When this runs from the constructor the dialog is not visible yet, so showEvent queues
        // the accept instead.
        if (isVisible())
            QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
        return false;
    }
    graph_ = graph;
    // The video pin is always rendered, the audio pin only when the title graph gave one.
    graph_->Render(videoOut);
    if (audioOut)
        graph_->Render(audioOut);
    if (auto window = query<IVideoWindow>(graph_)) {
        window->put_Owner(static_cast<QWidget*>(this));
        window->put_WindowStyle(kPreviewWindowStyle);
        placePreview();
        window->put_Visible(true);
        window->SetWindowForeground(false);
    }
    timer_->start();
    // A preview built again (another stream) stays where the last one stood.
    if (position_ > 0)
        if (auto seeking = query<IMediaSeeking>(graph_)) {
            // The stop position is the end of the title, so playback runs to its end.
            REFERENCE_TIME at = position_, stop = Duration();
            seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning);
        }
    // The cue: paused until the first picture shows, then stopped.
    if (auto control = query<IMediaControl>(graph_))
        control->StopWhenReady();
    // The rebuilt preview is stopped, so the button shows its stopped label.
    play_->setText(LoadStr(241));
    return true;
}

void CTitlePropertiesDlg::placePreview() {
    auto window = query<IVideoWindow>(graph_);
    if (!window)
        return;
    const QRect r = previewArea_->geometry(); // in the dialog's coordinates
    window->SetWindowPosition(r.x(), r.y(), r.width(), r.height());
}

void CTitlePropertiesDlg::showEvent(QShowEvent* e) {
    CBaseDialog::showEvent(e);
    // The window is placed again whenever the dialog shows or resizes, since the layout may move
    // the area.
    placePreview();
    if (failed_)
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void CTitlePropertiesDlg::resizeEvent(QResizeEvent* e) {
    CBaseDialog::resizeEvent(e);
    placePreview();
}

std::int64_t CTitlePropertiesDlg::Duration() const {
    REFERENCE_TIME d = 0;
    if (auto seeking = query<IMediaSeeking>(graph_))
        if (FAILED(seeking->GetDuration(d)))
            d = 0;
    // The result is at least 1, so the divisions in onSlider, setSliderQuietly and OnSliderMoved
    // never divide by zero, even without a graph.
    return std::max<std::int64_t>(1, d);
}

bool CTitlePropertiesDlg::isPlaying() const {
    auto control = query<IMediaControl>(graph_);
    FilterState state = FilterState::Stopped;
    // A zero timeout asks for the state at once; a failing call counts as not playing.
    return control && SUCCEEDED(control->GetState(0, state)) && state == FilterState::Running;
}

std::int64_t CTitlePropertiesDlg::CurrentPosition() const {
    REFERENCE_TIME at = 0;
    if (isPlaying())
        if (auto seeking = query<IMediaSeeking>(graph_))
            if (SUCCEEDED(seeking->GetCurrentPosition(at)))
                return at;
    // While the preview is not playing, the last position seen, sought or stopped at stands for
    // the current one.
    return position_;
}

int CTitlePropertiesDlg::onSlider(std::int64_t position) const {
    // Rounded: a point set where the slider stands marks that very step.
    const std::int64_t d = Duration();
    // Example: with a duration of 10,000,000, position 5,004,999 gives 500 and 5,005,000 gives
    // 501; setSliderQuietly truncates instead, giving 500 for both.
    return static_cast<int>((position * 1000 + d / 2) / d);
}

void CTitlePropertiesDlg::setSliderQuietly(std::int64_t position) {
    // Blocking signals keeps the timer's slider updates from coming back as seeks through
    // OnSliderMoved.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(
        static_cast<int>(std::clamp<std::int64_t>(position * 1000 / Duration(), 0, 1000)));
}

void CTitlePropertiesDlg::OnPlay() {
    auto control = query<IMediaControl>(graph_);
    if (!control)
        return;
    // The button's text names the other action: the stopped label while stopped, the running label
    // while playing.
    if (isPlaying()) {
        play_->setText(LoadStr(241));
        // The preview stays where it was stopped, and plays on from there.
        position_ = CurrentPosition();
        control->Stop();
        if (auto seeking = query<IMediaSeeking>(graph_)) {
            REFERENCE_TIME at = position_, stop = Duration();
            seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning);
        }
        setSliderQuietly(position_);
    } else {
        play_->setText(LoadStr(238));
        control->Run();
    }
}

void CTitlePropertiesDlg::OnTimer() {
    // Events are read only while playing; a stopped preview's queue is left as it is.
    if (!isPlaying())
        return;
    position_ = CurrentPosition();
    setSliderQuietly(position_);
    // Played to its end: ready to play again.
    if (auto events = query<IMediaEvent>(graph_)) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        // Every waiting event is taken and freed; the zero timeout keeps the timer from blocking.
        while (events->GetEvent(code, p1, p2, 0) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE) {
                // The graph still reports running, so OnPlay takes its stopping branch, keeping
                // the position and showing the stopped label.
                OnPlay();
                return;
            }
        }
    }
}

// With tracking off, this runs when the handle is let go or moved by keys or clicks, and never
// from setSliderQuietly. Example: step 250 of a duration of 40,000,000 seeks to 10,000,000.
void CTitlePropertiesDlg::OnSliderMoved(int value) {
    const std::int64_t duration = Duration();
    // position_ changes even when there is no seeking, so CurrentPosition reports the slider's
    // place while stopped.
    position_ = std::int64_t(value) * duration / 1000;
    auto seeking = query<IMediaSeeking>(graph_);
    if (!seeking)
        return;
    REFERENCE_TIME at = position_, stop = duration;
    seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop,
                          AM_SEEKING_AbsolutePositioning);
    // A stopped preview is cued again, so that the picture there shows.
    if (!isPlaying())
        if (auto control = query<IMediaControl>(graph_))
            control->StopWhenReady();
}

void CTitlePropertiesDlg::OnSetStart() {
    const std::int64_t position = CurrentPosition();
    title_->startTime = position;
    const int s = onSlider(position);
    selStart_ = s;
    // The band's end moves up with the start, but only on the slider; the title's stopTime stays
    // as set.
    selEnd_ = std::max(s, selEnd_);
    showSelection();
}

void CTitlePropertiesDlg::OnSetEnd() {
    const std::int64_t position = CurrentPosition();
    title_->stopTime = position;
    const int e = onSlider(position);
    // Likewise, the band's start moves down to a new end that lies before it, while startTime
    // stays as set.
    selStart_ = std::min(selStart_, e);
    selEnd_ = e;
    showSelection();
}

void CTitlePropertiesDlg::showSelection() {
    static_cast<SelectionSlider*>(slider_)->setSelection(selStart_, selEnd_);
    // The tooltip gives the range in slider steps, not in time.
    slider_->setToolTip(FormatStr(resources::IDS_DVD_PROPS_SELECTION, selStart_, selEnd_));
}

} // namespace zevlo
