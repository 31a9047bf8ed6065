/*
 * Copies the dialog's values into `settings` only after OK. A "Connect Wi-Fi" followed by Cancel
 * has already gone through the owner, yet leaves `settings` unchanged.
 */
#include "aibo/ui/AiboLinkSettings.h"

#include "aibo/ui/AiboConfigDlg.h"
#include "aibo/ui/AiboSettingsOwner.h"

bool SelectAiboLink(QWidget* parent, CAiboLink& link, IAiboSettingsOwner& owner,
                    AiboLinkSettings& settings) {
    CAiboConfigDlg dialog(settings.aiboModel, settings.aiboChannel, settings.aiboAddress, &link,
                          &owner, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    settings.aiboModel = dialog.model();
    settings.aiboChannel = dialog.channel();
    settings.aiboAddress = dialog.address();
    owner.ApplyAiboSettings(settings.aiboModel, settings.aiboChannel, settings.aiboAddress);
    return true;
}
