#include "emoticons/ui/ManageEmoticonDlg.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include <iterator>

#include "emoticons/StickInstallation.h"
#include "emoticons/ui/ModelPicture.h"
#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"

namespace {

struct ModelButton {
    const char* text;  // with its mnemonic: the model's own digit
    std::uint32_t bit;
    const char* name;
};

// From the top, in the order of modelIndex.
constexpr ModelButton MODEL_BUTTONS[] = {
    {"ERS-&7/7B", MODEL_ERS7, "ers7Button"},
    {"ERS-&310/311", MODEL_ERS31X, "ers31xButton"},
    {"ERS-&220/220A", MODEL_ERS220, "ers220Button"},
    {"ERS-2&10/210A", MODEL_ERS210, "ers210Button"},
};
constexpr int MODEL_COUNT = static_cast<int>(std::size(MODEL_BUTTONS));

// How much of a trigger a list line shows, in characters.
constexpr qsizetype LONGEST_SHOWN_TRIGGER = 200;
// Longer triggers (in bytes) are shown cut and cannot be edited here: a text field lays out
// its whole text, which takes seconds for the megabytes a package may bring.
constexpr std::size_t LONGEST_EDITABLE_TRIGGER = 100000;

QString ChoiceText(int modelIndex) {
    return QString::fromUtf8(MODEL_BUTTONS[modelIndex].text).remove(QLatin1Char('&'));
}

// Control characters and line breaks as visible symbols, so that a line stays one line.
QString Visible(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20) {
            c = QChar(0x2400 + c.unicode());
        } else if (c.unicode() == 0x7F) {
            c = QChar(0x2421);
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QChar(0x2424);
        }
    }
    return text;
}

// The beginning of a long text, marked as cut.
QString Beginning(const std::string& text) {
    // Four bytes at most per character: enough bytes for the characters shown.
    const std::size_t bytes = static_cast<std::size_t>(LONGEST_SHOWN_TRIGGER) * 4;
    const QString start = QString::fromStdString(text.substr(0, bytes));
    if (text.size() <= bytes && start.size() <= LONGEST_SHOWN_TRIGGER) {
        return start;
    }
    return start.left(LONGEST_SHOWN_TRIGGER) + QChar(0x2026);
}

// Both texts come from outside: neither may reorder the other or the line.
QString LineText(const EmoticonPackage& package) {
    return ShownText(Visible(QString::fromStdString(package.fileName))) + QLatin1Char(' ') +
           ShownText(Visible(Beginning(package.trigger)));
}

// A line whose box is disabled (the package has nothing for the chosen model) is drawn
// greyed, but can still be selected to edit its trigger or delete it.
class CheckListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(index.flags() & Qt::ItemIsUserCheckable)) {
            option->state &= ~QStyle::State_Enabled;
        }
    }
};

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    // No button is the default one, nor looks it: Enter outside the buttons is the dialog's
    // own OK (keyPressEvent), which an auto-default button would claim.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CManageEmoticonDlg::CManageEmoticonDlg(PackageScan& scan, QWidget* parent)
    : QDialog(parent), scan_(scan), store_(scan.Store()) {
    setWindowTitle(QStringLiteral("Select Emoticons"));
    // Nothing can be edited while the packages are read, so no edit is lost to a redraw.
    const auto redraw = [this] {
        if (list_ != nullptr && isVisible()) {
            FillList();
        }
    };
    connect(&scan_, &PackageScan::Started, this, redraw);
    connect(&scan_, &PackageScan::Finished, this, redraw);
}

CManageEmoticonDlg::~CManageEmoticonDlg() = default;

int CManageEmoticonDlg::ExecOver(QWidget* owner) {
    QWindow* ownerWindow = owner != nullptr ? owner->window()->windowHandle() : nullptr;
    if (ownerWindow != nullptr) {
        winId();  // the native window, for the desktop to keep above its owner
        windowHandle()->setTransientParent(ownerWindow);
    }
    return exec();
}

const char* const CManageEmoticonDlg::kTicksNote =
    "Ticked emoticons play their own sound on this PC at once when a buddy's line holds their "
    "trigger (with the Sound channel of Select AIBO Link). For your AIBO to act them out, "
    "install them on a Memory Stick and put it into the AIBO.";

std::uint32_t CManageEmoticonDlg::ModelBit(int modelIndex) {
    return modelIndex >= 0 && modelIndex < MODEL_COUNT ? MODEL_BUTTONS[modelIndex].bit : 0;
}

int CManageEmoticonDlg::modelIndex() const {
    for (int i = 0; i < MODEL_COUNT; ++i) {
        if (MODEL_BUTTONS[i].bit == store_.chosenModel) {
            return i;
        }
    }
    return 0;
}

bool CManageEmoticonDlg::event(QEvent* event) {
    // Qt polishes a widget before it is first shown or measured: the controls are made then,
    // not with the main window.
    if (event->type() == QEvent::Polish && list_ == nullptr) {
        BuildControls();
    }
    return QDialog::event(event);
}

