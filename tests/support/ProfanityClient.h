#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

class XmppTestServer;

// Profanity, an independent console XMPP client from Debian, logged in to a test server
// and driven through a pseudo-terminal (tests/support/profanity.py): the test types its
// commands and reads its screen. It runs with folders of its own (home, configuration,
// data), trusts the server's certificate and connects to 127.0.0.1 only.
//
//   ProfanityClient carol(prosody, "carol", "secret");
//   QVERIFY(carol.login());
//   carol.type("/ping alice@localhost/pawpalio");
//   QVERIFY(carol.waitForScreen(QRegularExpression("Ping response from alice")));
class ProfanityClient {
  public:
    ProfanityClient(const XmppTestServer& server, const std::string& user,
                    const std::string& password);
    ~ProfanityClient();
    ProfanityClient(const ProfanityClient&) = delete;
    ProfanityClient& operator=(const ProfanityClient&) = delete;

    // Connects and waits until it says it is logged in.
    bool login(int timeoutMs = 20000);
    std::string jid() const { return jid_; }          // bare
    std::string fullJid() const { return fullJid_; }  // after login

    // A line typed and entered (a command or a chat line).
    void type(const std::string& text);
    // Keys typed without Enter.
    void keys(const std::string& text);

    // The screen as it shows now, one text a line.
    const QStringList& screen() const { return screen_; }
    // Waits until some line of the screen matches; the matching line.
    std::optional<QString> waitForScreen(const QRegularExpression& pattern, int timeoutMs = 10000);

  private:
    void Send(const QJsonObject& command);
    void ReadEvents();

    const XmppTestServer& server_;
    std::string jid_, password_, fullJid_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    QStringList screen_;
};
