// The main window's side of the buddy tree: the roster copy the session's changes reach,
// filling the tree from it on the dispatcher's tick, and deleting a buddy.
#include "app/ui/MainWindowDlg.h"
#include "roster/ui/RosterTreeCtrl.h"

int CMainWindowDlg::OnRosterChanged(RosterList* list) {
    if (list == nullptr) {
        return 0;
    }
    if (list == &session_.Roster()) {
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
        rosterCopy_ = session_.Roster();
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
        if (resources == 0) {
            rosterTree_->AddBuddyNode(item.ItemLabel(true, 0), item.group, PresenceOffline,
                                      request);
            continue;
        }
        // A buddy online through several resources gets one entry for each, "name/resource".
        for (int k = 1; k <= resources; ++k) {
            rosterTree_->AddBuddyNode(item.ItemLabel(true, resources > 1 ? k : 0), item.group,
                                      item.resources[k - 1].state, request);
        }
    }
    // What the roster no longer holds goes, a buddy's request answered or a label changed.
    rosterTree_->EndRebuild();
}

int CMainWindowDlg::DeleteBuddy(const std::string& label, const std::string&) {
    if (rosterTree_->LabelEntry(label) == nullptr) {
        return 1;
    }
    // The roster item goes when the server confirms the removal with a push.
    RosterItem item;
    if (rosterCopy_.FindByLabel(label, item) == 0) {
        session_.RemoveRosterItem(item.jid);
    }
    rosterTree_->DeleteBuddyNode(label);
    return 0;
}

int CMainWindowDlg::FindByLabel(const std::string& label, RosterItem& item) const {
    return rosterCopy_.FindByLabel(label, item);
}
