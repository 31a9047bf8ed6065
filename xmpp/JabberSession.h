#pragma once

// The program's one XMPP session. Chat lines (messages with a body) become SessionEvents in
// a queue drained by PopEvent; what else buddies' messages say (chat states, receipts,
// bounces, invitations, lines the user wrote on another device) becomes PeerEvents in a
// second queue, drained by PopPeerEvent; presences, subscription requests and roster data
// change the session's roster list, after which the roster callback gets the list.
//
// The session speaks with the clients people use: it answers every query addressed to it
// (service discovery, software version, ping, time; anything else is refused as XMPP
// asks), announces its capabilities in its presence, answers receipt requests of buddies,
// asks for receipts and sends chat states where the buddy's client supports them, and
// receives copies of the lines of the account's other devices (carbons) where the server
// offers them.
//
// The connection runs on a network thread of its own (XmppLink): what the server sends is
// parsed there and reaches the queue and the list on the GUI thread, so no stanza can
// freeze the window. Only encrypted streams are used: STARTTLS is required and the
// server's certificate must verify (system trust store, host name = the server name) or be
// pinned with PinCertificate. The blocking operations (Connect, RegisterAccount) keep the
// event loop running while they wait, at most WaitLimit(), and can be cancelled, so
// nothing can hang or abort. Every failure keeps its reason (FailureReason).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <loudmouth/loudmouth.h>

#include "roster/RosterList.h"
#include "xmpp/ArchiveQuery.h"
#include "xmpp/ClientResource.h"
#include "xmpp/PeerEvent.h"
#include "xmpp/PeerFeatures.h"
#include "xmpp/RosterVersions.h"
#include "xmpp/SentLines.h"
#include "xmpp/SessionEvent.h"
#include "xmpp/StampCipher.h"
#include "xmpp/XmppSession.h"

class QObject;
class XmppLink;
struct LinkReport;
struct IqReading;
struct MessageReading;
struct PresenceReading;

class CJabberSession : public XmppSession {
  public:
    CJabberSession();
    ~CJabberSession() override;
    CJabberSession(const CJabberSession&) = delete;
    CJabberSession& operator=(const CJabberSession&) = delete;

    // resource: the one the login asks for (see NewInstallationResource).
    ConnectResult Connect(const std::string& server, int port, const std::string& username,
                          const std::string& password,
                          const std::string& resource = kDefaultResource) override;
    int Disconnect() override;
    bool IsConnected() override;
    int GetServer(std::string& server, int& port) override;
    int PopEvent(SessionEvent& event) override;
    // 0 and the oldest PeerEvent (removed from its queue); 1 when there is none; 2 when
    // there is no session. The queue keeps the last kPeerEventLimit: a receiver that takes
    // them on each tick misses none, and none pile up while nobody takes them.
    int PopPeerEvent(PeerEvent& event) override;
    // What the user should be told that is no chat message, such as a buddy request that
    // did not reach the buddy: 0 and the oldest such sentence, 1 when there is none.
    int PopNotice(std::string& text) override;
    // Kept for its place in the main window's start-up, but the window itself is not
    // needed: the connection's thread hands what it receives to this thread's event loop,
    // with no window message to forward. It checks that an event loop runs.
    void SetEventWindow(QObject* window) override;
    int SetRosterCallback(RosterChangedCallback callback) override;

    // After ConnectResult::UntrustedCertificate (or RegisterResult::UntrustedCertificate): the
    // server's certificate as "SHA256:" + 64 hex digits, to show to the user and to pin on yes.
    const std::string& CertificateFingerprint() const override { return fingerprint_; }
    // Trusts that certificate for that server from now on (section "Trusted certificates").
    static void PinCertificate(const std::string& server, const std::string& fingerprint);
    std::string TrustedFingerprint(const std::string& server) const override;
    void TrustFingerprint(const std::string& server, const std::string& fingerprint) override {
        PinCertificate(server, fingerprint);
    }

