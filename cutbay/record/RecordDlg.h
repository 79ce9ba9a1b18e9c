#pragma once
// The record dialog ("Aufzeichnen", template 207): input line and its
// volume, two level meters, record and pause, the running position;
// "Behalten" keeps the take, "Verwerfen" discards it. All behaviour is in
// CRecordModel; the dialog shows it on a 50 ms timer.

#include "cutbay/record/RecordSession.h"

#include <QDialog>
#include <QProgressBar>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace zevlo::cutbay {

// A level meter: a bar from -100 dB to 0 dB; `level` is the dB shown.
class CLevelMeterCtrl final : public QProgressBar {
public:
    explicit CLevelMeterCtrl(QWidget* parent = nullptr);
    void SetLevel(double db);
    double Level() const { return level_; }

private:
    double level_ = -100.0;
};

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
