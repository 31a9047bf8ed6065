// The main window's buddy tree: filled from the dispatcher's roster copy when a tick finds
// it changed, and what the user does to buddies there (delete, rename, file under another
// group), handed to the dispatcher.
#include <algorithm>

#include "app/ui/MainWindowDlg.h"
#include "roster/ui/RosterTreeCtrl.h"

void CMainWindowDlg::RebuildTree() {
    const RosterList& roster = dispatcher_.RosterCopy();
    if (roster.count() == 0) {
        rosterTree_->DeleteAllNodes();
        return;
    }
    rosterTree_->BeginRebuild();
    for (std::size_t i = 0; i < roster.count(); ++i) {
        const RosterItem& item = roster[i];
        const bool request = item.requestPending != 0;
        // A device the buddy left keeps its resource in the roster, offline, but no entry.
        const auto there = [](const ResourceEntry& resource) {
            return resource.state != PresenceOffline;
        };
        if (std::count_if(item.resources.begin(), item.resources.end(), there) <= 1) {
            // One entry for the buddy, with the presence that stands for him.
            const ResourceEntry* shown = item.ShownResource();
            rosterTree_->AddBuddyNode(item.jid, item.ItemLabel(true, 0), item.group,
                                      shown == nullptr ? PresenceOffline : shown->state, request);
            continue;
        }
        // A buddy there through several resources gets one entry for each, "name/resource".
        for (int k = 1; k <= static_cast<int>(item.resources.size()); ++k) {
            if (there(item.resources[k - 1])) {
                rosterTree_->AddBuddyNode(item.ItemLabel(false, k), item.ItemLabel(true, k),
                                          item.group, item.resources[k - 1].state, request);
            }
        }
    }
    // What the roster no longer holds goes, a buddy's request answered or a resource gone.
    rosterTree_->EndRebuild();
}

int CMainWindowDlg::DeleteBuddy(const std::string& jid) {
    if (rosterTree_->DeleteBuddyNodes(jid) != 0) {
        return 1;
    }
    dispatcher_.RemoveBuddy(jid);
    return 0;
}

int CMainWindowDlg::FindItem(const std::string& jid, RosterItem& item) const {
    return dispatcher_.FindItem(jid, item);
}

int CMainWindowDlg::RenameBuddy(const std::string& jid, const std::string& name) {
    return dispatcher_.RenameBuddy(jid, name);
}

int CMainWindowDlg::MoveBuddy(const std::string& jid, const std::string& group) {
    return dispatcher_.MoveBuddy(jid, group);
}

int CMainWindowDlg::RenameGroup(const std::string& group, const std::string& name) {
    return dispatcher_.RenameGroup(group, name);
}
