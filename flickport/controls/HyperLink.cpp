/*
 * Makes a label act as a link: it draws its text in the link, visited or hover colour, underlines
 * it while hovered, and opens its address when a left click is released inside it. No leave
 * handler exists, so entering or moving starts a 100 ms timer that polls the cursor and drops the
 * hover once the cursor is outside. Opening goes through the replaceable Opener; a result above 32
 * marks the link visited, and anything else shows ErrorText's message.
 */
#include "HyperLink.h"

#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace zevlo {

std::function<int(const QString&)>& CHyperLink::Opener() {
    // xdg-open stands in for the shell's "open" verb; it starting at all is
    // the success we can see (the browser itself runs on its own).
    static std::function<int(const QString&)> opener = [](const QString& url) {
        // The failure value 31 is the code ErrorText words as having no associated application.
        return OpenWithDefaultApp(url) ? 42 : 31;
    };
    return opener;
}

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    normalFont_ = font();
    underlineFont_ = normalFont_;
    underlineFont_.setUnderline(true);
    hoverTimer_.setInterval(100);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] { hoverTick(); });
}

void CHyperLink::SetURL(const QString& url) {
    url_ = url;
    // Either side fills the other: a label without text shows the address, and an empty address
    // takes the text; both stay empty when both are.
    if (text().isEmpty())
        setText(url_);
    if (url_.isEmpty())
        url_ = text();
    setToolTip(url_);
    fit();
}

QColor CHyperLink::textColour() const {
    if (over_)
        return hoverColour;
    return visited_ ? visitedColour : linkColour;
}

void CHyperLink::fit() {
    if (!adjustToFit)
        return;
    // The fitted size is the text's single-line extent, in the font shown now, plus 2 pixels each
    // way.
    const QSize size = QFontMetrics(over_ && underlineMode == -1 ? underlineFont_ : normalFont_)
                           .size(Qt::TextSingleLine, text()) +
                       QSize(2, 2);
    QRect r = geometry();
    const int oldWidth = r.width(), oldHeight = r.height();
    // The window keeps its centre or right edge: width 100 shrinking to 62 moves the left by 19
    // when centred, or to right + 1 - 62 when right-aligned; otherwise the left stays put.
    if (alignment() & Qt::AlignHCenter)
        r.setLeft(r.left() + (oldWidth - size.width()) / 2);
    else if (alignment() & Qt::AlignRight)
        r.setLeft(r.right() + 1 - size.width());
    r.setWidth(size.width());
    // Only vertical centring moves the top; otherwise the top stays and the bottom moves.
    if (alignment() & Qt::AlignVCenter)
        r.setTop(r.top() + (oldHeight - size.height()) / 2);
    r.setHeight(size.height());
    setGeometry(r);
}

void CHyperLink::applyFont() {
    // Any underlineMode other than -1 never underlines.
    setFont(over_ && underlineMode == -1 ? underlineFont_ : normalFont_);
    update();
}

void CHyperLink::hoverStart() {
    if (over_)
        return;
    over_ = true;
    applyFont();
    hoverTimer_.start();
}

void CHyperLink::hoverTick() {
    // Runs on each timeout; while the cursor stays inside nothing changes, so the hover ends only
    // here or in Open.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    over_ = false;
    hoverTimer_.stop();
    applyFont();
}

void CHyperLink::enterEvent(QEnterEvent* e) {
    hoverStart();
    QLabel::enterEvent(e);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* e) {
    hoverStart();
    QLabel::mouseMoveEvent(e);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the label cancels the click, as with a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Open();
    QLabel::mouseReleaseEvent(e);
}

void CHyperLink::Open() {
    // The hover is cleared first, so the link loses its hover look whatever the opener returns.
    over_ = false;
    hoverTimer_.stop();
    applyFont();
    const int result = Opener()(url_.isEmpty() ? text() : url_);
    if (result > 32) {
        visited_ = true;
        update();
        return;
    }
    QApplication::beep();
    ShowMessage(this, QStringLiteral("Unable to open hyperlink:\n\n") + ErrorText(result),
                MsgButtons::Ok, MsgIcon::Warning);
}

QString CHyperLink::ErrorText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
        return QStringLiteral("A sharing violation occurred. ");
    case 27:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
        return QStringLiteral(
            "The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                              "transactions\nwere being processed.");
    case 31:
        return QStringLiteral(
            "There is no application associated\nwith the given filename extension.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found.");
    // Codes without their own text show the number itself.
    default:
        return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

void CHyperLink::paintEvent(QPaintEvent*) {
    // Transparent background: the parent's shows through.
    QPainter p(this);
    p.setFont(font());
    p.setPen(textColour());
    // The underline comes from the font applyFont set; the alignment places the text inside the
    // contents rectangle.
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

} // namespace zevlo
