#include "aibo/AiboSocket.h"

#include "aibo/AiboLink.h"

namespace {

// The link's error code for a socket error: never 0, which stands for success.
int ErrorCode(QAbstractSocket::SocketError error) {
    return error == QAbstractSocket::UnknownSocketError ? -1 : static_cast<int>(error) + 1;
}

}  // namespace

CAiboSocket::CAiboSocket(CAiboLink& link) : link_(link) {
    connect(this, &QTcpSocket::connected, this, [this] { link_.OnConnect(0); });
    connect(this, &QTcpSocket::disconnected, this, [this] { link_.OnClose(); });
    connect(this, &QTcpSocket::readyRead, this, [this] { link_.OnReceive(*this); });
    // A failed connect ends here, with no "disconnected". Errors that leave the socket
    // connected are followed by "disconnected" when they end the connection.
    connect(this, &QTcpSocket::errorOccurred, this, [this](SocketError error) {
        if (state() == UnconnectedState) {
            link_.OnConnect(ErrorCode(error));
        }
    });
}

void CAiboSocket::Detach() {
    disconnect(this, nullptr, this, nullptr);
}
