// The dispatcher's conversations: delivering received messages (and letting the robot enact
// their emoticons), sending the lines typed, and opening conversations, answering a
// buddy's request on the way; and what the user does to buddies on the roster.

#include <QDateTime>

#include <ctime>

#include "app/Dispatcher.h"
#include "app/MessageTexts.h"
#include "chat/TriggerSearch.h"
#include "roster/Jid.h"

namespace {

// The conversation with the buddy of that JID in the list, open or not; none.
template <typename List>
auto FindIn(List& conversations, const std::string& jid) -> decltype(&conversations[0]) {
    for (auto& conversation : conversations) {
        if (SameJid(conversation.bareJid, jid)) {
            return &conversation;
        }
    }
    return nullptr;
}

}  // namespace

void Dispatcher::DeliverMessages() {
    // While a subscription question is open (ticks go on inside it), incoming messages stay
    // queued, in order: no second question comes on top of the first.
    if (subscriptionQuestions_ > 0) {
        return;
    }
    // Every conversation the messages need opens first (its window reading its past), then
    // the lines go into the history in one transaction and into the windows.
    std::vector<ChatLine> lines;
    SessionEvent event;
    while (session_.PopEvent(event) == 0) {
        if (AsksFirst(event)) {
            // What came before the question shows while it is open.
            RecordAndShow(lines);
            lines.clear();
        }
        if (std::optional<ChatLine> line = ReceivedLine(event)) {
            lines.push_back(std::move(*line));
        }
    }
    RecordAndShow(lines);
}

bool Dispatcher::AsksFirst(const SessionEvent& event) const {
    const std::string bare = SplitJid(event.from).first;
    if (FindIn(conversations_, bare) != nullptr && FindIn(conversations_, bare)->open) {
        return false;
    }
    const std::optional<std::size_t> index = rosterCopy_.FindItem(bare);
    return index && rosterCopy_[*index].requestPending != 0;
}

std::optional<ChatLine> Dispatcher::ReceivedLine(const SessionEvent& event) {
    const std::string bare = SplitJid(event.from).first;
    if (FindOpen(bare) == nullptr) {
        // A stranger's message leaves no trace, not even a main window brought back.
        if (!rosterCopy_.FindItem(bare)) {
            return std::nullopt;
        }
        emit AttentionWanted();
        OpenChatForJid(bare);
    }
    // Still none: the user refused the buddy's request.
    const Conversation* conversation = FindOpen(bare);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    return LineOf(event, ChatLine::Kind::Received, conversation->bareJid);
}

ChatLine Dispatcher::LineOf(const SessionEvent& event, ChatLine::Kind kind,
                            const std::string& bareJid) {
    ChatLine line;
    line.kind = kind;
    line.bareJid = bareJid;
    line.from = event.from;
    line.text = event.body;
    // A line delivered late (kept by the server while the user was away) shows when it
    // was sent.
    line.sentMs = event.sentTime ? static_cast<std::int64_t>(*event.sentTime) * 1000
                                 : QDateTime::currentMSecsSinceEpoch();
    line.shownAt = static_cast<std::time_t>(line.sentMs / 1000);
    line.stanzaId = event.id;
    line.archiveId = event.archiveId;
    return line;
}

void Dispatcher::Enact(const std::string& bareJid, const std::string& body) {
    if (!enactEmoticons_ || !enactPolicy_.ShouldEnact(bareJid)) {
        return;
    }
    int number = 0;
    std::size_t position = 0;
    if (FindTrigger(emoticons_, body, number, position) == 0) {
        aiboLink_.PlayEmoticon(number);
    }
}

void Dispatcher::SendPendingLines() {
    std::vector<ChatLine> lines;
    // By index: a view may open or close conversations while it shows a line.
    for (std::size_t i = 0; i < conversations_.size(); ++i) {
        Conversation& conversation = conversations_[i];
        if (!conversation.open || conversation.pendingLines.empty()) {
            continue;
        }
        ChatLine line;
        line.kind = ChatLine::Kind::Sent;
        line.bareJid = conversation.bareJid;
        line.from = ownJid_;
        line.text = std::move(conversation.pendingLines.front());
        conversation.pendingLines.pop_front();
        const SessionEvent message{ownJid_, line.bareJid, line.text, line.text};
        SessionEvent sent;
        line.notSent = session_.SendChatMessage(line.bareJid, message, &sent) != 0;
        line.stanzaId = sent.id;
        line.sentMs = QDateTime::currentMSecsSinceEpoch();
        line.shownAt = static_cast<std::time_t>(line.sentMs / 1000);
        lines.push_back(std::move(line));
    }
    RecordAndShow(lines);
}