    // Why the last Connect or RegisterAccount failed, or why the connection was lost, as a
    // sentence for the user (the name could not be resolved, the connection was refused,
    // nobody answered in time, the stream was closed, the server's error text, ...).
    const std::string& FailureReason() const override { return reason_; }
    // Whether the connection was lost because another login to the account with the same
    // resource took it over (the server's "conflict"): trying again would only take it back.
    bool LostToAnotherLogin() const override;
    // Called while Connect or RegisterAccount waits (from an event it lets through): the
    // wait ends at once and the call returns its connection failure.
    void CancelWait() override { cancelled_ = true; }

    // Not empty when the configured stamp key was refused and the built-in one is used.
    const std::string& StampKeyWarning() const override { return cipher_.KeyWarning(); }
    std::optional<Bytes> EncryptPassword(const std::string& password) const override {
        return cipher_.EncryptPassword(password);
    }
    std::optional<std::string> DecryptPassword(const Bytes& record) const override {
        return cipher_.DecryptPassword(record);
    }

    // A line to a buddy's bare JID goes to the resource he last wrote from while that stays
    // online (else to the bare JID), with a receipt request when his client supports
    // receipts. sent, when given, gets the line as it went out (when it did): its stanza id
    // (the one DeliveredEvent and UndeliveredEvent name), the address it went to, whether
    // a receipt was asked for, direction Sent.
    int SendChatMessage(const std::string& recipientJid, const SessionEvent& message,
                        SessionEvent* sent = nullptr) override;
    // The user's chat state in the conversation with a buddy, sent where the buddy's client
    // showed it takes them (it sent one, or says so): 0 sent; 1 not his client's (nothing
    // sent); 2 sending failed; 3 no session.
    int SendChatState(const std::string& buddyJid, ChatState state) override;
    int SendPresence(int state, const std::string& status) override;
    int SendSubscribed(const std::string& jid) override;
    int SendUnsubscribed(const std::string& jid) override;
    // Asks the server for the whole roster; the items update the list as they come and
    // leave what it knows (resources, requests) in place. Connect empties the list first.
    // Where the server offers roster versioning, the login shows the roster cached at the
    // last logout at once and the server sends only what changed since.
    int RequestRoster() override;
    int SetRosterItem(const std::string& jid, const std::string& name, const std::string& group,
                      bool subscribe) override;
    int RemoveRosterItem(const std::string& jid) override;
    // Drops the list's entry for jid when it holds nothing but a refused request (no
    // subscription either way, none asked): the server keeps no roster item for it, so no
    // removal would ever come back. 0 dropped, 1 no such entry.
    int DropRequestEntry(const std::string& jid) override;
    RegisterResult RegisterAccount(const std::string& server, int port, const std::string& username,
                                   const std::string& password, std::string& errorText) override;

    RosterList& Roster() override { return roster_; }

    // Whether the software version the session gives out names the operating system (off
    // unless the user allows it).
    void SetShowOperatingSystem(bool show) override { showOperatingSystem_ = show; }
    // The server copies the lines of the account's other devices to this login.
    bool CarbonsEnabled() const { return carbonsEnabled_; }

    // The user's message archive on the server (SessionArchive.cpp). Whether the account
    // says it keeps one: known a moment after the login, once the server has answered.
    bool ArchiveOffered() const override { return archiveOffered_; }
    // Puts the query to the archive, as a page of a result set: its id (the one its
    // ArchiveAnswer names), or empty when it could not be sent.
    std::string QueryArchive(const ArchiveQuery& query) override;
    // 0 and the oldest answer a query got (removed from the queue); 1 when there is none.
    // What a query still waits for when the connection goes is given up.
    int PopArchiveAnswer(ArchiveAnswer& answer) override;

    // Where the stanzas the session sends go instead of the connection (tests); the
    // outlet gets each stanza and releases it. None (the default): the connection.
    using Outlet = std::function<void(LmMessage* stanza)>;
    void SetOutlet(Outlet outlet) { outlet_ = std::move(outlet); }

    // How long Connect and RegisterAccount wait for each answer (30 s unless changed).
    static void SetWaitLimit(int milliseconds);
    static int WaitLimit();
    int WaitLimitMs() const override { return WaitLimit(); }
    // A logged-in connection pings the server after intervalMs without a word from it and
    // is lost when the answer takes longer than limitMs (10 s and 20 s unless changed).
    static void SetPingTimes(int intervalMs, int limitMs);

