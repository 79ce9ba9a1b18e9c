/*
 * Draws the main window's two device tab strips, sources on the left and targets on the right,
 * with the Transfer button in the gap between them and a progress pane along the bottom. Each
 * strip is a CDeviceTabHandler that centers its selected tab, fits neighbours around it between
 * two arrows, and answers clicks and hovers. After any change the view lays the strips out again,
 * and PlacePages shows only the selected source and target pages. A 100 ms timer polls the
 * document's queue and repaints the pane. A command listener updates the button and shows a
 * desktop notice when a batch ends in the background.
 */
#include "CorvantaView.h"

#include "CorvantaDoc.h"
#include "DevicePages.h"
#include "flickport/controls/FlatButton.h"
#include "platform/SettingsStore.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zevlo {

// ---------------------------------------------------------------- tab strip

CDeviceTabHandler::CDeviceTabHandler(QWidget* owner) : owner_(owner) {
    selectionBox = LoadPicture(311);
    pageFrame = LoadPicture(310);
    leftArrow.picture = LoadPicture(333);
    rightArrow.picture = LoadPicture(332);
}

// Draws only the page frame over the page area, with a border of 16 where Draw uses 24.
void CDeviceTabHandler::PaintBackground(QPainter& p) {
    DrawNineSlice(16, pageFrame, p, pageArea);
}

void CDeviceTabHandler::AddTab(const CPicture& picture, const QString& name, const Guid& id) {
    auto t = std::make_unique<CTabDescriptor>();
    t->picture = picture;
    t->name = name;
    t->deviceId = id;
    tabs.push_back(std::move(t));
}

int CDeviceTabHandler::contentWidth(const CTabDescriptor& t, const QFontMetrics& fm) const {
    // The wider of the picture and the name.
    return std::max(t.picture.width(), fm.horizontalAdvance(t.name));
}

void CDeviceTabHandler::Layout(const QFontMetrics& fm) {
    // Every rectangle is cleared first: a tab or arrow left empty is neither drawn nor hit by a
    // click or a hover.
    for (auto& t : tabs)
        t->rect = {};
    leftArrow.rect = rightArrow.rect = selectionRect = {};
    if (!hasSelection())
        return;
    const int n = static_cast<int>(tabs.size());
    const int arrowW = rightArrow.picture.width();
    // Tabs reach 5 pixels into the top of the page area.
    const int bottom = pageArea.top() + 5;
    // Arrows appear only with two or more tabs.
    if (n >= 2) {
        leftArrow.rect =
            QRect(QPoint(stripLeft, stripTop), QPoint(stripLeft + arrowW + 16 - 1, bottom - 1));
        rightArrow.rect =
            QRect(QPoint(stripRight - arrowW - 16, stripTop), QPoint(stripRight - 1, bottom - 1));
    }
    auto tab = [&](int i) -> CTabDescriptor& {
        // Wraps any index, negative ones too: with 4 tabs, -1 gives 3.
        return *tabs[static_cast<std::size_t>(((i % n) + n) % n)];
    };
    // The selected tab gets 48 pixels of padding, the others 16, and it is centered in the strip.
    // A strip from 8 to 460 with content 60 gives width 108 starting at x 180.
    const int selW = contentWidth(tab(selected), fm) + 48;
    const int selLeft = (stripLeft + stripRight) / 2 - selW / 2;
    selectionRect = QRect(QPoint(selLeft, stripTop), QPoint(selLeft + selW - 1, bottom - 1));

    // Going left from the selected tab while the tabs stay clear of the arrow.
    const int minLeft = stripLeft + arrowW + 16;
    // first may end negative; tab() wraps it to the tab shown leftmost.
    int first = selected, left = selLeft;
    for (int k = 1; k < n; ++k) {
        const int w = contentWidth(tab(selected - k), fm) + 16;
        if (left - w <= minLeft)
            break;
        left -= w;
        first = selected - k;
    }
    // Then once round the list from the leftmost one.
    int x = left;
    const int maxRight = stripRight - arrowW - 16;
    // x starts at the leftmost tab, so the selected tab lands at selLeft and matches
    // selectionRect. x grows even for tabs that do not fit, so every tab past the right arrow
    // stays empty.
    for (int k = 0; k < n; ++k) {
        CTabDescriptor& t = tab(first + k);
        // Compared by address because first + k wraps and is not the index.
        const bool isSelected = &t == tabs[static_cast<std::size_t>(selected)].get();
        const int w = contentWidth(t, fm) + (isSelected ? 48 : 16);
        if (x > minLeft && x + w < maxRight)
            t.rect = QRect(QPoint(x, stripTop), QPoint(x + w - 1, bottom - 1));
        x += w;
    }
}

