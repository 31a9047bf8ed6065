#include "tools/pawpalio-aibo/VirtualAiboServer.h"

#include <QTcpSocket>

#include "tools/pawpalio-aibo/VirtualAibo.h"

namespace {

// A line longer than this is no command; what came of it is dropped.
constexpr qsizetype MAX_LINE = 4096;

}  // namespace

CVirtualAiboServer::CVirtualAiboServer(CVirtualAibo& aibo, QObject* parent)
    : QObject(parent), aibo_(aibo) {
    connect(&server_, &QTcpServer::newConnection, this, &CVirtualAiboServer::Accept);
}

bool CVirtualAiboServer::Listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void CVirtualAiboServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            partial_.remove(socket);
            aibo_.Disconnected();
            socket->deleteLater();
        });
        const std::string greeting = aibo_.Connected();
        socket->write(greeting.data(), static_cast<qint64>(greeting.size()));
    }
}

void CVirtualAiboServer::Read(QTcpSocket* socket) {
    QByteArray& buffer = partial_[socket];
    buffer += socket->readAll();
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const CVirtualAibo::Answer answer = aibo_.Execute(buffer.left(end).toStdString());
        buffer.remove(0, end + 1);
        socket->write(answer.bytes.data(), static_cast<qint64>(answer.bytes.size()));
        if (answer.close) {
            buffer.clear();
            socket->disconnectFromHost();
            return;
        }
    }
    if (buffer.size() > MAX_LINE) {
        buffer.clear();
    }
}