  private:
    friend struct SessionHandlers;

    // Who a disco#info query asks: a buddy's client, the server (for carbons) or the
    // user's own account (for the archive).
    enum class Asked { Client, Server, Account };

    void PushEvent(const SessionEvent& event) { events_.push_back(event); }
    void PushPeerEvent(PeerEvent event);
    void PushNotice(const std::string& text) { notices_.push_back(text); }
    void NotifyRosterChanged();
    int SendAnswer(const std::string& jid, bool subscribed);

    // Hands the stanza to the outlet or the connection; false when neither takes it.
    bool Transmit(LmMessage* stanza);
    std::string NewStanzaId(bool line);
    // Whether the id is one NewStanzaId gave a stanza that is no line.
    static bool IsOwnNonLineId(const std::string& id);
    // The address a line to jid goes to: jid itself when it names a resource, else the
    // resource the buddy last wrote from while that is online, else his bare JID.
    std::string RouteTo(const std::string& jid) const;
    // What a buddy's message or its carbon copy (copy) says.
    void Received(const MessageReading& reading, bool copy);
    void SentElsewhere(const MessageReading& reading);
    // A record of one of the archive queries; the query's answer ends with ArchiveEnded.
    void ArchiveRecordArrived(const MessageReading& reading);
    // The answer to an archive query, if the iq is one; false when it is none.
    bool ArchiveEnded(const IqReading& reading);
    void ForgetArchiveQueries();
    void SendReceipt(const std::string& to, const std::string& id);
    // A buddy's presence was applied with that state.
    void Presented(const PresenceReading& reading, int state);
    // Every get and set is answered: the roster push (applied) with a result, the
    // queries the session knows with their answer, anything else with an error.
    void AnswerIq(const IqReading& reading, bool rosterPush);
    // An answer to a query of the session's own; false when it is none.
    bool Answered(const IqReading& reading);
    // Asks the client at jid (or the server, or the account) what it supports; node: the
    // capabilities node asked about, if any.
    void AskFeatures(const std::string& jid, const std::string& node, Asked asked);
    // Asks the buddy's clients whose features are unknown.
    void AskBuddyFeatures(const std::string& bareJid);
    void CloseLink();
    // Runs the event loop until done() holds, at most the wait limit and until CancelWait;
    // false (reason_ says why) when the wait ended first.
    bool WaitFor(const std::function<bool()>& done);
    // The link's report, waited for; none when the wait ended first.
    std::optional<LinkReport> Await(XmppLink& link);

    CStampCipher cipher_;
    RosterChangedCallback rosterCallback_;
    RosterList roster_;
    std::deque<SessionEvent> events_;
    std::deque<PeerEvent> peerEvents_;
    std::deque<std::string> notices_;
    std::set<std::string> grantedEarly_;  // buddies asked from here with the early grant
    std::unique_ptr<XmppLink> link_;      // the logged-in connection; none while logged out
    RosterVersions versions_;
    std::string fingerprint_;
    std::string reason_;
    bool cancelled_ = false;

    PeerFeatures features_;
    SentLines sentLines_;  // kept across logins: receipts and bounces may come later
    std::unordered_map<std::string, std::string> lastResource_;  // bare -> resource he wrote from
    std::unordered_map<std::string, std::string> lastThread_;    // bare -> his thread
    struct Query {
        std::string to;
        std::string node;
        Asked asked = Asked::Client;
    };
    std::unordered_map<std::string, Query> queries_;  // disco#info asked, by stanza id
    std::string carbonsRequest_;                      // the id of the request to enable them
    bool carbonsEnabled_ = false;
    bool archiveOffered_ = false;
    // The archive queries still waiting for their end, by id, with what came of them so far.
    struct ArchiveWait {
        std::size_t most = 0;  // records asked for: more are not taken
        ArchivePage page;
    };
    std::unordered_map<std::string, ArchiveWait> archiveQueries_;
    std::deque<ArchiveAnswer> archiveAnswers_;
    bool showOperatingSystem_ = false;
    Outlet outlet_;
};
