#pragma once
// The export dialog: file name, file type (one per target handler of the
// player), the handler's profile, the video size and the frame rate.

#include "cutbay/app/PreviewPlayer.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace zevlo::cutbay {

// Up and down arrows beside a number edit: each step moves the edit's
// number by one within the range. Only the arrows are bounded; whatever is
// typed into the edit stays as typed.
class CSpinArrows final : public QWidget {
    Q_OBJECT
public:
    CSpinArrows(QLineEdit* buddy, int low, int high, QWidget* parent = nullptr);
    int Low() const { return low_; }
    int High() const { return high_; }
    QLineEdit* Buddy() const { return buddy_; }
    // A press of the arrows: +1 up, -1 down.
    void Step(int direction);
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

private:
    QLineEdit* buddy_;
    int low_;
    int high_;
    QToolButton* up_;
    QToolButton* down_;
};

// The dialog's values without a window.
class CExportMovieModel {
public:
    explicit CExportMovieModel(std::shared_ptr<CPreviewPlayer> player);

    // "Name-Dateien (*.ext)" for each handler.
    QStringList FileTypes() const;
    QString Extension() const;
    QStringList Profiles() const; // of the chosen handler
    // Choosing a type chooses its first profile.
    void SetHandler(int index);
    void SetProfile(int index);
    // A number as typed; text that is no number reads as 0.
    static int ReadNumber(const QString& text);

    std::shared_ptr<CPreviewPlayer> player;
    int width = 720;
    int height = 576;
    int handler = 0;
    int profile = 0;
    int frameRate = 25;
};

class CExportMovieDlg final : public QDialog {
    Q_OBJECT
public:
    CExportMovieDlg(CExportMovieModel& model, QWidget* parent = nullptr);

    // The chosen file, with the type's extension.
    QString Path() const;
    QLineEdit* FileEdit() const { return file_; }
    QComboBox* TypeBox() const { return type_; }
    QComboBox* ProfileBox() const { return profile_; }
    QLineEdit* WidthEdit() const { return width_; }
    QLineEdit* HeightEdit() const { return height_; }
    QLineEdit* RateEdit() const { return rate_; }
    CSpinArrows* WidthSpin() const { return widthSpin_; }
    CSpinArrows* HeightSpin() const { return heightSpin_; }
    CSpinArrows* RateSpin() const { return rateSpin_; }

    void accept() override;

private:
    void FillProfiles();

    CExportMovieModel& model_;
    QLineEdit* file_;
    QComboBox* type_;
    QComboBox* profile_;
    QLineEdit* width_;
    QLineEdit* height_;
    QLineEdit* rate_;
    CSpinArrows* widthSpin_;
    CSpinArrows* heightSpin_;
    CSpinArrows* rateSpin_;
};

} // namespace zevlo::cutbay
