#include "aibo/AiboSocket.h"

#include "aibo/AiboLink.h"

namespace {

// Why a connection attempt failed, as the AIBO Configuration dialog says it.
std::string FailureText(QAbstractSocket::SocketError error, const QString& platformText) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return "The connection was refused.";
        case QAbstractSocket::HostNotFoundError:
            return "The name could not be resolved.";
        case QAbstractSocket::RemoteHostClosedError:
            return "The robot closed the connection.";
        case QAbstractSocket::SocketTimeoutError:
            return "The robot did not answer in time.";
        case QAbstractSocket::NetworkError:
            return "The robot's network cannot be reached.";
        default:
            return platformText.isEmpty() ? "The connection failed."
                                          : "The connection failed: " + platformText.toStdString();
    }
}

}  // namespace

CAiboSocket::CAiboSocket(CAiboLink& link) : link_(link) {
    connect(this, &QTcpSocket::connected, this, [this] {
        // A command goes out as two writes (text, line feed); without this the line feed
        // waits for the robot's delayed acknowledgement.
        setSocketOption(QAbstractSocket::LowDelayOption, 1);
        link_.OnConnect({});
    });
    connect(this, &QTcpSocket::disconnected, this, [this] { link_.OnClose(); });
    connect(this, &QTcpSocket::readyRead, this, [this] { link_.OnReceive(*this); });
    // A failed connect ends here, with no "disconnected". Errors that leave the socket
    // connected are followed by "disconnected" when they end the connection.
    connect(this, &QTcpSocket::errorOccurred, this, [this](SocketError error) {
        if (state() == UnconnectedState) {
            link_.OnConnect(FailureText(error, errorString()));
        }
    });
}

void CAiboSocket::Detach() {
    disconnect(this, nullptr, this, nullptr);
}
