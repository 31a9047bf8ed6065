#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

// A real Prosody server for one test program: its own temporary folder, a free port on
// 127.0.0.1, a fresh self-signed certificate for "localhost", the virtual host "localhost"
// and accounts made with prosodyctl. It stops with the object and dies with the test
// process even when that crashes. Typical use, as a member of the test class:
//
//   void initTestCase() { QVERIFY2(prosody.start(), qPrintable(prosody.error()));
//                         QVERIFY(prosody.addUser("alice", "secret"));
//                         prosody.pinCertificate(); }
//   ... session.Connect(prosody.host(), prosody.port(), "alice", "secret") ...
class ProsodyServer {
  public:
    struct Options {
        bool encryption = true;  // false: no STARTTLS at all, plain-text login allowed
    };

    ProsodyServer();
    explicit ProsodyServer(const Options& options);
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Makes the folder, certificate and configuration and starts the server; false with
    // error() on failure.
    bool start();
    QString error() const { return error_; }

    std::string host() const { return "localhost"; }  // server name and JID domain
    int port() const { return port_; }
    std::string jid(const std::string& user) const { return user + "@" + host(); }

    bool addUser(const std::string& user, const std::string& password);
    // The account gets a new password (as when its owner changed it elsewhere).
    bool changePassword(const std::string& user, const std::string& password);

    // The certificate as the session reports it: "SHA256:" + 64 lower-case hex digits.
    std::string fingerprint() const { return fingerprint_; }
    QString certificateFile() const;
    // Trusts the certificate in the current settings folder (see TempConfigHome).
    void pinCertificate() const;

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