void CDeviceTabHandler::drawTab(QPainter& p, const CTabDescriptor& t) const {
    // Empty rectangles are tabs that Layout left out, or arrows when there are fewer than two
    // tabs.
    if (t.rect.isEmpty())
        return;
    // The picture is centered across the tab 12 pixels below its top, and the name sits 16 pixels
    // under the picture.
    const int px = t.rect.left() + (t.rect.width() - t.picture.width()) / 2;
    const int py = t.rect.top() + 12;
    if (t.hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(212, 232, 255));
        p.drawRoundedRect(QRect(px - 2, py - 2, t.picture.width() + 4, t.picture.height() + 4), 2,
                          2);
    }
    DrawPictureAt(t.picture, px, py, p, 255);
    p.setPen(Qt::black);
    p.drawText(
        QRect(QPoint(t.rect.left(), t.rect.top() + t.picture.height() + 16), t.rect.bottomRight()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, t.name);
}

void CDeviceTabHandler::Draw(QPainter& p) {
    if (!hasSelection())
        return;
    DrawNineSlice(24, pageFrame, p, pageArea);
    DrawNineSlice(24, selectionBox, p, selectionRect);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        // A copy, so clearing hover affects only this drawing.
        CTabDescriptor t = *tabs[i];
        if (static_cast<int>(i) == selected)
            t.hover = false; // the selected tab never shows the highlight
        drawTab(p, t);
    }
    drawTab(p, leftArrow);
    drawTab(p, rightArrow);
}

bool CDeviceTabHandler::Click(QPoint pt) {
    const int n = static_cast<int>(tabs.size());
    const int before = selected;
    // No tabs: nothing can be selected.
    if (n == 0)
        return false;
    // A tab that is hit becomes the selection. Layout never places a tab under an arrow or over
    // another tab, so at most one rectangle matches.
    for (int i = 0; i < n; ++i)
        if (tabs[static_cast<std::size_t>(i)]->rect.contains(pt))
            selected = i;
    // The arrows step one tab and wrap: with 3 tabs, left from 0 gives (0 + 3 - 1) % 3 = 2.
    if (rightArrow.rect.contains(pt))
        selected = (selected + 1) % n;
    else if (leftArrow.rect.contains(pt))
        selected = (selected + n - 1) % n;
    // True when the selection moved; the caller has to run Layout again to place the tabs.
    return selected != before;
}

bool CDeviceTabHandler::Hover(QPoint pt) {
    bool changed = false;
    auto set = [&](CTabDescriptor& t) {
        const bool h = t.rect.contains(pt);
        // Every rectangle is checked; the result asks for a repaint only when some hover flag
        // changed.
        changed = changed || h != t.hover;
        t.hover = h;
    };
    for (auto& t : tabs)
        set(*t);
    set(leftArrow);
    set(rightArrow);
    return changed;
}

// ---------------------------------------------------------------- view

CCorvantaView::CCorvantaView(CCorvantaDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), sourceTabs_(this), targetTabs_(this) {
    setObjectName(QStringLiteral("CCorvantaView"));
    // Move events arrive without a pressed button, which the hover highlights need.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    background_ = LoadPicture(327);
    pane_.slice = LoadPicture(330);
    pane_.rightEnd = LoadPicture(329);
    pane_.leftEnd = LoadPicture(331);
    pane_.barEmpty = LoadPicture(336);
    pane_.barFull = LoadPicture(337);
    pane_.cancel = LoadPicture(338);
    pane_.cancelHot = LoadPicture(339);

    transfer_ = new CFlatButton(this);
    transfer_->setObjectName(QStringLiteral("100"));
    transfer_->setText(QStringLiteral("Transfer"));
    transfer_->SetPicture(314);
    transfer_->SetEraseHandler(this);
    connect(transfer_, &QAbstractButton::clicked, this, [this] { OnTransfer(); });

    FillTabs();
    listenerId_ = doc_.addCommandListener(
        [this](int command, std::intptr_t param) { OnDeviceCommand(command, param); });
    // Every 100 ms the document's queue moves on and the pane is refreshed.
    connect(&timer_, &QTimer::timeout, this, [this] { PollQueue(); });
    timer_.start(100);
    notifier_ = CreateDesktopNotifier();
}

