#pragma once
// The properties of a DVD title: its sound and subtitle stream and the part
// to convert (a start and an end point on a slider over the title's
// length). The dialog edits the title in place, so its choices hold however
// it is closed.

#include "flickport/shell/Pictures.h"

class QComboBox;
class QPushButton;
class QSlider;

namespace zevlo {

class CTitleInfo;
class CVideoDVDSrcDev;

class CTitlePropertiesDlg final : public CBaseDialog {
public:
    CTitlePropertiesDlg(CTitleInfo& title, CVideoDVDSrcDev& device, QWidget* parent = nullptr);

    // The title's length in media time (at least 1).
    std::int64_t Duration() const;
    // Where the slider stands, in media time.
    std::int64_t CurrentPosition() const;
    void OnSetStart();
    void OnSetEnd();
    // The slider's selection, 0 .. 1000.
    int selectionStart() const { return selStart_; }
    int selectionEnd() const { return selEnd_; }

    QComboBox* audioList() const { return audio_; }
    QComboBox* subtitleList() const { return subtitles_; }
    QSlider* slider() const { return slider_; }

private:
    void showSelection();

    CTitleInfo* title_;
    QComboBox* audio_;
    QComboBox* subtitles_;
    QSlider* slider_;
    QPushButton* play_;
    int selStart_ = 0;
    int selEnd_ = 0;
};

} // namespace zevlo
