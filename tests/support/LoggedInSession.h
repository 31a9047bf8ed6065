#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SlixmppBuddy.h"
#include "tests/support/XmppTestServer.h"
#include "xmpp/JabberSession.h"

// What most XMPP tests start from: a server with accounts, the program's session logged
// in (and available) as the first user, and independent slixmpp buddies logged in as the
// others. The server is a parameter: any XmppTestServer.
//
//   LoggedInSession world(std::make_unique<ProsodyServer>(), {"alice", "bob", "carol"});
//   QVERIFY2(world.start(), qPrintable(world.error()));     // in initTestCase
//   world.session().SendChatMessage(world.buddy("bob").jid(), ...);
//
// Every account has the password kPassword. Call it within a TempConfigHome: logging in
// pins the server's certificate in the settings.
class LoggedInSession {
  public:
    static constexpr const char* kPassword = "secret";

    LoggedInSession(std::unique_ptr<XmppTestServer> server, std::vector<std::string> users);
    ~LoggedInSession();  // stop()
    LoggedInSession(const LoggedInSession&) = delete;
    LoggedInSession& operator=(const LoggedInSession&) = delete;

    bool start();
    QString error() const { return error_; }
    // Buddies log out, the session disconnects.
    void stop();

    XmppTestServer& server() { return *server_; }
    CJabberSession& session() { return *session_; }
    const std::string& user() const { return users_.front(); }  // the session's
    SlixmppBuddy& buddy(const std::string& user) { return *buddies_.at(user); }

  private:
    bool Fail(const QString& what);

    std::unique_ptr<XmppTestServer> server_;
    std::vector<std::string> users_;
    std::unique_ptr<CJabberSession> session_;
    std::map<std::string, std::unique_ptr<SlixmppBuddy>> buddies_;
    QString error_;
};
