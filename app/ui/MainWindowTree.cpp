// The main window's side of the buddy tree: the roster copy the session's changes reach,
// filling the tree from it on the dispatcher's tick, and what the user does to buddies
// there (delete, rename, file under another group), saved on the server's roster.
#include "app/MessageTexts.h"
#include "app/ui/MainWindowDlg.h"
#include "roster/ui/RosterTreeCtrl.h"

int CMainWindowDlg::OnRosterChanged(RosterList* list) {
    if (list == nullptr) {
        return 0;
    }
    if (list == &Session().Roster()) {
        // The session reports every single change, a fetched roster of n items n times.
        // Its list lives as long as this window, so it is copied once, when next needed.
        rosterCopyStale_ = true;
    } else {
        rosterCopy_ = *list;
        rosterCopyStale_ = false;
    }
    rosterDirty_ = true;
    return 0;
}

void CMainWindowDlg::RefreshRosterCopy() {
    if (rosterCopyStale_) {
        rosterCopy_ = Session().Roster();
        rosterCopyStale_ = false;
    }
}

void CMainWindowDlg::RebuildTree() {
    // Every reported change set rosterDirty, so the tick that rebuilds takes the copy at
    // the latest: the tree and the copy agree with the session on each tick.
    RefreshRosterCopy();
    if (rosterCopy_.count() == 0) {
        rosterTree_->DeleteAllNodes();
        return;
    }
    rosterTree_->BeginRebuild();
    for (std::size_t i = 0; i < rosterCopy_.count(); ++i) {
        const RosterItem& item = rosterCopy_[i];
        const bool request = item.requestPending != 0;
        const int resources = static_cast<int>(item.resources.size());
        if (resources <= 1) {
            const int state = resources == 0 ? PresenceOffline : item.resources[0].state;
            rosterTree_->AddBuddyNode(item.jid, item.ItemLabel(true, 0), item.group, state,
                                      request);
            continue;
        }
        // A buddy online through several resources gets one entry for each, "name/resource".
        for (int k = 1; k <= resources; ++k) {
            rosterTree_->AddBuddyNode(item.ItemLabel(false, k), item.ItemLabel(true, k), item.group,
                                      item.resources[k - 1].state, request);
        }
    }
    // What the roster no longer holds goes, a buddy's request answered or a resource gone.
    rosterTree_->EndRebuild();
}

int CMainWindowDlg::DeleteBuddy(const std::string& jid) {
    if (rosterTree_->DeleteBuddyNodes(jid) != 0) {
        return 1;
    }
    // The roster item goes when the server confirms the removal with a push.
    if (rosterCopy_.FindItem(jid)) {
        Session().RemoveRosterItem(jid);
    }
    return 0;
}

int CMainWindowDlg::FindItem(const std::string& jid, RosterItem& item) const {
    const std::optional<std::size_t> index = rosterCopy_.FindItem(jid);
    if (!index) {
        return 1;
    }
    item = rosterCopy_[*index];
    return 0;
}

int CMainWindowDlg::SaveRosterItem(const std::string& jid, const std::string* name,
                                   const std::string* group) {
    RosterItem item;
    if (FindItem(jid, item) != 0 || item.IsRequestOnly()) {
        return 1;
    }
    // Like a buddy added without a nickname, one whose name is taken away shows its JID.
    const std::string newName = name == nullptr ? item.name : name->empty() ? jid : *name;
    const std::string newGroup = group == nullptr ? item.group
                                 : group->empty() ? std::string(kUnfiledGroup)
                                                  : *group;
    return Session().SetRosterItem(jid, newName, newGroup, false) == 0 ? 0 : 1;
}

int CMainWindowDlg::RenameBuddy(const std::string& jid, const std::string& name) {
    return SaveRosterItem(jid, &name, nullptr);
}

int CMainWindowDlg::MoveBuddy(const std::string& jid, const std::string& group) {
    return SaveRosterItem(jid, nullptr, &group);
}

int CMainWindowDlg::RenameGroup(const std::string& group, const std::string& name) {
    int saved = 0;
    for (std::size_t i = 0; i < rosterCopy_.count(); ++i) {
        if (rosterCopy_[i].group == group &&
            SaveRosterItem(rosterCopy_[i].jid, nullptr, &name) == 0) {
            ++saved;
        }
    }
    return saved > 0 ? 0 : 1;
}
