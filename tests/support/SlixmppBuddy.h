#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XmppTestServer;

// One received stanza as the buddy reported it.
struct BuddyStanza {
    QString kind;  // "message", "presence" or "iq"
    QString from, to, type, id;
    std::optional<QString> body, show, status;  // none: no such child
    QString xml;                                // the raw stanza
};

// An independent XMPP client (slixmpp, tests/support/buddy.py) logged in to a server
// started by the test (any XmppTestServer). It reports every stanza it receives; waits run
// the event loop (so the session under test keeps working) and end after at most timeoutMs.
//
//   SlixmppBuddy bob(prosody, "bob", "secret");
//   QVERIFY(bob.login());
//   bob.sendMessage(prosody.jid("alice"), "hello");
//   auto m = bob.waitFor([](const BuddyStanza& s) { return s.kind == "message"; });
class SlixmppBuddy {
  public:
    // resource: the one it asks the server to bind (empty: the server chooses).
    SlixmppBuddy(const XmppTestServer& server, const std::string& user, const std::string& password,
                 const std::string& resource = {});
    ~SlixmppBuddy();
    SlixmppBuddy(const SlixmppBuddy&) = delete;
    SlixmppBuddy& operator=(const SlixmppBuddy&) = delete;

    // Before login: a slixmpp plugin to load, e.g. "xep_0184" (it then says it supports
    // receipts and answers receipt requests).
    void usePlugin(const std::string& plugin) { plugins_.push_back(plugin); }
    // Logs in and waits until its own presence came back (messages sent to it from then on
    // arrive live, not from offline storage).
    bool login(int timeoutMs = 15000);
    void logout(int timeoutMs = 5000);

    std::string jid() const { return jid_; }          // bare
    std::string fullJid() const { return fullJid_; }  // after login

    // extraXml is appended to the message as it is, e.g. "<action xmlns='...'>x</action>".
    void sendMessage(const std::string& to, const std::optional<std::string>& body,
                     const std::string& extraXml = {}, const std::string& type = "chat");
    // Raw stanzas go out at once; sendMessage goes through slixmpp's queue, so a raw stanza
    // sent after a message may arrive before it.
    void sendRaw(const std::string& xml);

    // The first stanza received so far (or within timeoutMs) that matches.
    std::optional<BuddyStanza> waitFor(const std::function<bool(const BuddyStanza&)>& match,
                                       int timeoutMs = 5000);
    std::optional<BuddyStanza> waitForMessage(int timeoutMs = 5000);
    // A presence from that bare JID.
    std::optional<BuddyStanza> waitForPresenceFrom(const std::string& bareJid,
                                                   int timeoutMs = 5000);
    const std::vector<BuddyStanza>& received() const { return received_; }
    void clearReceived() { received_.clear(); }

  private:
    void Send(const QJsonObject& command);
    void ReadEvents();

    std::unique_ptr<QProcess> process_;
    std::vector<std::string> plugins_;
    std::string jid_;
    std::string fullJid_;
    bool failed_ = false;
    bool disconnected_ = false;
    std::vector<BuddyStanza> received_;
};
