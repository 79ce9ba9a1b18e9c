#pragma once
// The properties of a DVD title: its sound and subtitle stream and the part
// to convert (a start and an end point on a slider over the title's
// length), with a preview of the title played through the picture and
// sound renderers. The dialog edits the title in place, so its choices hold
// however it is closed. When the preview cannot be built the dialog closes
// at once as if OK had been pressed.

#include "flickport/shell/Pictures.h"
#include "mediagraph/Interfaces.h"

#include <memory>

class QComboBox;
class QPushButton;
class QSlider;
class QTimer;

namespace zevlo {

class CTitleInfo;
class CVideoDVDSrcDev;

class CTitlePropertiesDlg final : public CBaseDialog {
public:
    CTitlePropertiesDlg(CTitleInfo& title, CVideoDVDSrcDev& device, QWidget* parent = nullptr);
    ~CTitlePropertiesDlg() override;

    // The preview's length in media time (at least 1).
    std::int64_t Duration() const;
    // Where the preview stands, in media time: the played position while
    // it plays, else the position last shown.
    std::int64_t CurrentPosition() const;
    void OnSetStart();
    void OnSetEnd();
    // "Wiedergabe" / "Stopp".
    void OnPlay();
    // The user moved the slider to value (0 .. 1000): the preview goes
    // there and shows its picture.
    void OnSliderMoved(int value);
    // Every 100 ms: the slider follows the playing preview.
    void OnTimer();
    // Builds the preview graph again (the sound or subtitle stream changed)
    // and cues its picture; false when it could not be built (the dialog
    // then ends with OK).
    bool BuildPreview();

    // The slider's selection, 0 .. 1000.
    int selectionStart() const { return selStart_; }
    int selectionEnd() const { return selEnd_; }
    // The preview built could not be: the dialog ends as soon as it shows.
    bool previewFailed() const { return failed_; }
    std::shared_ptr<IGraphBuilder> previewGraph() const { return graph_; }
    bool isPlaying() const;

    QComboBox* audioList() const { return audio_; }
    QComboBox* subtitleList() const { return subtitles_; }
    QSlider* slider() const { return slider_; }
    QPushButton* playButton() const { return play_; }
    // The placeholder whose rectangle the pictures fill (hidden itself).
    QWidget* previewArea() const { return previewArea_; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void releasePreview();
    void placePreview();
    void showSelection();
    void setSliderQuietly(std::int64_t position);
    // A position's step on the slider's 0 .. 1000 (for the selection).
    int onSlider(std::int64_t position) const;

    CTitleInfo* title_;
    CVideoDVDSrcDev* device_;
    std::shared_ptr<IGraphBuilder> graph_;
    QComboBox* audio_;
    QComboBox* subtitles_;
    QSlider* slider_;
    QPushButton* play_;
    QWidget* previewArea_;
    QTimer* timer_;
    std::int64_t position_ = 0; // where the stopped preview stands
    int selStart_ = 0;
    int selEnd_ = 0;
    bool failed_ = false;
};

} // namespace zevlo
