/*
 * Builds the Qt dialogs on top of the models. The effects dialog shows the catalogue next to a
 * track's chain. The transitions dialog shows one picture per transition code. The settings dialog
 * builds one tab per effect page, with a slider and a spin box per parameter. Two small dialogs
 * ask for a preset name to add or pick one to remove. Each dialog collects choices and passes them
 * to its model in accept. In the settings dialog, changes reach the effect at once, so its reject
 * undoes them. Its questions to the user go through three function members set in its constructor.
 */
#include "EffectDialogs.h"

#include "cutbay/dialogs/EffectPictures.h"
#include "resources/CutbayEffectStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace zevlo::cutbay {

using resources::EffectStr;

namespace {

// autoDefault is off so that Enter triggers the dialog's OK button and not these.
QPushButton* Button(int textId, const char* id, QWidget* parent) {
    auto* b = new QPushButton(EffectStr(textId), parent);
    b->setObjectName(QLatin1String(id));
    b->setAutoDefault(false);
    return b;
}

// OK is the default button. The IDOK and IDCANCEL object names let callers find the buttons, as
// CAddPresetDlg does. accepted and rejected go to the dialog's accept and reject, so the overrides
// below run.
QDialogButtonBox* OkCancel(QDialog* dlg, int okText = resources::IDS_FX_OK) {
    auto* box = new QDialogButtonBox(dlg);
    auto* ok = box->addButton(EffectStr(okText), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    auto* cancel =
        box->addButton(EffectStr(resources::IDS_FX_CANCEL), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

// The first selected row, or -1.
int SelectedRow(const QListWidget* list) {
    const auto items = list->selectedItems();
    // Every list that uses this allows single selection only, so the first selected item is the
    // only one.
    return items.isEmpty() ? -1 : list->row(items.first());
}

} // namespace

// ---------------------------------------------------------------- effects

CEffectsDlg::CEffectsDlg(std::shared_ptr<edit::IPropertyHolder> track, QWidget* parent)
    : QDialog(parent), model_(std::move(track)) {
    setObjectName(QStringLiteral("195"));
    setWindowTitle(EffectStr(resources::IDS_FX_EFFECTS_TITLE));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(EffectStr(resources::IDS_FX_TRACK_EFFECTS), this), 0, 0);
    grid->addWidget(new QLabel(EffectStr(resources::IDS_FX_AVAILABLE), this), 0, 2);
    track_ = new QListWidget(this);
    track_->setObjectName(QStringLiteral("1061"));
    available_ = new QListWidget(this);
    available_->setObjectName(QStringLiteral("1062"));
    for (QListWidget* l : {track_, available_}) {
        l->setIconSize(QSize(32, 32));
        l->setMinimumWidth(200);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    grid->addWidget(track_, 1, 0, 4, 1);
    grid->addWidget(available_, 1, 2, 4, 1);
    auto* addBtn = Button(resources::IDS_FX_ADD, "3", this);
    auto* removeBtn = Button(resources::IDS_FX_REMOVE, "4", this);
    auto* settingsBtn = Button(resources::IDS_FX_SETTINGS, "5", this);
    grid->addWidget(addBtn, 1, 1);
    grid->addWidget(removeBtn, 2, 1);
    grid->addWidget(settingsBtn, 3, 1);
    grid->addWidget(OkCancel(this), 5, 0, 1, 3);

    const auto& catalogue = EffectCatalogue();
    // The list follows catalogue order, so a row number is the catalogue index that Add expects.
    // UserRole holds the class id as text.
    for (int i = 0; i < static_cast<int>(catalogue.size()); ++i) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(EffectPicture(i))), EffectName(i),
                                         available_);
        item->setData(Qt::UserRole, QString::fromStdString(
                                        catalogue[static_cast<std::size_t>(i)].clsid.toString()));
    }
    // Selects the first entry so Add works without a click.
    available_->setCurrentRow(0);
    // Watches the chain list for the Delete key.
    track_->installEventFilter(this);
    connect(addBtn, &QPushButton::clicked, this, &CEffectsDlg::add);
    connect(removeBtn, &QPushButton::clicked, this, &CEffectsDlg::remove);
    connect(settingsBtn, &QPushButton::clicked, this, &CEffectsDlg::settings);
    showChain();
}

void CEffectsDlg::showChain() {
    // After every change the whole list is rebuilt from the model, which clears its selection.
    track_->clear();
    for (const auto& link : model_.chain())
        new QListWidgetItem(QIcon(QPixmap::fromImage(EffectPicture(link.image))),
                            EffectName(link.image), track_);
}

void CEffectsDlg::add() {
    // Add's result is not checked; with nothing selected the chain stays the same and the rebuilt
    // list matches the old one.
    model_.Add(SelectedRow(available_));
    showChain();
}

void CEffectsDlg::remove() {
    // The list is rebuilt only when a link was really removed.
    if (model_.Remove(SelectedRow(track_)) == S_OK)
        showChain();
}

