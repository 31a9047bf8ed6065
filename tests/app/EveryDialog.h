#pragma once

// Every dialog of the program by a short name, made as the program makes it, for tests that
// go through them all.

#include <QStringList>
#include <QTest>
#include <memory>

#include "aibo/AiboLink.h"
#include "aibo/ui/AiboConfigDlg.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/AddBuddyDlg.h"
#include "app/ui/CreateAccountDlg.h"
#include "app/ui/LoginDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SearchHistoryDlg.h"
#include "app/ui/SubscriptionRequestDlg.h"
#include "emoticons/ui/ManageEmoticonDlg.h"

// Each dialog as the program opens it; the AIBO Configuration dialog with a link but no
// owner, so that "Connect Wi-Fi" connects nowhere.
inline std::unique_ptr<QDialog> MakeDialog(const QString& name, CAiboLink& link) {
    if (name == "login") {
        return std::make_unique<CLoginDlg>(nullptr);
    }
    if (name == "create account") {
        return std::make_unique<CCreateAccountDlg>();
    }
    if (name == "add buddy") {
        return std::make_unique<CAddBuddyDlg>();
    }
    if (name == "subscription request") {
        return std::make_unique<CSubscriptionRequestDlg>();
    }
    if (name == "preferences") {
        return std::make_unique<CPreferencesDlg>();
    }
    if (name == "about") {
        return std::make_unique<CAboutDlg>();
    }
    if (name == "AIBO configuration") {
        return std::make_unique<CAiboConfigDlg>(4, 2, "", &link, nullptr);
    }
    if (name == "search history") {
        static ConversationHistory history({});
        return std::make_unique<SearchHistoryDlg>(history,
                                                  [](const std::string& jid) { return jid; });
    }
    if (name == "select emoticons") {
        static EmoticonStore store;
        static PackageScan scan(store);
        // "Re&fresh" pressed by an earlier case reads on: its buttons are off until it ends.
        if (!QTest::qWaitFor([] { return !scan.Reading(); })) {
            qWarning("the emoticon packages are still being read");
        }
        auto dialog = std::make_unique<CManageEmoticonDlg>(scan);
        dialog->ensurePolished();  // makes its controls, which the tests reach before showing
        return dialog;
    }
    return std::make_unique<CMainWindowDlg>();
}

inline const QStringList kDialogs = {
    "login", "create account",     "add buddy",        "subscription request", "preferences",
    "about", "AIBO configuration", "select emoticons", "search history",       "main window"};
