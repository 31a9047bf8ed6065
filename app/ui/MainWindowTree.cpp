// The main window's side of the buddy tree: the roster copy the session's changes reach,
// filling the tree from it on the dispatcher's tick, and deleting a buddy.
#include "app/ui/MainWindowDlg.h"
#include "roster/ui/TreeEntryMap.h"

int CMainWindowDlg::OnRosterChanged(RosterList* list) {
    CMainWindowDlg* window = Current();
    if (window == nullptr || list == nullptr) {
        return 0;
    }
    if (list == &window->session.Roster()) {
        // The session reports every single change, a fetched roster of n items n times.
        // Its list lives as long as this window, so the next tick copies it once.
        window->rosterCopyStale_ = true;
    } else {
        window->rosterCopy = *list;
        window->rosterCopyStale_ = false;
    }
    window->rosterDirty = true;
    return 0;
}

void CMainWindowDlg::RebuildTree() {
    // Every reported change set rosterDirty, so the tick that rebuilds is the one that
    // takes the copy: the tree and the copy agree with the session on each tick.
    if (rosterCopyStale_) {
        rosterCopy = session.Roster();
        rosterCopyStale_ = false;
    }
    if (rosterCopy.count() == 0) {
        rosterTree->DeleteAllNodes();
        return;
    }
    for (std::size_t i = 0; i < rosterCopy.count(); ++i) {
        const RosterItem& item = rosterCopy[i];
        const bool request = item.requestPending != 0;
        const int resources = static_cast<int>(item.resources.size());
        if (resources == 0) {
            rosterTree->AddBuddyNode(item.ItemLabel(true, 0), item.group, PresenceOffline, request);
            continue;
        }
        // A buddy online through several resources gets one entry for each, "name/resource".
        for (int k = 1; k <= resources; ++k) {
            rosterTree->AddBuddyNode(item.ItemLabel(true, resources > 1 ? k : 0), item.group,
                                     item.resources[k - 1].state, request);
        }
    }
}

int CMainWindowDlg::DeleteBuddy(const std::string& label, const std::string&) {
    if (LabelMap().Lookup(label) == nullptr) {
        return 1;
    }
    // The roster item goes when the server confirms the removal with a push.
    RosterItem item;
    if (rosterCopy.FindByLabel(label, item) == 0) {
        session.RemoveRosterItem(item.jid);
    }
    rosterTree->DeleteBuddyNode(label);
    return 0;
}

int CMainWindowDlg::FindByLabel(const std::string& label, RosterItem& item) const {
    return rosterCopy.FindByLabel(label, item);
}
