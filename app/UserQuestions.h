#pragma once

#include <functional>
#include <string>

#include "xmpp/XmppSession.h"

struct RosterItem;

// What the dispatcher must ask the user and wait for. A view answers, modally: the event
// loop runs meanwhile, so ticks go on and may enter the dispatcher again.
class IUserQuestions {
  public:
    enum class SubscriptionAnswer { Yes, No, Later };
    struct SubscriptionReply {
        SubscriptionAnswer answer = SubscriptionAnswer::Later;
        std::string nickname;  // with Yes, as typed (empty: none)
        std::string group;     // with Yes, as typed (empty: none)
    };

    // The buddy asks to see the user's presence ("A new buddy wants to see you!").
    virtual SubscriptionReply AskSubscription(const RosterItem& buddy) = 0;
    // The server's certificate did not verify: whether the user trusts it; the certificate
    // is then pinned for that server.
    virtual bool TrustCertificate(const std::string& server, const std::string& fingerprint) = 0;
    // Runs a login's connection attempt while the user sees that it runs and may end it
    // (the session's CancelWait); what the attempt returned.
    virtual XmppSession::ConnectResult WhileConnecting(
        const std::string& server, const std::function<XmppSession::ConnectResult()>& attempt) = 0;

  protected:
    ~IUserQuestions() = default;
};
