#pragma once
// The mixer rack below the editor: one strip per track of the attached
// multitrack editor, the current track's strip marked. A click on a strip
// makes its track current in the editor. A sound track's strip carries a
// level slider with its value in dB, an effects button and a record button;
// they act through the editor, which reports to the view as its track menu
// does.

#include "platform/Guid.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace zevlo::cutbay {

class CExSlider;
class CMultitrackCtrl;

class CRackCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{5A072368-F991-4CDA-B6F3-B9399CE71D24}");
    static constexpr int kStripWidth = 90;

    // The level slider's scale: 0 is silence, kUnityPos is the level 1
    // (0 dB), every step kDbPerStep dB; the top is +6 dB.
    static constexpr int kUnityPos = 900;
    static constexpr double kDbPerStep = 0.06;
    static int LevelToPos(float level);
    static float PosToLevel(int pos);
    static QString LevelText(float level); // "-6,0 dB", "-∞ dB"

    explicit CRackCtrl(QWidget* parent = nullptr);
    ~CRackCtrl() override;

    void Attach(CMultitrackCtrl* editor); // method 1
    void UpdateTracks();                  // method 2: the tracks changed
    void UpdateCurrentTrack();            // method 3: another track is current

    int StripCount() const { return static_cast<int>(names_.size()); }
    QString StripName(int index) const { return names_.value(index); }
    int CurrentStrip() const { return current_; }
    QRect StripRect(int index) const;

    // The controls of a strip; null where the strip has none (the video
    // track has no sound of its own in the mix, so no slider and buttons).
    CExSlider* LevelSlider(int index) const;
    QLabel* LevelLabel(int index) const;
    QPushButton* EffectsButton(int index) const;
    QPushButton* RecordButton(int index) const;

signals:
    void StripClicked(int track);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Strip {
        CExSlider* slider = nullptr;
        QLabel* label = nullptr;
        QPushButton* effects = nullptr;
        QPushButton* record = nullptr;
        bool dragStepTaken = false; // a drag of the slider is one step
    };

    void RebuildStrips();
    void LayoutStrips();
    void OnSliderMoved(int index, int pos);
    const Strip* StripAt(int index) const;

    QPointer<CMultitrackCtrl> editor_;
    QStringList names_;
    std::vector<bool> audio_;
    std::vector<Strip> strips_;
    int current_ = -1;
};

// Wires the editor's reports to the rack as the view does: code 3 calls the
// rack's method 2, code 4 its method 3.
void ConnectRackToEditor(CRackCtrl* rack, CMultitrackCtrl* editor);

} // namespace zevlo::cutbay
