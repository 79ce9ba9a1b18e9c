#pragma once
// "Formateinstellungen": the user fine-tunes the current settings of one
// target handler. Everything offered comes from the handler's option lists;
// everything changed is the handler's current settings.

#include "flickport/shell/Pictures.h"

class QComboBox;
class QSpinBox;

namespace zevlo {

class CTargetHandler;

class CFormatDlg final : public CBaseDialog {
public:
    explicit CFormatDlg(CTargetHandler* handler, QWidget* parent = nullptr);

    void accept() override; // "OK": writes the controls back
    void OnProfileChanged(int index);

    QComboBox* list(int id) const;
    QSpinBox* bitrateSpin() const { return bitrate_; }

private:
    void fillOptions();

    CTargetHandler* handler_;
    QComboBox *profiles_, *videoCodecs_, *sizes_, *frameRates_, *audioCodecs_, *sampleRates_,
        *audioBitrates_;
    QSpinBox* bitrate_;
    int shownBitrate_ = 0; // what fillOptions put into bitrate_
};

} // namespace zevlo
