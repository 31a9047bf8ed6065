#pragma once

// The session as the application sees it. The program that ships opens the session's
// module (xmpp/module) at its first login, with Loudmouth, its TLS stack and libcrypto, so
// that a start costs none of them: the application reaches the session through this
// interface only, and CJabberSession implements it. A call the application needs is added
// here and to CJabberSession (and to the session that answers when the module is missing,
// in xmpp/module/SessionModuleLoader.cpp).

#include <functional>
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "roster/RosterList.h"
#include "xmpp/ArchiveQuery.h"
#include "xmpp/ClientResource.h"
#include "xmpp/PeerEvent.h"
#include "xmpp/SessionEvent.h"

class QObject;

// Called after every change of the session's roster list with that list.
using RosterChangedCallback = std::function<int(RosterList* list)>;

class XmppSession {
  public:
    // Results of Connect. 5 and 6 come from encrypted connections only being accepted.
    enum class ConnectResult {
        Ok = 0,
        BadArguments = 1,
        OpenFailed = 2,            // any failure other than the ones below; see FailureReason()
        AuthFailed = 3,            // the server refused the user name or password
        NoSession = 4,             // also: the program cannot go online (see FailureReason())
        UntrustedCertificate = 5,  // see CertificateFingerprint()
        NotEncrypted = 6,          // the server offers no STARTTLS
        NoLoginMethod = 7,         // none the library can do; FailureReason() says which
    };

    // Results of RegisterAccount.
    enum class RegisterResult {
        Ok = 0,
        NoRequest = 1,
        OpenFailed = 2,  // also: the server offers no STARTTLS
        NoUsername = 3,
        NoPassword = 4,
        UntrustedCertificate = 5,  // see CertificateFingerprint()
        LoggedIn = 6,
        NoAnswer = 7,
        ServerError = 8,  // errorText is set
        NoType = 9,
        NoContent = 10,
        NotOffered = 11,  // the server creates no accounts this way; errorText says why
    };

    virtual ~XmppSession() = default;

    // The queue of PeerEvents keeps the last kPeerEventLimit.
    static constexpr std::size_t kPeerEventLimit = 1000;

    // resource: the one the login asks for (see NewInstallationResource).
    virtual ConnectResult Connect(const std::string& server, int port, const std::string& username,
                                  const std::string& password,
                                  const std::string& resource = kDefaultResource) = 0;
    virtual int Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual int GetServer(std::string& server, int& port) = 0;
    virtual int PopEvent(SessionEvent& event) = 0;
    // 0 and the oldest PeerEvent; 1 when there is none.
    virtual int PopPeerEvent(PeerEvent& event) = 0;
    // What the user should be told that is no chat message: 0 and the oldest such
    // sentence, 1 when there is none.
    virtual int PopNotice(std::string& text) = 0;
    virtual void SetEventWindow(QObject* window) = 0;
    virtual int SetRosterCallback(RosterChangedCallback callback) = 0;

    // After ConnectResult::UntrustedCertificate (or RegisterResult::UntrustedCertificate): the
    // server's certificate as "SHA256:" + 64 lower-case hex digits.
    virtual const std::string& CertificateFingerprint() const = 0;
    // The fingerprint trusted for the server, written the same way (empty: none), and
    // trusting one from now on.
    virtual std::string TrustedFingerprint(const std::string& server) const = 0;
    virtual void TrustFingerprint(const std::string& server, const std::string& fingerprint) = 0;

    // Why the last Connect or RegisterAccount failed, or why the connection was lost.
    virtual const std::string& FailureReason() const = 0;
    // Lost because another login to the account with the same resource took it over.
    virtual bool LostToAnotherLogin() const = 0;
    // Ends a wait of Connect or RegisterAccount at once (from an event it lets through).
    virtual void CancelWait() = 0;
    // How long Connect and RegisterAccount wait for each answer.
    virtual int WaitLimitMs() const = 0;

    // Not empty when the configured stamp key was refused and the built-in one is used.
    virtual const std::string& StampKeyWarning() const = 0;
    // The remembered password's record, encrypted under the stamp key (none above 254
    // characters), and the password read back from one (none when it is no such record).
    virtual std::optional<Bytes> EncryptPassword(const std::string& password) const = 0;
    virtual std::optional<std::string> DecryptPassword(const Bytes& record) const = 0;

    // sent, when given, gets the line as it went out (see CJabberSession).
    virtual int SendChatMessage(const std::string& recipientJid, const SessionEvent& message,
                                SessionEvent* sent = nullptr) = 0;
    // The user's chat state in the conversation with a buddy (see CJabberSession).
    virtual int SendChatState(const std::string& buddyJid, ChatState state) = 0;
    virtual int SendPresence(int state, const std::string& status) = 0;
    virtual int SendSubscribed(const std::string& jid) = 0;
    virtual int SendUnsubscribed(const std::string& jid) = 0;
    virtual int RequestRoster() = 0;
    virtual int SetRosterItem(const std::string& jid, const std::string& name,
                              const std::string& group, bool subscribe) = 0;
    virtual int RemoveRosterItem(const std::string& jid) = 0;
    virtual int DropRequestEntry(const std::string& jid) = 0;
    virtual RegisterResult RegisterAccount(const std::string& server, int port,
                                           const std::string& username, const std::string& password,
                                           std::string& errorText) = 0;

    // The user's message archive on the server (see CJabberSession): whether the account
    // keeps one, a query put to it (its id, or empty when not sent), and the answers.
    virtual bool ArchiveOffered() const = 0;
    virtual std::string QueryArchive(const ArchiveQuery& query) = 0;
    virtual int PopArchiveAnswer(ArchiveAnswer& answer) = 0;

    // Whether the software version it gives out names the operating system.
    virtual void SetShowOperatingSystem(bool show) = 0;

    virtual RosterList& Roster() = 0;
};
