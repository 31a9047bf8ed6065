// What buddies' messages say besides their lines, shown in their conversations: chat states,
// receipts, bounces, invitations and the lines the user wrote on other devices; and the
// user's own chat states, told to the buddy while the user types.

#include <ctime>
#include <set>
#include <variant>

#include "app/Dispatcher.h"
#include "app/MessageTexts.h"
#include "roster/Jid.h"

void Dispatcher::DeliverPeerEvents() {
    // Like messages, they wait while a subscription question is open: a notice may open a
    // conversation, which may ask again.
    if (subscriptionQuestions_ > 0 || session_ == nullptr) {
        return;
    }
    // Those that waited for their conversation to open come first, and a buddy's later ones
    // wait behind them; the tick opens no more conversations than it may for messages.
    std::deque<PeerEvent> events;
    events.swap(waitingPeerEvents_);
    PeerEvent event;
    while (session_->PopPeerEvent(event) == 0) {
        events.push_back(std::move(event));
    }
    std::set<std::string> waiting;  // buddies, by NormalizeJid
    for (PeerEvent& next : events) {
        const std::string buddy = NormalizeJid(BuddyOf(next));
        if (waiting.count(buddy) != 0 ||
            !std::visit([this](const auto& e) { return Show(e); }, next)) {
            waiting.insert(buddy);
            waitingPeerEvents_.push_back(std::move(next));
        }
    }
    // A flood keeps its newest, as the session's queue does.
    while (waitingPeerEvents_.size() > XmppSession::kPeerEventLimit) {
        waitingPeerEvents_.pop_front();
    }
    // The lines from other devices, kept in the history like the others.
    ShowDelivered();
}

bool Dispatcher::TakeOpening(const std::string& bareJid) {
    if (FindOpen(bareJid) != nullptr || !rosterCopy_.FindItem(bareJid)) {
        return true;  // nothing to open: shown, or going nowhere
    }
    if (openedThisTick_ >= kOpenedPerTick) {
        return false;
    }
    ++openedThisTick_;
    return true;
}

bool Dispatcher::Show(const ChatStateEvent& event) {
    // Only where a window shows the conversation: a state opens nothing.
    if (Conversation* conversation = FindOpen(event.buddy)) {
        SetBuddyTyping(*conversation, event.state == ChatState::Composing);
    }
    return true;
}

bool Dispatcher::Show(const DeliveredEvent& event) {
    // The session names only lines that went to him.
    history_.Store().MarkDelivered(NormalizeJid(event.buddy), event.lineId);
    emit LineDelivered(event.buddy, event.lineId);
    return true;
}

bool Dispatcher::Show(const UndeliveredEvent& event) {
    if (!TakeOpening(event.buddy)) {
        return false;
    }
    AddNotice(event.buddy, UndeliveredText(event.reason, event.serverText, event.lineStart));
    return true;
}

bool Dispatcher::Show(const InvitationEvent& event) {
    if (!TakeOpening(event.buddy)) {
        return false;
    }
    AddNotice(event.buddy, InvitationText(BuddyName(event.buddy), event.room, event.reason));
    return true;
}

bool Dispatcher::Show(const SentElsewhereEvent& event) {
    if (!TakeOpening(event.buddy)) {
        return false;
    }
    // The user is at the other device: the conversation opens here without calling for
    // attention.
    const Conversation* conversation = OpenForBuddy(event.buddy, false);
    if (conversation == nullptr) {
        return true;
    }
    delivering_.push_back(LineOf(event.line, ChatLine::Kind::Sent, conversation->bareJid));
    return true;
}

Conversation* Dispatcher::OpenForBuddy(const std::string& bareJid, bool attention) {
    if (Conversation* open = FindOpen(bareJid)) {
        return open;
    }
    // Anyone else's leaves no trace, not even a main window brought back.
    if (!rosterCopy_.FindItem(bareJid)) {
        return nullptr;
    }
    if (attention) {
        emit AttentionWanted();
    }
    OpenChatForJid(bareJid);
    // Still none: the user refused the buddy's request.
    return FindOpen(bareJid);
}

void Dispatcher::AddNotice(const std::string& bareJid, const std::string& text) {
    const Conversation* conversation = OpenForBuddy(bareJid, true);
    if (conversation == nullptr) {
        return;
    }
    ChatLine line;
    line.kind = ChatLine::Kind::Notice;
    line.bareJid = conversation->bareJid;
    line.from = conversation->bareJid;
    line.text = text;
    line.shownAt = std::time(nullptr);
    emit LineAdded(line);
}

std::string Dispatcher::BuddyName(const std::string& bareJid) const {
    const std::optional<std::size_t> index = rosterCopy_.FindItem(bareJid);
    if (!index) {
        return bareJid;
    }
    const RosterItem& item = rosterCopy_[*index];
    return item.name.empty() ? item.jid : item.name;
}

void Dispatcher::SetBuddyTyping(Conversation& conversation, bool typing) {
    if (conversation.buddyTyping == typing) {
        return;
    }
    conversation.buddyTyping = typing;
    const std::string jid = conversation.bareJid;
    emit BuddyStateChanged(jid, typing ? TypingText(BuddyName(jid)) : std::string());
}

void Dispatcher::InputEdited(const std::string& jid, bool empty) {
    Conversation* conversation = FindOpen(jid);
    if (conversation == nullptr) {
        return;
    }
    if (empty) {
        if (conversation->ownState != ChatState::Active) {
            SendOwnState(*conversation, ChatState::Active);
        }
        return;
    }
    conversation->idleTicks = 0;
    if (conversation->ownState != ChatState::Composing) {
        SendOwnState(*conversation, ChatState::Composing);
    }
}

void Dispatcher::SendPausedStates() {
    for (Conversation& conversation : conversations_) {
        if (conversation.open && conversation.ownState == ChatState::Composing &&
            ++conversation.idleTicks >= kPausedAfterTicks) {
            SendOwnState(conversation, ChatState::Paused);
        }
    }
}

void Dispatcher::SendOwnState(Conversation& conversation, ChatState state) {
    conversation.ownState = state;
    conversation.idleTicks = 0;
    // Sent only where his client takes chat states; nothing is kept to send later.
    if (session_ != nullptr) {
        session_->SendChatState(conversation.bareJid, state);
    }
}
