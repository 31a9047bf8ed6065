#pragma once

// Contract of the XMPP session shared by the xmpp and app work; the implementation fills
// in the private part and may refine it (say so when a signature changes).

#include <cstdint>
#include <deque>
#include <string>

#include "roster/RosterList.h"
#include "xmpp/SessionEvent.h"
#include "xmpp/StampCipher.h"

class QObject;

// Called after every change of the session's roster list with that list.
using RosterChangedCallback = int (*)(RosterList* list);

class CJabberSession {
public:
    // Results of Connect. 5 and 6 come from encrypted connections only being accepted.
    enum ConnectResult {
        ConnectOk = 0,
        ConnectBadArguments = 1,
        ConnectOpenFailed = 2,
        ConnectAuthFailed = 3,
        ConnectNoSession = 4,
        ConnectUntrustedCertificate = 5,  // see CertificateFingerprint()
        ConnectNotEncrypted = 6,          // the server offers no STARTTLS
    };

    CJabberSession();
    ~CJabberSession();
    CJabberSession(const CJabberSession&) = delete;
    CJabberSession& operator=(const CJabberSession&) = delete;

    int Connect(const std::string& server, int port, const std::string& username,
                const std::string& password);
    int Disconnect();
    bool IsConnected();
    int GetServer(std::string& server, int& port);
    int PopEvent(SessionEvent& event);
    void SetEventWindow(QObject* window);
    int SetRosterCallback(RosterChangedCallback callback);

    // After ConnectUntrustedCertificate: the server's certificate as "SHA256:" + 64 hex
    // digits, to show to the user and to pin with PinCertificate on yes.
    const std::string& CertificateFingerprint() const;
    static void PinCertificate(const std::string& server, const std::string& fingerprint);

    int SendChatMessage(const std::string& recipientJid, const SessionEvent& message);
    int SendPresence(int state, const std::string& status);
    int SendSubscribed(const std::string& jid);
    int SendUnsubscribed(const std::string& jid);
    int RequestRoster();
    int SetRosterItem(const std::string& jid, const std::string& name, const std::string& group,
                      bool subscribe);
    int RemoveRosterItem(const std::string& jid);
    int RegisterAccount(const std::string& server, int port, const std::string& username,
                        const std::string& password, std::string& errorText);

    RosterList& Roster();
};
