#pragma once
// The record format dialog ("Aufnahmeformat"): target file, sample rate,
// resolution and mono or stereo. The model reads and stores the profile
// values under "RecordFormatDlg" and proposes the target file; the dialog
// shows it.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace zevlo::cutbay {

class CFormatModel {
public:
    // Reads the profile values and proposes the target.
    CFormatModel();

    // "<music folder>/AufnahmeN.wav", N the first from 1 whose file does
    // not exist.
    static QString ProposeTarget();

    QString target;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    int channels = 2;

    // The resolution combo's entry for the bits (entry i is 8·(i+1) bits).
    int ResolutionIndex() const { return bitsPerSample / 8 - 1; }

    // OK: takes the dialog's values; false with a German message when one
    // is unusable (nothing stored then). On success the three format values
    // are stored in the profile.
    bool Accept(const QString& targetText, const QString& rateText, int resolutionIndex,
                bool stereo, QString& message);
};

// Dialog template 213.
class CFormatDlg final : public QDialog {
public:
    explicit CFormatDlg(CFormatModel& model, QWidget* parent = nullptr);
    // Runs modally; true on OK.
    bool DoModal();

    void accept() override;
    void Browse();

private:
    CFormatModel& model_;
    QLineEdit* target_;
    QLineEdit* rate_;
    QComboBox* resolution_;
    QRadioButton* mono_;
    QRadioButton* stereo_;
};

} // namespace zevlo::cutbay
