// The dispatcher's conversations: delivering received messages (and letting the robot enact
// their emoticons), sending the lines typed, and opening conversations, answering a
// buddy's request on the way; and what the user does to buddies on the roster.

#include <QDateTime>

#include <algorithm>
#include <ctime>
#include <utility>

#include "app/Dispatcher.h"
#include "app/MessageTexts.h"
#include "chat/TriggerSearch.h"
#include "roster/Jid.h"

void Dispatcher::DeliverMessages() {
    // While a subscription question is open (ticks go on inside it), incoming messages stay
    // queued, in order: no second question comes on top of the first.
    if (subscriptionQuestions_ > 0 || session_ == nullptr) {
        return;
    }
    openedThisTick_ = 0;
    // Every conversation the messages need opens first (its window reading its past), then
    // the tick's lines go into the history in one transaction and into the windows.
    DeliverWaiting();
    SessionEvent event;
    while (session_->PopEvent(event) == 0) {
        RouteMessage(std::move(event));
    }
    ShowDelivered();
    TellWaiting();
}

void Dispatcher::ShowDelivered() {
    std::vector<ChatLine> lines = std::exchange(delivering_, {});
    RecordAndShow(lines);
}

void Dispatcher::RouteMessage(SessionEvent event) {
    const std::string bare = SplitJid(event.from).first;
    // A stranger's message leaves no trace, not even a main window brought back.
    const std::optional<std::size_t> item = rosterCopy_.FindItem(bare);
    if (!item) {
        return;
    }
    // Behind a buddy's messages that wait for the window, the next ones wait too.
    const std::string key = NormalizeJid(rosterCopy_[*item].jid);
    if (const auto waiting = waitingMessages_.find(key); waiting != waitingMessages_.end()) {
        waiting->second.push_back(std::move(event));
        return;
    }
    if (FindOpen(bare) == nullptr) {
        if (openedThisTick_ >= kOpenedPerTick) {
            waitingOrder_.push_back(key);
            waitingMessages_[key].push_back(std::move(event));
            return;
        }
        ++openedThisTick_;
    }
    DeliverMessage(event);
}

