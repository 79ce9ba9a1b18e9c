/*
 * Shows a recording session run by CRecordModel. The dialog forwards button, source and volume
 * input to the model and every 50 ms polls it for levels and position. DoModal starts the model
 * before filling the source list, and done closes it on any way out. Keep stays disabled until a
 * recording can be kept.
 */
#include "cutbay/record/RecordDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zevlo::cutbay {

CRecordDlg::CRecordDlg(CRecordModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Aufzeichnen"));
    // Blue background, white texts.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(16, 74, 168));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    input_ = new QComboBox;
    input_->setObjectName(QStringLiteral("1063"));
    volume_ = new QSlider(Qt::Horizontal);
    volume_->setObjectName(QStringLiteral("1025"));
    volume_->setRange(0, CRecordModel::kSliderMax);
    left_ = new CLevelMeterCtrl;
    left_->setObjectName(QStringLiteral("1067"));
    right_ = new CLevelMeterCtrl;
    right_->setObjectName(QStringLiteral("1070"));
    record_ = new QPushButton(QStringLiteral("Aufzeichnen"));
    record_->setObjectName(QStringLiteral("1073"));
    pause_ = new QPushButton(QStringLiteral("Pause"));
    pause_->setObjectName(QStringLiteral("1074"));
    position_ = new QLabel(model.PositionText());
    position_->setObjectName(QStringLiteral("1068"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Eingangsquelle:")), 0, 0);
    grid->addWidget(input_, 0, 1);
    grid->addWidget(volume_, 1, 1);
    grid->addWidget(left_, 2, 0, 1, 2);
    grid->addWidget(right_, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Position:")), 4, 0);
    grid->addWidget(position_, 4, 1);
    auto* transport = new QHBoxLayout;
    transport->addWidget(record_);
    transport->addWidget(pause_);
    auto* buttons = new QDialogButtonBox;
    keep_ = buttons->addButton(QStringLiteral("Behalten"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Verwerfen"), QDialogButtonBox::RejectRole);
    keep_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(transport);
    layout->addWidget(buttons);

    // The timer starts only in DoModal, after the model was started; each tick redraws meters and
    // position.
    timer_ = new QTimer(this);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, &CRecordDlg::OnTimer);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(record_, &QPushButton::clicked, this, [this] {
        // After each press of record, the model decides whether a take can now be kept.
        model_.Record();
        keep_->setEnabled(model_.CanKeep());
    });
    connect(pause_, &QPushButton::clicked, this, [this] { model_.Pause(); });
    // activated fires only on the user's choice, not on the setCurrentIndex in DoModal; the slider
    // then takes the new source's value, which its own signal sends back through SetSlider.
    connect(input_, &QComboBox::activated, this, [this](int index) {
        model_.SelectSource(index);
        volume_->setValue(model_.SliderValue());
    });
    connect(volume_, &QSlider::valueChanged, this, [this](int v) { model_.SetSlider(v); });
}

int CRecordDlg::DoModal() {
    model_.Start();
    input_->addItems(model_.Sources());
    input_->setCurrentIndex(model_.CurrentSource());
    {
        // The signal is blocked so the value just read from the model is not written back to it.
        const QSignalBlocker block(volume_);
        volume_->setValue(model_.SliderValue());
    }
    timer_->start();
    return exec();
}

void CRecordDlg::OnTimer() {
    // A false Tick ends the dialog as Discard would.
    if (!model_.Tick()) {
        timer_->stop();
        done(QDialog::Rejected);
        return;
    }
    left_->SetLevel(model_.LeftDb());
    right_->SetLevel(model_.RightDb());
    position_->setText(model_.PositionText());
}

void CRecordDlg::done(int result) {
    // Keep, Discard and a false Tick all end here, since QDialog's accept and reject call done, so
    // the timer stops and the model is closed before the dialog goes; stopping an already stopped
    // timer does nothing.
    timer_->stop();
    model_.Close();
    QDialog::done(result);
}

} // namespace zevlo::cutbay