void CManageEmoticonDlg::BuildControls() {
    models_ = new QButtonGroup(this);
    picture_ = new ModelPictureCtrl(this);
    list_ = new QListWidget(this);
    triggerEdit_ = new QLineEdit(this);
    readingNote_ = new QLabel(QString::fromUtf8(READING_PACKAGES_TEXT), this);
    auto* radios = new QVBoxLayout;
    for (int i = 0; i < MODEL_COUNT; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(MODEL_BUTTONS[i].text), this);
        radio->setObjectName(QString::fromUtf8(MODEL_BUTTONS[i].name));
        models_->addButton(radio, i);
        radios->addWidget(radio);
    }
    radios->addStretch(1);
    models_->button(modelIndex())->setChecked(true);
    connect(models_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            OnModelChosen(id);
        }
    });
    picture_->setObjectName(QStringLiteral("modelPicture"));
    auto* modelRow = new QHBoxLayout;
    modelRow->addLayout(radios);
    modelRow->addSpacing(fontMetrics().averageCharWidth() * 2);
    modelRow->addWidget(picture_);
    modelRow->addStretch(1);

    list_->setObjectName(QStringLiteral("emoticonList"));
    list_->setAccessibleName(QStringLiteral("Choose your Emoticons"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new CheckListDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setMinimumSize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 8);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CManageEmoticonDlg::FollowSelection);
    connect(list_, &QListWidget::itemChanged, this, &CManageEmoticonDlg::OnBoxToggled);

    triggerEdit_->setObjectName(QStringLiteral("triggerEdit"));
    triggerEdit_->setAccessibleName(QStringLiteral("Emoticon Trigger"));
    triggerEdit_->setMaxLength(static_cast<int>(LONGEST_EDITABLE_TRIGGER));
    triggerEdit_->installEventFilter(this);

    QPushButton* add = Button("&New...", "newButton", this);
    QPushButton* remove = Button("&Delete", "deleteButton", this);
    QPushButton* reset = Button("&Reset...", "resetButton", this);
    QPushButton* refresh = Button("Re&fresh", "refreshButton", this);
    QPushButton* install = Button("&Install on Memory Stick", "installButton", this);
    QPushButton* cancel = Button("Cancel", "cancelButton", this);
    // Each button redraws the list when its operation changed it. A trigger being typed
    // belongs to its line before that: a mnemonic presses a button without taking the focus.
    const auto command = [this](QPushButton* button, auto operation) {
        connect(button, &QPushButton::clicked, this, [this, operation] {
            if (ApplyTriggerEdit()) {
                FillList();
            }
            if (operation()) {
                FillList();
            }
        });
    };
    command(add, [this] { return store_.AddPackageFile(this); });
    command(remove, [this] { return store_.DeletePackage(SelectedRow(), this); });
    command(reset, [this] { return store_.Reset(this); });
    // The list is drawn anew when the reading starts and when it ends.
    command(refresh, [this] {
        scan_.Refresh(this);
        return false;
    });
    connect(install, &QPushButton::clicked, this, &CManageEmoticonDlg::OnInstall);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    storeControls_ = {list_, add, remove, reset, refresh, install};
    readingNote_->setObjectName(QStringLiteral("readingNoteLabel"));
    readingNote_->hide();

    auto* packageButtons = new QVBoxLayout;
    for (QPushButton* button : {add, remove, reset, refresh}) {
        packageButtons->addWidget(button);
    }
    packageButtons->addStretch(1);

    QLabel* modelLabel = BuddyLabel(QStringLiteral("Aibo type :"), models_->button(0));
    auto* grid = new QGridLayout;
    grid->addWidget(modelLabel, 0, 0);
    grid->addLayout(modelRow, 1, 0);
    grid->addWidget(BuddyLabel(QStringLiteral("Choose your &Emoticons :"), list_), 2, 0);
    grid->addWidget(list_, 3, 0);
    grid->addLayout(packageButtons, 3, 1);
    grid->addWidget(readingNote_, 4, 0);
    grid->addWidget(BuddyLabel(QStringLiteral("Emoticon &Trigger :"), triggerEdit_), 5, 0);
    grid->addWidget(triggerEdit_, 6, 0);
    auto* note = new QLabel(QString::fromUtf8(kTicksNote), this);
    note->setObjectName(QStringLiteral("ticksNoteLabel"));
    note->setWordWrap(true);
    grid->addWidget(note, 7, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(install);
    actions->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(actions);

    SetTabOrder({models_->button(0), models_->button(1), models_->button(2), models_->button(3),
                 list_, add, remove, reset, refresh, triggerEdit_, install, cancel});
}

void CManageEmoticonDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FillList();
    }
}

void CManageEmoticonDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        // Enter presses the focused button, as the space bar does.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else if (focusWidget() == triggerEdit_) {
            if (ApplyTriggerEdit()) {
                FillList();
            }
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CManageEmoticonDlg::eventFilter(QObject* watched, QEvent* event) {
    // The edit field's own context menu takes the focus for a moment only.
    if (watched == triggerEdit_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (ApplyTriggerEdit()) {
            FillList();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CManageEmoticonDlg::accept() {
    // While the packages are read the store does not hold them: saving it then would put the
    // catalogue of an empty or outdated list in place of the user's.
    if (!scan_.Reading()) {
        store_.SaveCatalogue();
    }
    QDialog::accept();
}

void CManageEmoticonDlg::FillList() {
    const QSignalBlocker quiet(list_);
    currentIndex_ = -1;
    triggerEdit_->clear();
    triggerEdit_->setReadOnly(false);
    triggerEdit_->setToolTip(QString());
    const int model = modelIndex();
    {
        // A refresh may have brought back the model kept with the catalogue.
        const QSignalBlocker same(models_);
        models_->button(model)->setChecked(true);
    }
    const std::uint32_t bit = ModelBit(model);
    picture_->SetModel(bit);
    picture_->setAccessibleName(QStringLiteral("Picture of the ") + ChoiceText(model));
    const int selected = SelectedRow();
    list_->clear();
    const bool reading = scan_.Reading();
    readingNote_->setVisible(reading);
    for (QWidget* control : storeControls_) {
        control->setEnabled(!reading);
    }
    const std::vector<EmoticonPackage> none;
    const std::vector<EmoticonPackage>& shown = reading ? none : store_.packages;
    const QString unavailable = QStringLiteral("Not available for ") + ChoiceText(model);
    for (const EmoticonPackage& package : shown) {
        auto* line = new QListWidgetItem(LineText(package));
        const bool available = (package.availableModels & bit) != 0;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (available) {
            flags |= Qt::ItemIsUserCheckable;
        } else {
            line->setToolTip(unavailable);
        }
        line->setFlags(flags);
        line->setCheckState(available && (package.selectedModels & bit) != 0 ? Qt::Checked
                                                                             : Qt::Unchecked);
        list_->addItem(line);
    }
    if (selected >= 0 && selected < list_->count()) {
        list_->setCurrentRow(selected);
    }
    // What is typed next belongs to the line that is shown selected.
    FollowSelection();
}

bool CManageEmoticonDlg::ApplyTriggerEdit() {
    bool changed = false;
    const int count = static_cast<int>(store_.packages.size());
    if (currentIndex_ >= 0 && currentIndex_ < count && !triggerEdit_->isReadOnly()) {
        EmoticonPackage& package = store_.packages[static_cast<std::size_t>(currentIndex_)];
        const QString text = triggerEdit_->text();
        // Compared as shown, so that a trigger the field cannot show byte for byte (one
        // that is not UTF-8) is changed only by typing.
        if (text != QString::fromStdString(package.trigger)) {
            package.trigger = text.toStdString();
            changed = true;
        }
    }
    FollowSelection();
    return changed;
}

int CManageEmoticonDlg::SelectedRow() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void CManageEmoticonDlg::ShowTrigger(int row) {
    const std::string& trigger = store_.packages[static_cast<std::size_t>(row)].trigger;
    const bool editable = trigger.size() <= LONGEST_EDITABLE_TRIGGER;
    triggerEdit_->setReadOnly(!editable);
    triggerEdit_->setText(editable ? QString::fromStdString(trigger) : Visible(Beginning(trigger)));
    triggerEdit_->setToolTip(editable ? QString()
                                      : QStringLiteral("This trigger is too long to edit here."));
    triggerEdit_->setCursorPosition(0);
}

void CManageEmoticonDlg::OnModelChosen(int index) {
    store_.chosenModel = ModelBit(index);
    FillList();
}

void CManageEmoticonDlg::FollowSelection() {
    const int selected = SelectedRow();
    if (selected >= 0 && selected < static_cast<int>(store_.packages.size())) {
        ShowTrigger(selected);
        currentIndex_ = selected;
    }
    // Without a line, nothing typed there could be kept.
    triggerEdit_->setEnabled(currentIndex_ >= 0);
}

void CManageEmoticonDlg::OnBoxToggled(QListWidgetItem* item) {
    const int row = list_->row(item);
    if (row < 0 || row >= static_cast<int>(store_.packages.size())) {
        return;
    }
    // The toggled line becomes the selected one, so it is the package that changes.
    if (SelectedRow() != row) {
        list_->setCurrentRow(row);
    }
    const std::uint32_t bit = store_.chosenModel;
    EmoticonPackage& package = store_.packages[static_cast<std::size_t>(row)];
    if (item->checkState() == Qt::Checked) {
        package.selectedModels |= bit;
    } else {
        package.selectedModels &= ~bit;
    }
}

void CManageEmoticonDlg::OnInstall() {
    if (ApplyTriggerEdit()) {
        FillList();
    }
    if (InstallOnMemoryStick(store_, store_.chosenModel, this) == InstallResult::Installed) {
        // The installation has saved the catalogue.
        QDialog::accept();
    }
}
