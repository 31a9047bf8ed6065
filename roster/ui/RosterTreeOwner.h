#pragma once

#include <string>

struct RosterItem;

// What the buddy tree asks of the window that owns it (the main window). Buddies are named
// by their bare JID, whatever their entries show.
class IRosterTreeOwner {
  public:
    virtual ~IRosterTreeOwner() = default;
    // Opens the chat with the buddy of the selected entry.
    virtual void ChatWithSelected() = 0;
    // Removes the buddy (from the server's roster, when it is on it) and its entries:
    // 0 done, 1 the tree has no entry of that JID.
    virtual int DeleteBuddy(const std::string& jid) = 0;
    // Deletes the conversation with the buddy from the history, once the user agreed.
    virtual void DeleteHistory(const std::string& jid) = 0;
    virtual void ShowNotImplemented() = 0;
    // The owner's roster copy looked up by JID: 0 and the item, or 1.
    virtual int FindItem(const std::string& jid, RosterItem& item) const = 0;
    // Saves the buddy's nickname on the server's roster (empty: none, the JID shows), its
    // group kept: 0 sent, 1 not (no such buddy, only a request, not connected).
    virtual int RenameBuddy(const std::string& jid, const std::string& name) = 0;
    // Saves the buddy's group on the server's roster, its nickname kept: 0 sent, 1 not.
    virtual int MoveBuddy(const std::string& jid, const std::string& group) = 0;
    // Saves `name` as the group of every buddy filed under `group`: 0 sent, 1 not.
    virtual int RenameGroup(const std::string& group, const std::string& name) = 0;
};
