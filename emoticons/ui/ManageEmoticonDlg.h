#pragma once

#include <QDialog>

#include <cstdint>

#include "emoticons/EmoticonStore.h"
#include "emoticons/PackageScan.h"

class ModelPictureCtrl;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// "Select Emoticons": choose the robot's model, tick the emoticons to install for it, edit
// their triggers, add, delete, reset and re-read packages, and install the selection on a
// Memory Stick. The object is made once, with the main window, and edits the emoticon store
// of the scan it is given (the dispatcher's): what the dialog changes in it is in effect at
// once, whether the dialog is closed with Enter (which also saves the catalogue) or with
// Cancel (which saves nothing). There is no OK button: Enter outside the trigger field and
// the buttons acts as OK. While the packages are read the dialog says so and offers nothing
// that would change them (Enter then saves nothing); it shows them once they are there.
class CManageEmoticonDlg : public QDialog {
    Q_OBJECT

  public:
    // The controls are made when the dialog is first polished (shown, measured or
    // ensurePolished()).
    explicit CManageEmoticonDlg(PackageScan& scan, QWidget* parent = nullptr);
    ~CManageEmoticonDlg() override;

    // The modal run, centred over the window of `owner`. The dialog has no parent widget: it
    // lives as long as the program, hidden between openings, and is no control of any window.
    int ExecOver(QWidget* owner);

    EmoticonStore& Store() { return store_; }
    const EmoticonStore& Store() const { return store_; }
    // The chosen model button, 0 to 3 from the top: the store's chosen model, so it is kept
    // between openings (and, with the catalogue, between runs).
    int modelIndex() const;
    // The package whose trigger the edit field edits; -1 for none.
    int currentIndex() const { return currentIndex_; }
    // The model bit a model button stands for; 0 for any other index.
    static std::uint32_t ModelBit(int modelIndex);
    // What the ticks do without a stick and what a stick is needed for, as the dialog says.
    static const char* const kTicksNote;

    // Enter outside the trigger field and the buttons: saves the catalogue and closes.
    void accept() override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    // Redraws the list from the store for the chosen model; the selected line stays selected
    // and becomes the one the edit field edits.
    void FillList();
    // Stores the edit field's text as the current package's trigger when it differs from it
    // (true then), and shows the trigger of the selected line.
    bool ApplyTriggerEdit();
    int SelectedRow() const;
    void ShowTrigger(int row);
    void OnModelChosen(int index);
    // The edit field shows the selected line's trigger, and edits it from now on; it is
    // disabled while no line is selected.
    void FollowSelection();
    void OnBoxToggled(QListWidgetItem* item);
    void OnInstall();

    PackageScan& scan_;
    EmoticonStore& store_;
    int currentIndex_ = -1;

    QButtonGroup* models_ = nullptr;
    ModelPictureCtrl* picture_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* triggerEdit_ = nullptr;
    QLabel* readingNote_ = nullptr;
    QList<QWidget*> storeControls_;  // what changes the store, off while it is read
};
