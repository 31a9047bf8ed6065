#pragma once

#include <string>

struct RosterItem;

// What the buddy tree asks of the window that owns it (the main window).
class IRosterTreeOwner {
  public:
    virtual ~IRosterTreeOwner() = default;
    // Opens the chat with the buddy of the selected entry.
    virtual void ChatWithSelected() = 0;
    // Removes the buddy entry with that label (and the buddy, when a roster item matches):
    // 0 done, 1 the label has no entry. `group` is the group the entry is shown in; labels
    // are unique in the tree, so the entry is found without it.
    virtual int DeleteBuddy(const std::string& label, const std::string& group) = 0;
    virtual void ShowNotImplemented() = 0;
    // The owner's roster copy looked up by name or JID: 0 and the item, or 1.
    virtual int FindByLabel(const std::string& label, RosterItem& item) const = 0;
};
