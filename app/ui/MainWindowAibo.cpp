// The main window's robot commands: the link settings, pausing, and trying an emoticon.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/MainWindowDlg.h"
#include "platform/ui/DialogControls.h"
#include "settings/SettingsStore.h"

void CMainWindowDlg::SelectAiboLink() {
    if (::SelectAiboLink(this, aiboLink_, *this, aibo_)) {
        CSettingsStore::StoreAiboLink({aibo_.aiboModel, aibo_.aiboChannel, aibo_.aiboAddress});
    }
}

void CMainWindowDlg::LoadAiboLink() {
    const std::optional<StoredAiboLink> stored = CSettingsStore::LoadAiboLink();
    aiboLinkStored_ = stored.has_value();
    if (stored) {
        aibo_ = {stored->model, stored->channel, stored->address};
    }
}

void CMainWindowDlg::ApplyStoredAiboLink() {
    // Nothing confirmed yet: the link stays as it starts, on the Sound channel.
    if (aiboLinkStored_) {
        ApplyAiboSettings(aibo_.aiboModel, aibo_.aiboChannel, aibo_.aiboAddress);
    }
}

void CMainWindowDlg::ApplyAiboSettings(int model, int channel, const std::string& address) {
    ::ApplyAiboSettings(aiboLink_, model, channel, address);
}

// The "&Test Emoticon" entry becomes a submenu of the installed packages among the first
// 101 list positions, each under the command id of its position.
void CMainWindowDlg::BuildTestEmoticonMenu() {
    QAction* entry = menuBar_->findChild<QAction*>(ControlName(ID_TEST_EMOTICON));
    if (entry == nullptr) {
        return;
    }
    auto* submenu = new QMenu(this);
    const auto& packages = Emoticons().packages;
    const std::size_t count =
        std::min<std::size_t>(packages.size(), ID_TEST_EMOTICON_LAST - ID_TEST_EMOTICON_FIRST + 1);
    for (std::size_t position = 0; position < count; ++position) {
        if (packages[position].mcid == 0) {
            continue;
        }
        const int id = ID_TEST_EMOTICON_FIRST + static_cast<int>(position);
        // A file name, not a mnemonic: "&" stays a character.
        AddCommand(submenu,
                   QString::fromStdString(packages[position].fileName)
                       .replace(QStringLiteral("&"), QStringLiteral("&&")),
                   id, this);
    }
    if (QMenu* old = entry->menu()) {
        old->deleteLater();
    }
    entry->setMenu(submenu);
}

void CMainWindowDlg::TestEmoticon(int commandId) {
    const std::size_t position = static_cast<std::size_t>(commandId - ID_TEST_EMOTICON_FIRST);
    const auto& packages = Emoticons().packages;
    // The package may have gone, or lost its installation, since the menu was built.
    if (position >= packages.size() || packages[position].mcid == 0) {
        return;
    }
    aiboLink_.PlayEmoticon(packages[position].mcid - FIRST_MCID);
}
