#pragma once

#include <QString>

#include <memory>

#include "tests/support/EjabberdServer.h"
#include "tests/support/ProsodyServer.h"

// Two XMPP domains on 127.0.0.1 that talk server to server, over TLS with dialback: Prosody
// serves "localhost" and ejabberd "127.0.0.1", a domain its users reach without a name
// lookup. Each server is told the other's port; neither asks a resolver about any name, so
// a third domain is simply unreachable.
//
//   FederatedServers servers;
//   QVERIFY2(servers.start(), qPrintable(servers.error()));
//   servers.prosody().addUser("alice", "secret"); servers.ejabberd().addUser("bob", "secret");
class FederatedServers {
  public:
    FederatedServers();
    ~FederatedServers();

    bool start();
    QString error() const { return error_; }

    ProsodyServer& prosody() { return *prosody_; }
    EjabberdServer& ejabberd() { return *ejabberd_; }
    // Trusts both certificates in the current settings folder.
    void pinCertificates() const;

  private:
    std::unique_ptr<ProsodyServer> prosody_;
    std::unique_ptr<EjabberdServer> ejabberd_;
    QString error_;
};
