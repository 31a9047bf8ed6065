#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "tests/support/XmppTestServer.h"

// A real ejabberd for one test program, the second server implementation beside
// ProsodyServer: its own temporary folder (configuration, database, certificate, log), a
// free port on 127.0.0.1, STARTTLS required, in-band registration, and the Erlang runtime
// kept off the network (no port mapper, no distribution, its resolver on local files only).
// Accounts are made through a control channel on the runtime's standard input, which also
// stops the server when the test process goes. Starting takes about a second.
//
//   EjabberdServer ejabberd;
//   QVERIFY2(ejabberd.start(), qPrintable(ejabberd.error()));
//   QVERIFY(ejabberd.addUser("alice", "secret"));
//   ejabberd.pinCertificate();
class EjabberdServer : public XmppTestServer {
  public:
    struct Options {
        std::string domain = "localhost";  // "127.0.0.1" for the second domain of a federation
        bool scramOnly = false;    // passwords stored hashed and SCRAM the only login offered
        bool registration = true;  // false: no in-band registration at all
        bool archive = false;      // keeps every account's messages (mod_mam)
    };

    EjabberdServer();
    explicit EjabberdServer(const Options& options);
    ~EjabberdServer() override;
    EjabberdServer(const EjabberdServer&) = delete;
    EjabberdServer& operator=(const EjabberdServer&) = delete;

    bool start() override;
    QString error() const override { return error_; }

    std::string host() const override { return options_.domain; }
    int port() const override { return port_; }

    bool addUser(const std::string& user, const std::string& password) override;

    std::string fingerprint() const override { return fingerprint_; }
    QString certificateFile() const override;

    void kill() override;
    bool restart() override;
    bool isRunning() const override;

    QStringList receivedStanzas() const override;
    int acceptedConnections() const override { return int(log().count("Accepted connection")); }
    QString log() const override;
    QString folder() const override { return dir_.path(); }
    // The runtime's process, e.g. to list the sockets it holds.
    qint64 processId() const;

  private:
    bool WriteFiles();
    bool Launch();
    // Sends one request to the control channel and waits for its answer.
    bool Ask(const QString& request, QString& answer) const;
    void Stop();

    Options options_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    mutable int requests_ = 0;
    std::string fingerprint_;
    mutable QString error_;
};
