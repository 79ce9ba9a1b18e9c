#pragma once
// Cutbay's dialogs for track effects, clip transitions and effect settings
// with presets. Each shows its model (EffectDialogModels.h); controls carry
// their template numbers as object names ("1061", "3", ...), so the dialogs
// can be driven in tests.

#include "cutbay/dialogs/EffectDialogModels.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace zevlo::cutbay {

// "Effekte bearbeiten" (template 195).
class CEffectsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEffectsDlg(std::shared_ptr<edit::IPropertyHolder> track, QWidget* parent = nullptr);
    CEffectsDlgModel& model() { return model_; }
    QListWidget* trackList() const { return track_; }
    QListWidget* availableList() const { return available_; }

    void accept() override;

private:
    void showChain();
    void add();
    void remove();
    void settings();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CEffectsDlgModel model_;
    QListWidget* track_ = nullptr;
    QListWidget* available_ = nullptr;
};

// "Browser für Überblendungseffekte" (template 197).
class CTransitionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTransitionsDlg(std::shared_ptr<edit::IPropertyHolder> clip,
                             QWidget* parent = nullptr);
    CTransitionsDlgModel& model() { return model_; }
    QListWidget* list() const { return list_; }
    void accept() override;

private:
    CTransitionsDlgModel model_;
    QListWidget* list_ = nullptr;
};

// "Effekt hinzufügen" (template 205): the effect's settings pages in tabs,
// changing the effect as the values change, and its presets.
class CApplyTransformDlg : public QDialog {
    Q_OBJECT
public:
    // restoreLast: see CApplyTransformModel.
    CApplyTransformDlg(std::shared_ptr<edit::IAudioEffect> effect, const Guid& clsid,
                       bool restoreLast = true, QWidget* parent = nullptr);
    CApplyTransformModel& model() { return model_; }
    QComboBox* presetCombo() const { return presets_; }
    QTabWidget* tabs() const { return tabs_; }

    // How the dialog asks (tests answer without a window): the overwrite
    // question, the new preset's name, the preset to remove. Empty answers
    // mean Cancel.
    std::function<bool()> askOverwrite;
    std::function<QString()> askName;
    std::function<QString(const QStringList&)> askRemove;

    void accept() override;
    void reject() override;
    // Shows the effect's current values on every page.
    void refreshPages();

private:
    void fillPresets();
    void presetChosen(int index);
    void addPreset();
    void removePreset();

    CApplyTransformModel model_;
    QComboBox* presets_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

// "Voreinstellung hinzufügen" (template 203).
class CAddPresetDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddPresetDlg(QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_ = nullptr;
};

// "Voreinstellung entfernen" (template 204).
class CRemovePresetDlg : public QDialog {
    Q_OBJECT
public:
    CRemovePresetDlg(const QStringList& names, QWidget* parent = nullptr);
    // The chosen name; empty when none.
    QString chosen() const;
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};

} // namespace zevlo::cutbay
