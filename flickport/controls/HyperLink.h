#pragma once
// A label that opens an address: link, visited and hover colours, underlined
// while the mouse is over it, a tooltip with the address, and a window that
// fits its text.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace zevlo {

class CHyperLink : public QLabel {
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    // Stores the address; a label without text shows it, and the window is
    // fitted to the text again.
    void SetURL(const QString& url);
    QString url() const { return url_; }

    // The colour the text is drawn in now.
    QColor textColour() const;
    bool isOver() const { return over_; }
    bool isVisited() const { return visited_; }

    // Opens the address with the desktop's default browser. On failure the
    // user hears a beep and reads which error the system reported.
    void Open();

    // The text of a failed open, by the shell's result code.
    static QString ErrorText(int code);

    // Opens an address and answers the shell's result: above 32 is success.
    // Tests replace it.
    static std::function<int(const QString&)>& Opener();

    QColor linkColour{0, 0, 238}, visitedColour{85, 26, 139}, hoverColour{255, 0, 0};
    int underlineMode = -1; // -1: underlined while the mouse is over it
    bool adjustToFit = true;

protected:
    void enterEvent(QEnterEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void hoverStart();
    void hoverTick();
    void fit();
    void applyFont();

    bool over_ = false;
    bool visited_ = false;
    QString url_;
    QFont normalFont_, underlineFont_;
    QTimer hoverTimer_;
};

} // namespace zevlo
