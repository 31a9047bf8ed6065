/*
 * Carries six settings between the dialog's public fields and its check boxes. The owner sets the
 * fields before the first show, showEvent copies them into the boxes, and accept copies the boxes
 * back. Leaving by Escape goes through reject, so the fields keep the values they came with.
 */
#include "app/ui/PreferencesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/ui/DialogControls.h"

// The boxes are created in the order in which the layout lists them, which is also their Tab
// order. A box added later needs a line here, in showEvent and in accept, or its field is never
// exchanged.
CPreferencesDlg::CPreferencesDlg(QWidget* parent)
    : QDialog(parent),
      startMinimizedBox_(new QCheckBox(QStringLiteral("Start Minimized"), this)),
      hideWhenMinimizedBox_(new QCheckBox(QStringLiteral("Hide when Minimized"), this)),
      showNotificationsBox_(
          new QCheckBox(QStringLiteral("Show a notification for new messages"), this)),
      reconnectBox_(new QCheckBox(QStringLiteral("Reconnect automatically"), this)),
      operatingSystemBox_(new QCheckBox(
          QStringLiteral("Name my operating system when asked which software I use"), this)),
      keepHistoryBox_(new QCheckBox(QStringLiteral("Keep a history of conversations"), this)) {
    setWindowTitle(QStringLiteral("Pawpalio Preferences"));
    NameControl(startMinimizedBox_, "startMinimizedCheckBox", IDC_START_MINIMIZED);
    NameControl(hideWhenMinimizedBox_, "hideWhenMinimizedCheckBox", IDC_HIDE_WHEN_MINIMIZED);
    NameControl(showNotificationsBox_, "showNotificationsCheckBox", IDC_SHOW_NOTIFICATIONS);
    NameControl(reconnectBox_, "reconnectCheckBox", IDC_RECONNECT);
    NameControl(operatingSystemBox_, "showOperatingSystemCheckBox", IDC_SHOW_OPERATING_SYSTEM);
    NameControl(keepHistoryBox_, "keepHistoryCheckBox", IDC_KEEP_HISTORY);
    operatingSystemBox_->setToolTip(
        QStringLiteral("Anyone may ask Pawpalio which program you chat with; its answer then "
                       "also names the operating system and its version."));
    keepHistoryBox_->setToolTip(
        QStringLiteral("Chat windows open with their past, and Search History finds it. The "
                       "history stays on this computer; switched off, nothing more is kept "
                       "and what was kept stays until you delete it."));
    // Wide enough for the title to show whole.
    startMinimizedBox_->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startMinimizedBox_);
    layout->addWidget(hideWhenMinimizedBox_);
    layout->addWidget(showNotificationsBox_);
    layout->addWidget(reconnectBox_);
    layout->addWidget(operatingSystemBox_);
    layout->addWidget(keepHistoryBox_);
    layout->addSpacing(8);
    layout->addWidget(OkCancelButtons(this, QStringLiteral("OK")));
    MakeFixedDialog(this);
}

// Runs at each show, also when a minimized dialog is restored, but fills the boxes at the first
// one only. Without the flag, a box ticked and not yet confirmed would fall back to its field's
// old value.
void CPreferencesDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        startMinimizedBox_->setChecked(startMinimized);
        hideWhenMinimizedBox_->setChecked(hideWhenMinimized);
        showNotificationsBox_->setChecked(showNotifications);
        reconnectBox_->setChecked(reconnectAutomatically);
        operatingSystemBox_->setChecked(showOperatingSystem);
        keepHistoryBox_->setChecked(keepHistory);
    }
    QDialog::showEvent(event);
}

// The fields are written before QDialog::accept, which ends exec and emits accepted, so whoever
// acts on either reads the new values.
void CPreferencesDlg::accept() {
    hideWhenMinimized = hideWhenMinimizedBox_->isChecked();
    startMinimized = startMinimizedBox_->isChecked();
    showNotifications = showNotificationsBox_->isChecked();
    reconnectAutomatically = reconnectBox_->isChecked();
    showOperatingSystem = operatingSystemBox_->isChecked();
    keepHistory = keepHistoryBox_->isChecked();
    QDialog::accept();
}