void Dispatcher::EnterLine(const std::string& jid, const std::string& line) {
    if (Conversation* conversation = FindOpen(jid)) {
        conversation->pendingLines.push_back(line);
    }
}

const Conversation* Dispatcher::FindConversation(const std::string& jid) const {
    return FindIn(conversations_, jid);
}

Conversation* Dispatcher::FindOpen(const std::string& jid) {
    Conversation* conversation = FindIn(conversations_, jid);
    return conversation != nullptr && conversation->open ? conversation : nullptr;
}

int Dispatcher::CloseConversation(const std::string& jid) {
    Conversation* conversation = FindOpen(jid);
    if (conversation == nullptr) {
        return 1;
    }
    conversation->open = false;
    conversation->pendingLines.clear();
    return 0;
}

void Dispatcher::OpenConversation(const std::string& jid) {
    RosterItem item;
    if (FindItem(jid, item) != 0) {
        item = RosterItem();
        item.jid = NormalizeJid(SplitJid(jid).first);
    }
    OpenChat(item);
}

void Dispatcher::OpenChatForJid(const std::string& jid) {
    RosterItem item;
    if (FindItem(jid, item) == 0) {
        OpenChat(item);
    }
}

void Dispatcher::OpenChat(RosterItem item) {
    if (item.requestPending != 0 && !AnswerRequest(item)) {
        return;
    }
    if (const Conversation* open = FindOpen(item.jid)) {
        emit ConversationFocused(open->bareJid);
        return;
    }
    Conversation* conversation = FindIn(conversations_, item.jid);
    if (conversation == nullptr) {
        conversation = &conversations_.emplace_back();
    }
    conversation->bareJid = item.jid;
    conversation->open = true;
    emit ConversationOpened(item.jid);
}

bool Dispatcher::AnswerRequest(const RosterItem& item) {
    ++subscriptionQuestions_;
    const IUserQuestions::SubscriptionReply reply = Questions().AskSubscription(item);
    --subscriptionQuestions_;
    switch (reply.answer) {
        case IUserQuestions::SubscriptionAnswer::No:
            session_.SendUnsubscribed(item.jid);
            session_.SendUnsubscribed(item.jid);
            // A stranger goes; a buddy the user follows stays, only without the user's
            // presence.
            if (item.IsRequestOnly()) {
                RemoveBuddy(item.jid);
            }
            session_.DropRequestEntry(item.jid);
            break;
        case IUserQuestions::SubscriptionAnswer::Yes:
            AddBuddy(item.jid, reply.nickname, reply.group);
            session_.RequestRoster();
            break;
        case IUserQuestions::SubscriptionAnswer::Later:
            break;  // the request stays, so the question comes back the next time
    }
    // The answer changed the session's list; the next message of this tick must find the
    // request answered, not pending.
    RefreshRosterCopy();
    return reply.answer != IUserQuestions::SubscriptionAnswer::No;
}

int Dispatcher::FindItem(const std::string& jid, RosterItem& item) const {
    const std::optional<std::size_t> index = rosterCopy_.FindItem(jid);
    if (!index) {
        return 1;
    }
    item = rosterCopy_[*index];
    return 0;
}

void Dispatcher::AddBuddy(const std::string& jid, const std::string& nickname,
                          const std::string& group) {
    session_.SetRosterItem(jid, nickname.empty() ? jid : nickname,
                           group.empty() ? kUnfiledGroup : group, true);
}

int Dispatcher::RemoveBuddy(const std::string& jid) {
    if (!rosterCopy_.FindItem(jid)) {
        return 1;
    }
    session_.RemoveRosterItem(jid);
    return 0;
}

int Dispatcher::SaveRosterItem(const std::string& jid, const std::string* name,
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
    return session_.SetRosterItem(jid, newName, newGroup, false) == 0 ? 0 : 1;
}

int Dispatcher::RenameBuddy(const std::string& jid, const std::string& name) {
    return SaveRosterItem(jid, &name, nullptr);
}

int Dispatcher::MoveBuddy(const std::string& jid, const std::string& group) {
    return SaveRosterItem(jid, nullptr, &group);
}

int Dispatcher::RenameGroup(const std::string& group, const std::string& name) {
    int saved = 0;
    for (std::size_t i = 0; i < rosterCopy_.count(); ++i) {
        if (rosterCopy_[i].group == group &&
            SaveRosterItem(rosterCopy_[i].jid, nullptr, &name) == 0) {
            ++saved;
        }
    }
    return saved > 0 ? 0 : 1;
}
