// What the session makes of a buddy's message besides the line it may hold: chat states,
// receipts both ways, bounces, invitations, and the copies of other devices' lines.

#include "roster/Jid.h"
#include "xmpp/ErrorText.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/Stanza.h"
#include "xmpp/StanzaReadings.h"

namespace {

// The id the user's own archive gave the message; an id another archive gave (a room's,
// or one a sender made up) says nothing about ours.
std::string OwnArchiveId(const MessageReading& reading) {
    const std::string& own = State().ownBareJid;
    for (const MessageReading::StanzaId& id : reading.stanzaIds) {
        if (!own.empty() && id.by == own) {
            return id.id;
        }
    }
    return {};
}

SessionEvent LineOf(const MessageReading& reading) {
    SessionEvent line{reading.from, reading.to, reading.body.value_or(""), ""};
    line.sentTime = reading.delay;
    line.id = reading.id;
    line.archiveId = OwnArchiveId(reading);
    line.receiptRequested = reading.receiptRequested;
    line.thread = reading.thread;
    line.subject = reading.subject;
    return line;
}

}  // namespace

void CJabberSession::Received(const MessageReading& reading, bool copy) {
    const auto [bare, resource] = SplitJid(reading.from);
    if (reading.type == "error") {
        // A bounce: the user's own words may come back in it, but never as his line. One
        // of a chat state or a receipt is no news to the user.
        if (copy || IsOwnNonLineId(reading.id)) {
            return;
        }
        UndeliveredEvent bounce{bare, ConditionInWords(reading.errorCondition), reading.errorText,
                                "", ""};
        if (const auto line = sentLines_.Find(reading.id, bare)) {
            bounce.lineId = reading.id;
            bounce.lineStart = line->firstWords;
        }
        PushPeerEvent(std::move(bounce));
        return;
    }
    if (reading.invitation) {
        // A fallback body of an invitation only restates it.
        const MessageReading::Invitation& invitation = *reading.invitation;
        PushPeerEvent(InvitationEvent{SplitJid(invitation.inviter).first, invitation.room,
                                      invitation.reason, invitation.password, invitation.direct});
        return;
    }
    // What is kept about a buddy's clients is kept for buddies only: a stranger writing
    // from ever new addresses would make it grow without end.
    const auto index = roster_.FindItem(bare);
    const auto showed = [&](unsigned features) {
        if (index) {
            features_.Showed(reading.from, features);
        }
    };
    if (reading.receiptFor && sentLines_.Find(*reading.receiptFor, bare)) {
        showed(PeerFeatures::kReceipts);
        PushPeerEvent(DeliveredEvent{bare, *reading.receiptFor});
    }
    if (reading.chatState) {
        showed(PeerFeatures::kChatStates);
        PushPeerEvent(ChatStateEvent{bare, resource, *reading.chatState});
    }
    if (reading.receiptRequested) {
        showed(PeerFeatures::kReceipts);
    }
    if (!reading.body) {
        return;
    }
    SessionEvent line = LineOf(reading);
    line.carbonCopy = copy;
    if (reading.hasAction && reading.stamp) {
        const std::string expected =
            CStampCipher::StampText(cipher_.MakeStamp(reading.number, reading.actionText));
        if (expected == *reading.stamp) {
            line.action = reading.actionText;
        }
    }
    PushEvent(line);
    if (!index) {
        return;
    }
    if (!resource.empty()) {
        lastResource_[bare] = resource;
    }
    if (!reading.thread.empty()) {
        lastThread_[bare] = reading.thread;
    }
    // The receipt is the receiving device's to give; and only a buddy who sees the user's
    // presence anyway learns from it that the user is here.
    const bool seesUser = roster_[*index].subscription == 1 || roster_[*index].subscription == 3;
    if (reading.receiptRequested && !copy && seesUser && !reading.id.empty()) {
        SendReceipt(reading.from, reading.id);
    }
}

void CJabberSession::SentElsewhere(const MessageReading& reading) {
    SessionEvent line = LineOf(reading);
    line.direction = LineDirection::Sent;
    line.carbonCopy = true;
    PushPeerEvent(SentElsewhereEvent{SplitJid(reading.to).first, std::move(line)});
}

void CJabberSession::SendReceipt(const std::string& to, const std::string& id) {
    Stanza receipt = NewStanza(to.c_str(), LM_MESSAGE_TYPE_MESSAGE, LM_MESSAGE_SUB_TYPE_NOT_SET);
    if (!receipt) {
        return;
    }
    LmMessageNode* node = lm_message_get_node(receipt.get());
    lm_message_node_set_attribute(node, "id", NewStanzaId(false).c_str());
    lm_message_node_set_attribute(AddChild(node, "received", Ns::kReceipts), "id",
                                  Carried(id).c_str());
    Transmit(receipt.release());
}
