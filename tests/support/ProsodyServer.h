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
    };

    ProsodyServer();
    explicit ProsodyServer(const Options& options);
    ~ProsodyServer() override;
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Makes the folder, certificate and configuration and starts the server; false with
    // error() on failure.
    bool start() override;
    QString error() const override { return error_; }

    std::string host() const override { return "localhost"; }
    int port() const override { return port_; }

    bool addUser(const std::string& user, const std::string& password) override;
    // The account gets a new password (as when its owner changed it elsewhere).
    bool changePassword(const std::string& user, const std::string& password);

    std::string fingerprint() const override { return fingerprint_; }
    QString certificateFile() const override;

    // Connection loss on demand: SIGKILL, and a start on the same port with the same data.
    void kill();
    bool restart();
    bool isRunning() const;

    // The top tags of the stanzas the server received from its clients, in order
    // (e.g. "<iq type='set' id='roster_2'>"), taken from its debug log.
    QStringList receivedStanzas() const;
    QString log() const;
    QString folder() const { return dir_.path(); }

  private:
    bool MakeCertificate();
    bool WriteConfig();
    bool Launch();
    bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
    void Stop();

    Options options_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    std::string fingerprint_;
    QString error_;
};
