#include "xmpp/SessionHandlers.h"

#include <utility>

#include "BuildSettings.h"
#include "roster/Jid.h"
#include "xmpp/ErrorText.h"
#include "xmpp/GuiMailbox.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/StanzaTree.h"
#include "xmpp/XmppTime.h"

namespace {

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

std::optional<std::string> Optional(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::string Attribute(LmMessageNode* node, const char* name) {
    return node != nullptr ? Text(lm_message_node_get_attribute(node, name)) : "";
}

// A presence's priority: -128 to 127, anything else counts as 0.
std::int32_t ReadPriority(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() && value >= -128 && value <= 127 ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// The handlers only serve the process's session; one that is gone gets nothing.
CJabberSession* Served(gpointer session) {
    return session != nullptr && session == State().current.load()
               ? static_cast<CJabberSession*>(session)
               : nullptr;
}

// On the network thread the reading goes to the GUI thread; there it is applied now.
template <typename Reading>
void Deliver(CJabberSession* session, Reading reading) {
    if (GuiMailbox* mailbox = GuiMailbox::OfThisThread()) {
        mailbox->Post([session, reading = std::move(reading)] {
            if (State().current.load() == session) {
                try {
                    SessionHandlers::Apply(*session, reading);
                } catch (...) {
                    // Out of memory: the stanza is lost, the session goes on.
                }
            }
        });
    } else {
        SessionHandlers::Apply(*session, reading);
    }
}

template <typename Reading>
LmHandlerResult Handled(gpointer data, LmMessage* message, Reading (*read)(LmMessageNode*)) {
    if (CJabberSession* session = Served(data)) {
        try {
            Deliver(session, read(lm_message_get_node(message)));
        } catch (...) {
            // Out of memory: the stanza is lost, the session goes on.
        }
    }
    return LM_HANDLER_RESULT_REMOVE_MESSAGE;
}

// Roster data may only come from the account itself: no "from", the user's bare JID, the
// address the server bound for this login, or the server. Anyone else could otherwise
// rewrite the buddy list.
bool FromOwnAccount(const std::optional<std::string>& from) {
    if (!from) {
        return true;
    }
    const SessionState& s = State();
    for (const std::string* own : {&s.ownBareJid, &s.ownFullJid, &s.server}) {
        if (!own->empty() && SameJid(*from, *own)) {
            return true;
        }
    }
    return false;
}

std::int32_t SubscriptionNumber(const std::string& subscription) {
    return subscription == "from" ? 1 : subscription == "to" ? 2 : subscription == "both" ? 3 : 0;
}

int ShownState(const std::string& show, int state) {
    return show == "away"   ? PresenceAway
           : show == "chat" ? PresenceChat
           : show == "dnd"  ? PresenceDnd
           : show == "xa"   ? PresenceXa
                            : state;
}

}  // namespace

std::uint32_t ReadMessageNumber(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Modulo 2^32, so every signed 32-bit text reads back as the number it was made from.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    }
    return negative ? 0u - value : value;
}

namespace {

std::optional<ChatState> ReadChatState(LmMessageNode* node) {
    static const ChatState kStates[] = {ChatState::Active, ChatState::Composing, ChatState::Paused,
                                        ChatState::Inactive, ChatState::Gone};
    for (ChatState state : kStates) {
        if (StanzaTree::Child(node, ChatStateName(state), Ns::kChatStates) != nullptr) {
            return state;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ReadDelayMs(LmMessageNode* node) {
    LmMessageNode* delay = StanzaTree::Child(node, "delay", Ns::kDelay);
    if (delay == nullptr) {
        delay = StanzaTree::Child(node, "x", Ns::kLegacyDelay);
    }
    return delay != nullptr ? ParseXmppStampMs(Attribute(delay, "stamp")) : std::nullopt;
}

std::optional<std::time_t> ReadDelay(LmMessageNode* node) {
    const std::optional<std::int64_t> ms = ReadDelayMs(node);
    return ms ? std::optional<std::time_t>(WholeSeconds(*ms)) : std::nullopt;
}

std::optional<MessageReading::Invitation> ReadInvitation(LmMessageNode* node,
                                                         const std::string& from) {
    if (LmMessageNode* x = StanzaTree::Child(node, "x", Ns::kDirectInvitation)) {
        const std::string room = Attribute(x, "jid");
        if (!room.empty()) {
            return MessageReading::Invitation{NormalizeJid(room), from, Attribute(x, "reason"),
                                              Attribute(x, "password"), true};
        }
    }
    // Passed on by the room, which names who invites.
    LmMessageNode* x = StanzaTree::Child(node, "x", Ns::kMucUser);
    LmMessageNode* invite = StanzaTree::Child(x, "invite", Ns::kMucUser);
    const std::string inviter = Attribute(invite, "from");
    if (invite == nullptr || inviter.empty()) {
        return std::nullopt;
    }
    return MessageReading::Invitation{
        SplitJid(from).first, NormalizeJid(inviter),
        StanzaTree::ChildText(invite, "reason", Ns::kMucUser).value_or(""),
        StanzaTree::ChildText(x, "password", Ns::kMucUser).value_or(""), false};
}

// The message the wrapper forwards: wrapper, forwarded, message.
LmMessageNode* ForwardedMessage(LmMessageNode* wrapper) {
    return StanzaTree::Child(StanzaTree::Child(wrapper, "forwarded", Ns::kForward), "message",
                             Ns::kClient);
}

// The message a carbon copies: sent/received, forwarded, message.
LmMessageNode* CarbonCopied(LmMessageNode* node, MessageReading::Carbon& carbon) {
    for (const auto& [name, kind] : {std::pair{"sent", MessageReading::Carbon::Sent},
                                     std::pair{"received", MessageReading::Carbon::Received}}) {
        if (LmMessageNode* message =
                ForwardedMessage(StanzaTree::Child(node, name, Ns::kCarbons))) {
            carbon = kind;
            return message;
        }
    }
    return nullptr;
}

MessageReading ReadMessageNode(LmMessageNode* node, bool outer);

// The message forwarded (by a carbon or an archive), with the delay stamp of its wrapper
// when it has none of its own.
std::shared_ptr<const MessageReading> ReadForwarded(LmMessageNode* message) {
    auto inner = std::make_shared<MessageReading>(ReadMessageNode(message, false));
    if (!inner->delay) {
        inner->delay = ReadDelay(message->parent);
    }
    return inner;
}

// A message holds at most this many stanza ids: one for each archive it passed.
constexpr std::size_t kMostStanzaIds = 4;

MessageReading ReadMessageNode(LmMessageNode* node, bool outer) {
    MessageReading reading;
    // Addresses are normalised where they enter, so that every later comparison agrees
    // with servers that keep the letter case a user typed.
    reading.from = NormalizeJid(Attribute(node, "from"));
    reading.to = NormalizeJid(Attribute(node, "to"));
    reading.type = Attribute(node, "type");
    reading.id = Attribute(node, "id");
    if (outer) {
        MessageReading::Carbon carbon = MessageReading::Carbon::None;
        if (LmMessageNode* copied = CarbonCopied(node, carbon)) {
            reading.carbon = carbon;
            reading.forwarded = ReadForwarded(copied);
            return reading;
        }
        LmMessageNode* result = StanzaTree::Child(node, "result", Ns::kMam);
        if (LmMessageNode* archived = ForwardedMessage(result)) {
            reading.archiveResult =
                MessageReading::ArchiveResult{Attribute(result, "queryid"), Attribute(result, "id"),
                                              ReadDelayMs(archived->parent)};
            reading.forwarded = ReadForwarded(archived);
            return reading;
        }
    }
    reading.body = StanzaTree::ChildText(node, "body", Ns::kClient, true);
    reading.subject = StanzaTree::ChildText(node, "subject", Ns::kClient, true).value_or("");
    reading.thread = StanzaTree::ChildText(node, "thread", Ns::kClient).value_or("");
    if (LmMessageNode* action = StanzaTree::Child(node, "action", ACTION_NAMESPACE)) {
        reading.hasAction = true;
        reading.actionText = Text(lm_message_node_get_value(action));
        reading.stamp = Optional(lm_message_node_get_attribute(action, "stamp"));
        reading.number = ReadMessageNumber(lm_message_node_get_attribute(action, "id"));
    }
    reading.chatState = ReadChatState(node);
    reading.receiptRequested = StanzaTree::Child(node, "request", Ns::kReceipts) != nullptr;
    if (LmMessageNode* received = StanzaTree::Child(node, "received", Ns::kReceipts)) {
        // Receipts of the first form name no id: the message carries the line's own.
        const char* id = lm_message_node_get_attribute(received, "id");
        reading.receiptFor = id != nullptr ? id : reading.id;
    }
    reading.delay = ReadDelay(node);
    StanzaTree::EachChild(node, "stanza-id", Ns::kStanzaId, [&](LmMessageNode* id) {
        if (reading.stanzaIds.size() < kMostStanzaIds) {
            reading.stanzaIds.push_back({NormalizeJid(Attribute(id, "by")), Attribute(id, "id")});
        }
    });
    if (reading.type == "error") {
        LmMessageNode* error = StanzaTree::Child(node, "error", Ns::kClient);
        reading.errorCondition = ErrorCondition(error);
        LmMessageNode* text = StanzaTree::Child(error, "text", Ns::kStanzas);
        reading.errorText = text != nullptr ? Text(lm_message_node_get_value(text)) : "";
    }
    reading.invitation = ReadInvitation(node, reading.from);
    return reading;
}

}  // namespace

MessageReading ReadMessage(LmMessageNode* node) {
    return ReadMessageNode(node, true);
}

PresenceReading ReadPresence(LmMessageNode* node) {
    PresenceReading reading;
    reading.from = NormalizeJid(Attribute(node, "from"));
    reading.type = Attribute(node, "type");
    reading.status = StanzaTree::ChildText(node, "status", Ns::kClient, true).value_or("");
    reading.show = StanzaTree::ChildText(node, "show", Ns::kClient);
    if (const auto priority = StanzaTree::ChildText(node, "priority", Ns::kClient)) {
        reading.priority = ReadPriority(*priority);
    }
    if (LmMessageNode* caps = StanzaTree::Child(node, "c", Ns::kCaps)) {
        reading.capsNode = Attribute(caps, "node");
        reading.capsVer = Attribute(caps, "ver");
        reading.capsHash = Attribute(caps, "hash");
    }
    if (reading.type == "error") {
        reading.error = ErrorText(StanzaTree::Child(node, "error", Ns::kClient));
    }
    return reading;
}

RosterReading ReadRoster(LmMessageNode* node) {
    RosterReading reading;
    reading.from = Optional(lm_message_node_get_attribute(node, "from"));
    reading.type = Attribute(node, "type");
    reading.id = Attribute(node, "id");
    LmMessageNode* query = StanzaTree::Child(node, "query", Ns::kRoster);
    if (query == nullptr) {
        return reading;
    }
    reading.hasQuery = true;
    reading.version = Optional(lm_message_node_get_attribute(query, "ver"));
    StanzaTree::EachChild(query, "item", Ns::kRoster, [&](LmMessageNode* item) {
        RosterItemReading entry;
        entry.jid = NormalizeJid(Attribute(item, "jid"));
        entry.name = Attribute(item, "name");
        entry.subscription = Attribute(item, "subscription");
        entry.ask = Attribute(item, "ask");
        entry.group = StanzaTree::ChildText(item, "group", Ns::kRoster);
        reading.items.push_back(std::move(entry));
    });
    return reading;
}

IqReading ReadIq(LmMessageNode* node) {
    IqReading reading;
    reading.roster = ReadRoster(node);
    reading.from = reading.roster.from;
    reading.type = reading.roster.type;
    reading.id = reading.roster.id;
    LmMessageNode* payload = node->children;
    while (payload != nullptr && StanzaTree::IsNamed(payload, "error", Ns::kClient)) {
        payload = payload->next;
    }
    if (payload != nullptr) {
        reading.payload = StanzaTree::LocalName(payload);
        reading.payloadNamespace = StanzaTree::NamespaceOf(payload);
        reading.node = Attribute(payload, "node");
        if (reading.type == "result" && reading.payload == "query" &&
            reading.payloadNamespace == Ns::kDiscoInfo) {
            reading.disco = ReadDiscoInfo(payload);
        }
        if (reading.payload == "fin" && reading.payloadNamespace == Ns::kMam) {
            const std::string complete = Attribute(payload, "complete");
            reading.archiveEnd = IqReading::ArchiveEnd{
                StanzaTree::ChildText(StanzaTree::Child(payload, "set", Ns::kRsm), "first",
                                      Ns::kRsm)
                    .value_or(""),
                complete == "true" || complete == "1"};
        }
    }
    return reading;
}

LmHandlerResult SessionHandlers::Message(LmMessageHandler*, LmConnection*, LmMessage* message,
                                         gpointer data) {
    return Handled(data, message, &ReadMessage);
}

LmHandlerResult SessionHandlers::Presence(LmMessageHandler*, LmConnection*, LmMessage* message,
                                          gpointer data) {
    return Handled(data, message, &ReadPresence);
}

LmHandlerResult SessionHandlers::Iq(LmMessageHandler*, LmConnection*, LmMessage* message,
                                    gpointer data) {
    return Handled(data, message, &ReadIq);
}

void SessionHandlers::Apply(CJabberSession& session, const MessageReading& reading) {
    if (reading.archiveResult) {
        // Only the user's own archive answers (from the account, or from the server for
        // it): a record from anyone else is forged, to put words in someone's mouth.
        if (reading.forwarded && (reading.from.empty() || reading.from == State().ownBareJid)) {
            session.ArchiveRecordArrived(reading);
        }
        return;
    }
    if (reading.from.empty()) {
        // Nobody to show it from: no window for an unnamed buddy.
        return;
    }
    if (reading.carbon == MessageReading::Carbon::None) {
        session.Received(reading, false);
        return;
    }
    // Only the user's own account hands out copies; one from anyone else is forged, to
    // put words in a buddy's or the user's mouth.
    const SessionState& s = State();
    if (s.ownBareJid.empty() || reading.from != s.ownBareJid || !reading.forwarded) {
        return;
    }
    const MessageReading& copied = *reading.forwarded;
    if (reading.carbon == MessageReading::Carbon::Received) {
        session.Received(copied, true);
    } else if (copied.body && copied.type != "error" && !copied.to.empty()) {
        session.SentElsewhere(copied);
    }
}

void SessionHandlers::Apply(CJabberSession& session, const PresenceReading& reading) {
    const auto [bare, resource] = SplitJid(reading.from);
    RosterList& roster = session.roster_;
    if (reading.type == "subscribe") {
        // The user asked this buddy first (still waiting, already following it, or the
        // early grant was sent with the request from here): many servers keep no such
        // grant, so it is given now, without a question.
        if (const auto known = roster.FindItem(bare);
            known && (roster[*known].askSubscribe != 0 || roster[*known].subscription >= 2 ||
                      session.grantedEarly_.count(bare))) {
            session.SendSubscribed(bare);
            return;
        }
        roster.AddRequest(bare);
        // A request is the bare JID's: it shows as his state only while nothing else does.
        if (const auto asked = roster.FindItem(bare); asked && roster[*asked].resources.empty()) {
            roster.UpdatePresence(bare, "", PresenceRequesting, "Requesting");
        }
        session.NotifyRosterChanged();
    } else if (const auto asked = roster.FindItem(bare);
               reading.type == "error" && asked && roster[*asked].askSubscribe != 0) {
        // The user's request never reached the buddy: the user is told, once, instead of
        // waiting for an answer that cannot come.
        session.PushNotice("Your request to add " + bare + " as a buddy did not reach them (" +
                           reading.error + ").");
    } else if (reading.type != "subscribed" && reading.type != "unsubscribed") {
        int state = reading.type.empty()            ? PresenceAvailable
                    : reading.type == "unavailable" ? PresenceOffline
                                                    : PresenceUnknown;
        if (reading.show) {
            state = ShownState(*reading.show, state);
        }
        roster.UpdatePresence(bare, resource, state, reading.status, reading.priority);
        session.Presented(reading, state);
        session.NotifyRosterChanged();
    }
}

void SessionHandlers::Apply(CJabberSession& session, const IqReading& reading) {
    if (reading.type == "get" || reading.type == "set") {
        const bool push = reading.type == "set" && reading.payload == "query" &&
                          reading.payloadNamespace == Ns::kRoster;
        if (push && FromOwnAccount(reading.from)) {
            Apply(session, reading.roster);
            session.AnswerIq(reading, true);
        } else {
            session.AnswerIq(reading, false);
        }
        return;
    }
    if (session.Answered(reading)) {
        return;
    }
    Apply(session, reading.roster);
}

void SessionHandlers::Apply(CJabberSession& session, const RosterReading& reading) {
    if (!FromOwnAccount(reading.from)) {
        return;
    }
    RosterList& roster = session.roster_;
    switch (session.versions_.Classify(reading)) {
        case RosterVersions::Answer::Nothing:
            return;
        case RosterVersions::Answer::Refetch:
            for (const std::string& jid : session.versions_.Refused()) {
                roster.RemoveItem(jid);
                session.NotifyRosterChanged();
            }
            session.RequestRoster();
            return;
        case RosterVersions::Answer::Apply:
            break;
    }
    // An error echoes our own request; it says nothing about the roster.
    if (reading.type == "error") {
        return;
    }
    // A whole roster after the cached one: what it leaves out is gone.
    for (const std::string& jid : session.versions_.Missing(reading)) {
        roster.RemoveItem(jid);
        session.versions_.Removed(jid);
        session.NotifyRosterChanged();
    }
    // A fetched roster leaves open requests as they are, and so does a push, unless it says
    // the buddy now sees the user's presence: a push may come between a buddy's request
    // and the user's answer.
    const bool fetched = reading.type == "result";
    for (const RosterItemReading& item : reading.items) {
        RosterItem entry;
        entry.name = item.name;
        entry.jid = SplitJid(item.jid).first;
        entry.group = item.group.value_or("Unfiled");
        entry.subscription = SubscriptionNumber(item.subscription);
        entry.askSubscribe = item.ask == "subscribe" ? 1 : 0;
        if (item.subscription == "remove") {
            roster.RemoveItem(entry.jid);
            session.versions_.Removed(entry.jid);
        } else {
            session.versions_.Kept(entry);
            const bool answered = item.subscription == "from" || item.subscription == "both";
            if (const auto known = roster.FindItem(entry.jid); known && (fetched || !answered)) {
                entry.requestPending = roster[*known].requestPending;
            }
            roster.AddOrUpdateItem(entry);
        }
        session.NotifyRosterChanged();
    }
    session.versions_.Applied(reading, roster);
}
