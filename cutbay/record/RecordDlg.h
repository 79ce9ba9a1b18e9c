#pragma once
// The record dialog ("Aufzeichnen", template 207): input line and its
// volume, two level meters, record and pause, the running position;
// "Behalten" keeps the take, "Verwerfen" discards it. All behaviour is in
// CRecordModel; the dialog shows it on a 50 ms timer.

#include "cutbay/record/RecordSession.h"

#include "cutbay/controls/LevelMeterCtrl.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace zevlo::cutbay {

class CRecordDlg final : public QDialog {
public:
    explicit CRecordDlg(CRecordModel& model, QWidget* parent = nullptr);
    // Starts the recording and runs modally: QDialog::Accepted to keep.
    int DoModal();
    void done(int result) override;

    // One timer tick (public for tests).
    void OnTimer();

private:
    CRecordModel& model_;
    QComboBox* input_;
    QSlider* volume_;
    CLevelMeterCtrl* left_;
    CLevelMeterCtrl* right_;
    QPushButton* record_;
    QPushButton* pause_;
    QPushButton* keep_;
    QLabel* position_;
    QTimer* timer_;
};

} // namespace zevlo::cutbay
