#include "tests/support/TcpPeers.h"

SilentListener::SilentListener() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            sockets_.emplace_back(socket);
        }
    });
}

struct TcpRelay::Link {
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket server;
    QByteArray pending;  // from the client before the server side is connected
    bool swallowing = false;

    void Close() {
        client->abort();
        server.abort();
    }
};

TcpRelay::TcpRelay(int targetPort) : targetPort_(targetPort) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

TcpRelay::~TcpRelay() {
    for (auto& link : links_) {
        link->client->disconnect();
        link->server.disconnect();
        link->Close();
    }
}

void TcpRelay::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        link->client.reset(socket);
        Link* l = link.get();
        QObject::connect(l->client.get(), &QTcpSocket::readyRead, [l] {
            const QByteArray data = l->client->readAll();
            if (l->server.state() == QAbstractSocket::ConnectedState) {
                l->server.write(data);
            } else {
                l->pending += data;
            }
        });
        QObject::connect(&l->server, &QTcpSocket::connected, [l] {
            l->server.write(l->pending);
            l->pending.clear();
        });
        QObject::connect(&l->server, &QTcpSocket::readyRead, [this, l] {
            QByteArray chunk = l->server.readAll();
            if (l->swallowing) {
                return;
            }
            ++serverChunks_;
            const Verdict verdict = filter_ ? filter_(chunk) : Verdict::Pass;
            if (verdict == Verdict::Swallow) {
                l->swallowing = true;
                return;
            }
            l->client->write(chunk);
            if (verdict == Verdict::Cut) {
                l->client->flush();
                l->Close();
            }
        });
        QObject::connect(l->client.get(), &QTcpSocket::disconnected, [l] { l->server.abort(); });
        QObject::connect(&l->server, &QTcpSocket::disconnected, [l] {
            if (!l->swallowing) {
                l->client->disconnectFromHost();
            }
        });
        l->server.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(targetPort_));
        links_.push_back(std::move(link));
    }
}
