#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "tests/support/XmppTestServer.h"

// A real Prosody server for one test program: its own temporary folder, a free port on
// 127.0.0.1, a fresh self-signed certificate for "localhost", the virtual host "localhost"
// and accounts made with prosodyctl. It stops with the object and dies with the test
// process even when that crashes. Typical use, as a member of the test class:
//
//   void initTestCase() { QVERIFY2(prosody.start(), qPrintable(prosody.error()));
//                         QVERIFY(prosody.addUser("alice", "secret"));
//                         prosody.pinCertificate(); }
//   ... session.Connect(prosody.host(), prosody.port(), "alice", "secret") ...
class ProsodyServer : public XmppTestServer {
  public:
    struct Options {
        bool encryption = true;  // false: no STARTTLS at all, plain-text login allowed
        bool archive = false;    // keeps every account's messages (mod_mam), never expiring
    };

    ProsodyServer();
    explicit ProsodyServer(const Options& options);
    ~ProsodyServer() override;
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    bool start() override;
    QString error() const override { return error_; }

    std::string host() const override { return "localhost"; }
    int port() const override { return port_; }

    bool addUser(const std::string& user, const std::string& password) override;
    // The account gets a new password (as when its owner changed it elsewhere).
    bool changePassword(const std::string& user, const std::string& password);

    std::string fingerprint() const override { return fingerprint_; }
    QString certificateFile() const override;

    void kill() override;
    bool restart() override;
    bool isRunning() const override;

    QStringList receivedStanzas() const override;
    int acceptedConnections() const override { return int(log().count("New connection")); }
    QString log() const override;
    QString folder() const override { return dir_.path(); }

  private:
    bool WriteConfig();
    bool Launch();
    bool Run(const QString& program, const QStringList& arguments);
    void Stop();

    Options options_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    std::string fingerprint_;
    QString error_;
};
