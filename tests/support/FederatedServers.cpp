/*
 * Starts a Prosody and an ejabberd server as a linked pair, retrying with new ports. Both objects
 * exist only once start() has made them, so the accessors and pinCertificates() need a successful
 * start() first.
 */
#include "tests/support/FederatedServers.h"

#include "tests/support/TestCertificate.h"

FederatedServers::FederatedServers() = default;
FederatedServers::~FederatedServers() = default;

bool FederatedServers::start() {
    // A server's port for its peers may be taken before it binds it: try new ones.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int prosodyPort = FreeLocalPort();
        const int ejabberdPort = FreeLocalPort();
        if (prosodyPort == 0 || ejabberdPort == 0 || prosodyPort == ejabberdPort) {
            continue;
        }
        // Assigning new objects destroys those of a failed attempt, so a Prosody that did start is
        // stopped before its successor starts.
        ejabberd_.reset();
        prosody_ = std::make_unique<ProsodyServer>();
        EjabberdServer::Options options;
        options.domain = "127.0.0.1";
        ejabberd_ = std::make_unique<EjabberdServer>(options);
        // The links must be set before start(), where Prosody writes its ports into the
        // configuration.
        prosody_->setS2sLink({prosodyPort, ejabberd_->host(), ejabberdPort});
        ejabberd_->setS2sLink({ejabberdPort, prosody_->host(), prosodyPort});
        if (!prosody_->start()) {
            error_ = "prosody: " + prosody_->error();
        } else if (!ejabberd_->start()) {
            error_ = "ejabberd: " + ejabberd_->error();
        } else {
            return true;
        }
    }
    return false;
}

void FederatedServers::pinCertificates() const {
    prosody_->pinCertificate();
    ejabberd_->pinCertificate();
}