CCorvantaView::~CCorvantaView() {
    // The timer is stopped and the listener removed first, so no poll or command reaches a view
    // that is being destroyed.
    timer_.stop();
    doc_.removeCommandListener(listenerId_);
    // The devices own their pages: they outlive the view's children.
    for (const auto& d : doc_.devices())
        if (QWidget* page = pageOf(d.get()))
            page->setParent(nullptr);
}

void CCorvantaView::FillTabs() {
    sourceTabs_.Clear();
    targetTabs_.Clear();
    // A value per device, named after it: 0 hides its tab, and any other value or none shows it.
    RegKey devices(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Devices"));
    for (const auto& d : doc_.devices()) {
        const CPicture picture = LoadPicture(d->bitmapId);
        // A page is made only for a device without a CDevicePage. Every page is kept as a hidden
        // child of this view, even when its tab is hidden.
        if (!pageOf(d.get())) {
            if (!dynamic_cast<CDevicePage*>(d->page.get()))
                d->page = CreateDevicePage(*d);
            auto* page = static_cast<CDevicePage*>(d->page.get());
            page->setParent(this);
            page->hide();
        }
        if (devices.readDword(d->name, 1) == 0)
            continue;
        // Direction 0 fills the source strip; any other direction fills the target strip.
        CDeviceTabHandler& strip = d->direction == 0 ? sourceTabs_ : targetTabs_;
        static_cast<CDevicePage*>(d->page.get())->SetBackground(&strip);
        strip.AddTab(picture, d->name, d->id);
    }
    layout();
}

QWidget* CCorvantaView::pageOf(const CBaseDevice* device) const {
    // Only a CDevicePage parented to this view counts; any other page answers null.
    auto* page = dynamic_cast<CDevicePage*>(device->page.get());
    return page && page->parentWidget() == this ? page : nullptr;
}

bool CCorvantaView::SelectSource(const Guid& id) {
    // False when the device has no tab, for example one hidden by its setting.
    for (std::size_t i = 0; i < sourceTabs_.tabs.size(); ++i) {
        if (sourceTabs_.tabs[i]->deviceId != id)
            continue;
        sourceTabs_.selected = static_cast<int>(i);
        sourceTabs_.Layout(fontMetrics());
        PlacePages();
        update();
        return true;
    }
    return false;
}

CBaseDevice* CCorvantaView::GetSelectedSource() const {
    // Null when the strip has no selection or no device has that id.
    return sourceTabs_.hasSelection() ? doc_.FindDevice(sourceTabs_.selectedId()) : nullptr;
}

CBaseDevice* CCorvantaView::GetSelectedTarget() const {
    return targetTabs_.hasSelection() ? doc_.FindDevice(targetTabs_.selectedId()) : nullptr;
}

void CCorvantaView::layout() {
    const int w = width(), h = height();
    // Example, 1000 by 600: the pane runs from y 560 to 599. The source strip runs from x 8 to 459
    // and the target strip from 540 to 991. The Transfer button fills the 80-pixel gap at y 260.
    // The page areas run from y 80 to 551, 8 pixels above the pane.
    pane_.pane = QRect(QPoint(0, h - 40), QPoint(w - 1, h - 1));
    sourceTabs_.stripLeft = 8;
    sourceTabs_.stripTop = 8;
    sourceTabs_.stripRight = (w - 80) / 2;
    sourceTabs_.pageArea = QRect(QPoint(8, 80), QPoint((w - 80) / 2 - 1, h - 48 - 1));
    targetTabs_.stripLeft = (w + 80) / 2;
    targetTabs_.stripTop = 8;
    targetTabs_.stripRight = w - 8;
    targetTabs_.pageArea = QRect(QPoint((w + 80) / 2, 80), QPoint(w - 8 - 1, h - 48 - 1));
    transfer_->setGeometry((w - 80) / 2, h / 2 - 40, 80, 80);
    sourceTabs_.Layout(fontMetrics());
    targetTabs_.Layout(fontMetrics());
    PlacePages();
}

void CCorvantaView::PlacePages() {
    const Guid src = sourceTabs_.selectedId(), tgt = targetTabs_.selectedId();
    for (const auto& d : doc_.devices()) {
        QWidget* page = pageOf(d.get());
        if (!page)
            continue;
        // A page shows only in its own strip: its id must be the one selected there and its
        // direction must match.
        const bool isSource = sourceTabs_.hasSelection() && d->id == src && d->direction == 0;
        const bool isTarget = targetTabs_.hasSelection() && d->id == tgt && d->direction == 1;
        if (isSource || isTarget) {
            const QRect area =
                (isSource ? sourceTabs_ : targetTabs_).pageArea.adjusted(12, 12, -12, -12);
            page->setGeometry(area);
            page->setEnabled(true);
            page->show();
        } else {
            page->hide();
        }
    }
    updateTransfer();
}

void CCorvantaView::updateTransfer() {
    CBaseDevice* s = GetSelectedSource();
    CBaseDevice* t = GetSelectedTarget();
    const auto* target = dynamic_cast<const CTargetDevice*>(t);
    const QString blocked = target ? target->TransferBlockedReason() : QString();
    // Enabled only with both devices selected and available and no reason given by the target. The
    // reason becomes the tooltip, and an empty one clears it.
    transfer_->setEnabled(s && t && s->IsAvailable() && t->IsAvailable() && blocked.isEmpty());
    transfer_->setToolTip(blocked);
}

void CCorvantaView::OnDeviceCommand(int command, std::intptr_t param) {
    // The desktop notice appears only when the window is not active. param is how many files the
    // batch wrote; with none, a different line is shown.
    if (command == CMD_QUEUE_FINISHED && notifier_ && !window()->isActiveWindow()) {
        const int written = static_cast<int>(param);
        notifier_->Notify(LoadStr(13203),
                          written > 0 ? FormatStr(13204, written,
                                                  QDir::toNativeSeparators(doc_.lastBatchFolder()))
                                      : LoadStr(13205));
    }
    // An arrival or removal can change availability, and with it the button.
    if (command == CMD_DEVICE_ARRIVED || command == CMD_DEVICE_REMOVED) {
        updateTransfer();
        update();
    }
}

void CCorvantaView::PollQueue() {
    QString text;
    // Seeded with the values already shown, because the document's poll may return without writing
    // them.
    bool idle = pane_.idle;
    float progress = pane_.progress;
    text = pane_.text;
    doc_.PollQueue(text, idle, progress);
    updateTransfer(); // the target page's folder may have changed
    // Recomputed on every tick: the time left changes even while progress stands still.
    const QString detail = idle ? QString()
                                : FormatProgressLine(progress, doc_.batchNumber(), doc_.batchSize(),
                                                     doc_.SecondsLeft());
    if (detail != pane_.detail) {
        pane_.detail = detail;
        update(pane_.pane);
    }
    // Only the pane is repainted, and only when something it shows has changed.
    if (idle != lastIdle_ || text != lastText_ || progress != lastProgress_) {
        lastIdle_ = idle;
        lastText_ = text;
        lastProgress_ = progress;
        pane_.idle = idle;
        pane_.text = text;
        pane_.progress = progress;
        update(pane_.pane);
    }
}

void CCorvantaView::OnTransfer() {
    auto* source = dynamic_cast<CSourceDevice*>(GetSelectedSource());
    auto* target = dynamic_cast<CTargetDevice*>(GetSelectedTarget());
    if (!source || !target)
        return;
    WaitCursor wait;
    // Null paths: the tasks come from the source page's selection.
    doc_.AddTasks(source, nullptr, target);
}

void CCorvantaView::PaintBackground(QPainter& p) {
    // The background covers everything except the 40-pixel pane.
    DrawPicture(p, background_, 255, QRect(0, 0, width(), height() - 40), background_.image.rect());
}

void CCorvantaView::resizeEvent(QResizeEvent*) {
    layout();
}

void CCorvantaView::drawPane(QPainter& p) {
    const QRect& r = pane_.pane;
    DrawPicture(p, pane_.slice, 255, r, pane_.slice.image.rect());
    DrawPictureAt(pane_.leftEnd, r.left(), r.top(), p, 255);
    DrawPictureAt(pane_.rightEnd, r.right() + 1 - pane_.rightEnd.width(), r.top(), p, 255);
    // Reset so that, while idle, neither the cancel button nor the bar can be hit.
    pane_.cancelRect = pane_.barRect = {};
    if (pane_.idle)
        return;
    // With a 1000-pixel pane and 20-pixel end caps, L is 30 and R is 990. The bar runs from 30 to
    // 817, the cancel button starts at 818, and the text fills the rest up to R, inset by 6.
    const int L = r.left() + pane_.leftEnd.width() + 10;
    const int R = r.right() + 1 - pane_.rightEnd.width() + 10;
    pane_.barRect = QRect(QPoint(L, r.top()), QPoint(R - 172 - 1, r.bottom()));
    DrawNineSlice(20, pane_.barEmpty, p, pane_.barRect);
    // Progress above 1 is clamped; half way fills 394 of the 788 pixels in that example.
    const int filled = static_cast<int>((R - 172 - L) * std::min(pane_.progress, 1.0f));
    if (filled > 0)
        DrawNineSlice(20, pane_.barFull, p, QRect(L, r.top(), filled, r.height()));
    if (!pane_.detail.isEmpty()) {
        // Light letters with a dark rim read on the filled and the empty bar.
        const QRect onBar = pane_.barRect.adjusted(10, 0, -10, 0);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        p.setFont(small);
        const QString shown =
            QFontMetrics(small).elidedText(pane_.detail, Qt::ElideRight, onBar.width());
        p.setPen(QColor(0x10, 0x14, 0x18));
        for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            p.drawText(onBar.translated(d), Qt::AlignCenter | Qt::TextSingleLine, shown);
        p.setPen(QColor(0xf0, 0xf3, 0xf7));
        p.drawText(onBar, Qt::AlignCenter | Qt::TextSingleLine, shown);
        // Restores the widget font for what is drawn afterwards.
        p.setFont(font());
    }
    const CPicture& c = pane_.cancelHover ? pane_.cancelHot : pane_.cancel;
    pane_.cancelRect =
        QRect(R - 172, r.top() + (r.height() - c.height()) / 2, c.width(), c.height());
    DrawPictureAt(c, pane_.cancelRect.left(), pane_.cancelRect.top(), p, 255);
    const QRect textRect =
        QRect(QPoint(pane_.cancelRect.right() + 1, r.top()), QPoint(R - 1, r.bottom()))
            .adjusted(6, 6, -6, -6);
    p.setPen(QColor(0xf0, 0xf3, 0xf7));
    // Shows the text after the first line break when that part is not empty, otherwise the whole
    // text, cut to fit.
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(pane_.text.section(QLatin1Char('\n'), 1).isEmpty()
                                            ? pane_.text
                                            : pane_.text.section(QLatin1Char('\n'), 1),
                                        Qt::ElideRight, textRect.width()));
}

void CCorvantaView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintBackground(p);
    drawPane(p);
    // The strips are painted over the pane, the source strip last.
    targetTabs_.Draw(p);
    sourceTabs_.Draw(p);
}

void CCorvantaView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    bool changed = sourceTabs_.Hover(pt);
    // Hover runs first in this expression, so the target strip is updated even when the source
    // strip already changed.
    changed = targetTabs_.Hover(pt) || changed;
    // The cancel button can only be hot while a task is shown.
    const bool overCancel = !pane_.idle && pane_.cancelRect.contains(pt);
    changed = changed || overCancel != pane_.cancelHover;
    pane_.cancelHover = overCancel;
    if (changed)
        update();
}

void CCorvantaView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    // Both strips receive the click; their rectangles do not overlap, so at most one reacts.
    sourceTabs_.Click(pt);
    targetTabs_.Click(pt);
    // A click on the cancel button stops the running task, and the document starts the next one.
    if (!pane_.idle && pane_.cancelRect.contains(pt))
        doc_.CancelCurrentTask();
    // Laid out and repainted after every left click, whether anything changed or not.
    sourceTabs_.Layout(fontMetrics());
    targetTabs_.Layout(fontMetrics());
    PlacePages();
    update();
}

} // namespace zevlo