void Dispatcher::DeliverWaiting() {
    // Oldest first, while this tick may still open windows; a buddy whose conversation the
    // user opened meanwhile needs none. Each message is taken only as it is delivered, so
    // messages that come in a tick run inside a delivery (a question about a buddy) queue up
    // behind it.
    for (std::size_t i = 0; i < waitingOrder_.size();) {
        const std::string key = waitingOrder_[i];
        auto found = waitingMessages_.find(key);
        // Gone from the roster while the messages waited: they go with the buddy.
        if (found == waitingMessages_.end() || found->second.empty() ||
            !rosterCopy_.FindItem(key)) {
            if (found != waitingMessages_.end()) {
                waitingMessages_.erase(found);
            }
            waitingOrder_.erase(waitingOrder_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (FindOpen(key) == nullptr) {
            if (openedThisTick_ >= kOpenedPerTick) {
                ++i;
                continue;
            }
            ++openedThisTick_;
        }
        SessionEvent event = std::move(found->second.front());
        found->second.pop_front();
        DeliverMessage(event);
        // The lists may have changed inside the delivery: look again from the start.
        i = 0;
    }
}

std::size_t Dispatcher::WaitingConversations() const {
    return waitingOrder_.size();
}

void Dispatcher::TellWaiting() {
    const std::size_t waiting = WaitingConversations();
    if (waiting != toldWaiting_) {
        toldWaiting_ = waiting;
        emit ConversationsWaiting(waiting);
    }
}

void Dispatcher::DeliverMessage(const SessionEvent& event) {
    const std::string bare = SplitJid(event.from).first;
    if (FindOpen(bare) == nullptr && AsksFirst(bare)) {
        // What came before the question shows while it is open.
        ShowDelivered();
    }
    const Conversation* conversation = OpenForBuddy(bare, true);
    if (conversation == nullptr) {
        return;
    }
    delivering_.push_back(LineOf(event, ChatLine::Kind::Received, conversation->bareJid));
}

bool Dispatcher::AsksFirst(const std::string& bareJid) const {
    const std::optional<std::size_t> index = rosterCopy_.FindItem(bareJid);
    return index && rosterCopy_[*index].requestPending != 0;
}

ChatLine Dispatcher::LineOf(const SessionEvent& event, ChatLine::Kind kind,
                            const std::string& bareJid) {
    ChatLine line;
    line.kind = kind;
    line.bareJid = bareJid;
    line.from = event.from;
    line.text = event.body;
    line.shownAt = std::time(nullptr);
    // A line that came late (kept by the server while the user was away) stands where it
    // was sent.
    line.sentTime = event.sentTime;
    line.sentMs = event.sentTime ? static_cast<std::int64_t>(*event.sentTime) * 1000
                                 : QDateTime::currentMSecsSinceEpoch();
    line.id = event.id;
    line.archiveId = event.archiveId;
    return line;
}

bool Dispatcher::MayEnact(const std::string& bareJid) const {
    return enactEmoticons_ && enactPolicy_.ShouldEnact(bareJid);
}

void Dispatcher::Enact(std::vector<WaitingLine> lines) {
    // All of them in the queue before the first plays: the robot's answer is waited for,
    // and lines that come meanwhile queue up behind these.
    for (WaitingLine& line : lines) {
        if (MayEnact(line.bareJid)) {
            waitingEnactments_.push_back(std::move(line));
        }
    }
    EnactWaiting();
}

// The trigger search needs the packages: while they are read, lines wait. Playing waits for
// the robot with the event loop running, so lines that come meanwhile join the end of the
// queue rather than play before the one being played. Enact Emoticons and the buddy's
// choice are asked again when a line's turn comes.
void Dispatcher::EnactWaiting() {
    if (enacting_ || packageScan_.Reading()) {
        return;
    }
    enacting_ = true;
    while (!waitingEnactments_.empty()) {
        const WaitingLine line = std::move(waitingEnactments_.front());
        waitingEnactments_.pop_front();
        std::size_t index = 0;
        std::size_t position = 0;
        if (MayEnact(line.bareJid) &&
            FindPackageTrigger(
                emoticons_, line.body, [this](const EmoticonPackage& p) { return Playable(p); },
                index, position) == 0) {
            PlayPackage(index);
        }
        if (packageScan_.Reading()) {
            break;  // a refresh began meanwhile: the rest waits for its list
        }
    }
    enacting_ = false;
}

void Dispatcher::SendPendingLines() {
    const bool connected = Connected();
    std::vector<ChatLine> lines;
    // By index: a view may open or close conversations while it shows a line.
    for (std::size_t i = 0; i < conversations_.size(); ++i) {
        if (!connected) {
            ShowWaitingLines(i);
            continue;
        }
        if (conversations_[i].pendingLines.empty()) {
            continue;
        }
        Conversation& conversation = conversations_[i];
        // Typed from another account, a line is never sent in this one's name: it waits for
        // its own account's next login.
        const auto own = std::find_if(
            conversation.pendingLines.begin(), conversation.pendingLines.end(),
            [this](const PendingLine& pending) { return SameJid(pending.account, ownJid_); });
        if (own == conversation.pendingLines.end()) {
            continue;
        }
        PendingLine next = std::move(*own);
        const std::size_t place = static_cast<std::size_t>(own - conversation.pendingLines.begin());
        conversation.pendingLines.erase(own);
        ChatLine line;
        line.kind = ChatLine::Kind::Sent;
        line.bareJid = conversation.bareJid;
        line.from = ownJid_;
        line.text = std::move(next.text);
        line.typedAt = next.shownWaiting ? next.typedAt : 0;
        const SessionEvent message{ownJid_, line.bareJid, line.text, line.text};
        SessionEvent sent;
        const int result = Session().SendChatMessage(line.bareJid, message, &sent);
        line.id = sent.id;
        if (result != 0 && !Session().IsConnected()) {
            // Lost just now: it waits with the others, in its place.
            next.text = std::move(line.text);
            conversation.pendingLines.insert(
                conversation.pendingLines.begin() + static_cast<std::ptrdiff_t>(place),
                std::move(next));
            ShowWaitingLines(i);
            continue;
        }
        line.notSent = result != 0;
        line.sentMs = QDateTime::currentMSecsSinceEpoch();
        line.shownAt = static_cast<std::time_t>(line.sentMs / 1000);
        lines.push_back(std::move(line));
    }
    // The history keeps a line when it went (or failed to), not while it waits.
    RecordAndShow(lines);
}

void Dispatcher::ShowWaitingLines(std::size_t index) {
    // By index: the view may enter the dispatcher again (and open conversations) while it
    // shows a line.
    for (std::size_t i = 0; i < conversations_[index].pendingLines.size(); ++i) {
        PendingLine& pending = conversations_[index].pendingLines[i];
        // Another account's lines show in its own windows only.
        if (pending.shownWaiting || !SameJid(pending.account, ownJid_)) {
            continue;
        }
        pending.shownWaiting = true;
        ChatLine line;
        line.kind = ChatLine::Kind::Sent;
        line.bareJid = conversations_[index].bareJid;
        line.from = pending.account;
        line.text = pending.text;
        line.waiting = true;
        line.shownAt = pending.typedAt;
        emit LineAdded(line);
    }
}

void Dispatcher::CloseAccountConversations() {
    waitingOrder_.clear();
    waitingMessages_.clear();
    waitingPeerEvents_.clear();
    TellWaiting();
    // By index: a view may enter the dispatcher again while it closes a window.
    for (std::size_t i = 0; i < conversations_.size(); ++i) {
        Conversation& conversation = conversations_[i];
        // The buddy saw the account before go offline: no "gone" follows in this one's name.
        conversation.ownState = ChatState::Active;
        conversation.idleTicks = 0;
        conversation.buddyTyping = false;
        if (conversation.open) {
            conversation.open = false;
            emit ConversationClosed(conversation.bareJid);
        }
    }
}

std::size_t Dispatcher::UnsentLineCount() const {
    std::size_t count = 0;
    for (const Conversation& conversation : conversations_) {
        count += conversation.pendingLines.size();
    }
    return count;
}

void Dispatcher::EnterLine(const std::string& jid, const std::string& line) {
    if (Conversation* conversation = FindOpen(jid)) {
        conversation->pendingLines.push_back({line, std::time(nullptr), ownJid_});
        // The line will say the user is active in the conversation.
        conversation->ownState = ChatState::Active;
        conversation->idleTicks = 0;
    }
}

const Conversation* Dispatcher::FindConversation(const std::string& jid) const {
    const auto found = conversationIndex_.find(NormalizeJid(jid));
    return found == conversationIndex_.end() ? nullptr : &conversations_[found->second];
}

Conversation* Dispatcher::FindOpen(const std::string& jid) {
    const auto found = conversationIndex_.find(NormalizeJid(jid));
    if (found == conversationIndex_.end() || !conversations_[found->second].open) {
        return nullptr;
    }
    return &conversations_[found->second];
}

int Dispatcher::CloseConversation(const std::string& jid) {
    Conversation* conversation = FindOpen(jid);
    if (conversation == nullptr) {
        return 1;
    }
    // Lines typed and not sent yet still go.
    conversation->open = false;
    conversation->buddyTyping = false;
    // Left while typing: his client stops showing the user as typing.
    if (conversation->ownState == ChatState::Composing ||
        conversation->ownState == ChatState::Paused) {
        SendOwnState(*conversation, ChatState::Gone);
    }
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
    const std::string key = NormalizeJid(item.jid);
    auto found = conversationIndex_.find(key);
    if (found == conversationIndex_.end()) {
        found = conversationIndex_.emplace(key, conversations_.size()).first;
        conversations_.emplace_back();
    }
    Conversation& conversation = conversations_[found->second];
    conversation.bareJid = item.jid;
    conversation.open = true;
    emit ConversationOpened(item.jid);
}

bool Dispatcher::AnswerRequest(const RosterItem& item) {
    ++subscriptionQuestions_;
    const IUserQuestions::SubscriptionReply reply = Questions().AskSubscription(item);
    --subscriptionQuestions_;
    switch (reply.answer) {
        case IUserQuestions::SubscriptionAnswer::No:
            Session().SendUnsubscribed(item.jid);
            Session().SendUnsubscribed(item.jid);
            // A stranger goes; a buddy the user follows stays, only without the user's
            // presence.
            if (item.IsRequestOnly()) {
                RemoveBuddy(item.jid);
            }
            Session().DropRequestEntry(item.jid);
            break;
        case IUserQuestions::SubscriptionAnswer::Yes:
            AddBuddy(item.jid, reply.nickname, reply.group);
            Session().RequestRoster();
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
    Session().SetRosterItem(jid, nickname.empty() ? jid : nickname,
                            group.empty() ? kUnfiledGroup : group, true);
}

int Dispatcher::RemoveBuddy(const std::string& jid) {
    if (!rosterCopy_.FindItem(jid)) {
        return 1;
    }
    Session().RemoveRosterItem(jid);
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
    return Session().SetRosterItem(jid, newName, newGroup, false) == 0 ? 0 : 1;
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
