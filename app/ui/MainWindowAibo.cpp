// The main window's robot commands: the link settings, and trying an emoticon.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "aibo/ui/AiboLinkSettings.h"
#include "app/ui/MainWindowDlg.h"
#include "platform/ui/DialogControls.h"

void CMainWindowDlg::SelectAiboLink() {
    AiboLinkSettings chosen = dispatcher_.AiboSettings();
    if (::SelectAiboLink(this, dispatcher_.AiboLink(), *this, chosen)) {
        dispatcher_.StoreAiboLink(chosen);
    }
}

void CMainWindowDlg::ApplyAiboSettings(int model, int channel, const std::string& address) {
    dispatcher_.ApplyAiboSettings(model, channel, address);
}

// The "&Test Emoticon" entry becomes a submenu of the playable packages (installed ones,
// and with the Sound channel those ticked for the chosen model) among the first 101 list
// positions, each under the command id of its position; while the packages are read, it
// says so.
void CMainWindowDlg::BuildTestEmoticonMenu() {
    QAction* entry = FindCommand(menuBar_, ID_TEST_EMOTICON);
    if (entry == nullptr) {
        return;
    }
    // Filled anew in place: it may be open.
    QMenu* submenu = entry->menu();
    if (submenu == nullptr) {
        submenu = new QMenu(this);
        entry->setMenu(submenu);
    }
    submenu->clear();
    if (dispatcher_.EmoticonScan().Reading()) {
        submenu->addAction(QString::fromUtf8(READING_PACKAGES_TEXT))->setEnabled(false);
        return;
    }
    const auto& packages = dispatcher_.Emoticons().packages;
    const std::size_t count =
        std::min<std::size_t>(packages.size(), ID_TEST_EMOTICON_LAST - ID_TEST_EMOTICON_FIRST + 1);
    for (std::size_t position = 0; position < count; ++position) {
        if (!dispatcher_.Playable(packages[position])) {
            continue;
        }
        const int id = ID_TEST_EMOTICON_FIRST + static_cast<int>(position);
        // A file name, not a mnemonic: "&" stays a character.
        AddCommand(submenu,
                   QString::fromStdString(packages[position].fileName)
                       .replace(QStringLiteral("&"), QStringLiteral("&&")),
                   id, QStringLiteral("testEmoticon%1Action").arg(position), this);
    }
}

void CMainWindowDlg::TestEmoticon(int commandId) {
    dispatcher_.PlayPackage(static_cast<std::size_t>(commandId - ID_TEST_EMOTICON_FIRST));
}