void CEffectsDlg::settings() {
    const edit::EffectLink* link = model_.Link(SelectedRow(track_));
    if (!link || !link->effect)
        return;
    // The link keeps its own state; it got the class's last settings when
    // it was added.
    CApplyTransformDlg dlg(link->effect, link->clsid, false, this);
    // Settings go into the effect as they change, so the link holds them whichever way the dialog
    // closes.
    dlg.exec();
}

bool CEffectsDlg::eventFilter(QObject* watched, QEvent* event) {
    // Delete in the chain list removes the selected link, and the key is consumed.
    if (watched == track_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        remove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CEffectsDlg::accept() {
    // Writes the chain to the track; the dialog closes whatever Ok returns.
    model_.Ok();
    QDialog::accept();
}

// ---------------------------------------------------------------- transitions

CTransitionsDlg::CTransitionsDlg(std::shared_ptr<edit::IPropertyHolder> clip, QWidget* parent)
    : QDialog(parent), model_(std::move(clip)) {
    setObjectName(QStringLiteral("197"));
    setWindowTitle(EffectStr(resources::IDS_FX_TRANSITIONS_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(EffectStr(resources::IDS_FX_CHOOSE_TRANSITION), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1062"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(128, 128));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(620, 440);
    for (const auto& e : model_.entries()) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(TransitionPicture(e.code))),
                                         e.name, list_);
        item->setData(Qt::UserRole, e.code);
    }
    // Nothing starts selected, so accepting without a choice stores code 0.
    list_->setCurrentRow(-1);
    list_->clearSelection();
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
}

void CTransitionsDlg::accept() {
    // With no row selected, SelectedRow gives -1 and the model stores 0.
    model_.Ok(SelectedRow(list_));
    QDialog::accept();
}

// ---------------------------------------------------------------- settings

CApplyTransformDlg::CApplyTransformDlg(std::shared_ptr<edit::IAudioEffect> effect,
                                       const Guid& clsid, bool restoreLast, QWidget* parent)
    : QDialog(parent), model_(std::move(effect), clsid, restoreLast) {
    setObjectName(QStringLiteral("205"));
    setWindowTitle(EffectStr(resources::IDS_FX_APPLY_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(EffectStr(resources::IDS_FX_PRESET), this));
    presets_ = new QComboBox(this);
    presets_->setObjectName(QStringLiteral("1028"));
    presets_->setMinimumWidth(220);
    presetRow->addWidget(presets_, 1);
    auto* addBtn = Button(resources::IDS_FX_PRESET_ADD, "1035", this);
    auto* removeBtn = Button(resources::IDS_FX_PRESET_REMOVE, "1036", this);
    presetRow->addWidget(addBtn);
    presetRow->addWidget(removeBtn);
    layout->addLayout(presetRow);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("1042"));
    layout->addWidget(tabs_, 1);
    layout->addWidget(OkCancel(this));

    // The lambdas below hold fx by reference. The effect belongs to model_, which lives as long as
    // the dialog, and the connections use this as context, so they end with the dialog.
    edit::IAudioEffect& fx = model_.effect();
    const auto& params = fx.Parameters();
    for (const auto& page : model_.Pages()) {
        auto* w = new QWidget(tabs_);
        auto* form = new QFormLayout(w);
        for (int index : page.parameters) {
            if (index < 0 || index >= static_cast<int>(params.size()))
                continue;
            const edit::EffectParameter& p = params[static_cast<std::size_t>(index)];
            auto* row = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal, w);
            // A slider position is a whole number of steps above the minimum. Example: minimum
            // -10, maximum 10 and step 0.5 give 40 positions, and position 8 means -6. There is
            // always at least one.
            const int steps =
                std::max(1, static_cast<int>(std::lround((p.maximum - p.minimum) / p.step)));
            slider->setRange(0, steps);
            slider->setMinimumWidth(180);
            auto* spin = new QDoubleSpinBox(w);
            spin->setObjectName(QStringLiteral("param%1").arg(index));
            spin->setRange(p.minimum, p.maximum);
            spin->setSingleStep(p.step);
            // The number of decimals follows the step: 0.05 shows 2, 0.5 shows 1, and 1 or more
            // shows 0.
            spin->setDecimals(p.step < 0.1f ? 2 : (p.step < 1 ? 1 : 0));
            spin->setSuffix(p.unit.empty() ? QString()
                                           : QStringLiteral(" ") + QString::fromStdString(p.unit));
            row->addWidget(slider, 1);
            row->addWidget(spin);
            form->addRow(QString::fromStdString(p.name) + QLatin1Char(':'), row);
            // Reads the value back from the effect and sets both widgets with their signals
            // blocked, so they show what the effect holds and do not trigger each other in a loop.
            auto show = [=, &fx] {
                const float v = fx.Parameter(index);
                const QSignalBlocker b1(slider), b2(spin);
                spin->setValue(v);
                slider->setValue(static_cast<int>(std::lround((v - p.minimum) / p.step)));
            };
            // Live: every change goes into the effect at once.
            connect(spin, &QDoubleSpinBox::valueChanged, this, [=, &fx](double v) {
                fx.SetParameter(index, static_cast<float>(v));
                show();
            });
            connect(slider, &QSlider::valueChanged, this, [=, &fx](int s) {
                fx.SetParameter(index, p.minimum + static_cast<float>(s) * p.step);
                show();
            });
            // Kept so that a preset choice can reload every widget from the effect.
            refreshers_.push_back(show);
        }
        // A page without parameters shows a label instead.
        if (page.parameters.empty())
            form->addRow(new QLabel(EffectStr(resources::IDS_FX_NO_SETTINGS), w));
        tabs_->addTab(w, QString::fromStdString(page.title));
    }
    refreshPages();
    fillPresets();
    // activated fires only on a user's choice, not when fillPresets changes the list.
    connect(presets_, &QComboBox::activated, this, &CApplyTransformDlg::presetChosen);
    connect(addBtn, &QPushButton::clicked, this, &CApplyTransformDlg::addPreset);
    connect(removeBtn, &QPushButton::clicked, this, &CApplyTransformDlg::removePreset);

    // Each prompt function gives a result that the caller treats as a refusal or no choice when
    // the user cancels: false for the question, an empty string for the two dialogs.
    askOverwrite = [this] {
        return QMessageBox::question(this, windowTitle(), EffectStr(146),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    askName = [this]() -> QString {
        CAddPresetDlg dlg(this);
        return dlg.exec() == QDialog::Accepted ? dlg.name() : QString();
    };
    askRemove = [this](const QStringList& names) -> QString {
        CRemovePresetDlg dlg(names, this);
        return dlg.exec() == QDialog::Accepted ? dlg.chosen() : QString();
    };
}

void CApplyTransformDlg::refreshPages() {
    for (const auto& r : refreshers_)
        r();
}

void CApplyTransformDlg::fillPresets() {
    // Signals are blocked while refilling. Index -1 leaves no preset shown as chosen, so picking
    // any one fires activated.
    const QSignalBlocker block(presets_);
    presets_->clear();
    presets_->addItems(model_.PresetTexts());
    presets_->setCurrentIndex(-1);
}

void CApplyTransformDlg::presetChosen(int index) {
    // If selecting fails, the widgets keep their values.
    if (SUCCEEDED(model_.presets().Select(index)))
        refreshPages();
}

void CApplyTransformDlg::addPreset() {
    const QString name = askName ? askName() : QString();
    // A blank name adds nothing.
    if (name.trimmed().isEmpty())
        return;
    // askOverwrite is passed along so the preset code can ask the user through it.
    const HRESULT hr = model_.presets().AddUserPreset(name, askOverwrite);
    // On failure the user sees the preset code's own error text; the list is refilled in both
    // cases.
    if (FAILED(hr))
        QMessageBox::warning(this, windowTitle(), model_.presets().lastError());
    fillPresets();
}

void CApplyTransformDlg::removePreset() {
    const QString name = askRemove ? askRemove(model_.presets().UserPresetNames()) : QString();
    if (name.isEmpty())
        return;
    // RemoveUserPreset's result is not checked; the list is refilled to show the stored names.
    model_.presets().RemoveUserPreset(name);
    fillPresets();
}

void CApplyTransformDlg::accept() {
    // Saves the current settings as the class's last ones.
    model_.Ok();
    QDialog::accept();
}

void CApplyTransformDlg::reject() {
    // The values went into the effect as they changed: Cancel takes them back.
    model_.Cancel();
    QDialog::reject();
}

// ---------------------------------------------------------------- preset names

CAddPresetDlg::CAddPresetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("203"));
    setWindowTitle(EffectStr(resources::IDS_FX_ADD_PRESET_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(EffectStr(resources::IDS_FX_PRESET_NAME), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("1061"));
    edit_->setMaxLength(255);
    layout->addWidget(edit_);
    auto* box = OkCancel(this, resources::IDS_FX_ADD_BUTTON);
    layout->addWidget(box);
    // No preset without a name.
    auto* ok = box->findChild<QPushButton*>(QStringLiteral("IDOK"));
    ok->setEnabled(false);
    connect(edit_, &QLineEdit::textChanged, ok,
            [ok](const QString& t) { ok->setEnabled(!t.trimmed().isEmpty()); });
}

QString CAddPresetDlg::name() const {
    // Trimmed, matching the check that enables OK.
    return edit_->text().trimmed();
}

CRemovePresetDlg::CRemovePresetDlg(const QStringList& names, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("204"));
    setWindowTitle(EffectStr(resources::IDS_FX_REMOVE_PRESET_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(EffectStr(resources::IDS_FX_PRESET_NAMES), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1028"));
    list_->addItems(names);
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this, resources::IDS_FX_REMOVE_BUTTON));
}

QString CRemovePresetDlg::chosen() const {
    const int row = SelectedRow(list_);
    // No selection gives an empty name, and removePreset then does nothing.
    return row < 0 ? QString() : list_->item(row)->text();
}

} // namespace zevlo::cutbay
