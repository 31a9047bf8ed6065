/*
 * Carries bytes between TCP connections and the one VirtualAibo they share. Read cuts what arrives
 * into lines, has each executed and passes the answer to Send; RunProgram then advances the
 * program and sets the timer for its next slice. inputs_ holds the live connections: whoever
 * removes an entry also calls Disconnected, so that each is told once, and a reference into it
 * must not be used after Send until the entry is known to be still there.
 */
#include "tools/pawpalio-aibo/VirtualAiboServer.h"

#include <QTcpSocket>

#include <algorithm>

#include "rcode/RCodeInterpreter.h"
#include "tools/pawpalio-aibo/VirtualAibo.h"

VirtualAiboServer::VirtualAiboServer(VirtualAibo& aibo, QObject* parent)
    : QObject(parent), aibo_(aibo) {
    connect(&server_, &QTcpServer::newConnection, this, &VirtualAiboServer::Accept);
    // Fires once per start: RunProgram sets it anew from what Step returns.
    programTimer_.setSingleShot(true);
    programTimer_.setTimerType(Qt::PreciseTimer);
    connect(&programTimer_, &QTimer::timeout, this, &VirtualAiboServer::RunProgram);
}

bool VirtualAiboServer::Listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void VirtualAiboServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        if (inputs_.size() >= MAX_CONNECTIONS) {
            emit Note(QStringLiteral("a connection beyond %1 was refused").arg(MAX_CONNECTIONS));
            // A refused socket never enters inputs_, so its end only deletes it and the robot
            // hears nothing of it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("ERROR: the robot takes no more connections\r\n");
            socket->disconnectFromHost();
            continue;
        }
        Input& input = inputs_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Nothing is removed here when this side ended the connection, since the entry was
            // taken out and the robot told before the socket was closed.
            if (inputs_.remove(socket) > 0) {
                aibo_.Disconnected();
            }
            socket->deleteLater();
        });
        Send(socket,
             aibo_.Connected(input.console,
                             static_cast<int>(socket->localAddress().toIPv4Address() & 0xFF)));
        RunProgram();
    }
}

void VirtualAiboServer::Send(QTcpSocket* socket, const std::string& bytes) {
    if (bytes.empty() || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // The entry goes first because abort() emits disconnected at once. disconnectFromHost() would
    // instead wait for the unread bytes to be written.
    if (socket->bytesToWrite() + static_cast<qint64>(bytes.size()) > MAX_UNSENT) {
        emit Note(QStringLiteral("the PC does not read what the robot answers: connection closed"));
        inputs_.remove(socket);
        aibo_.Disconnected();
        socket->abort();
        return;
    }
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void VirtualAiboServer::Read(QTcpSocket* socket) {
    auto found = inputs_.find(socket);
    if (found == inputs_.end()) {
        return;
    }
    Input& input = found.value();
    const QByteArray bytes = socket->readAll();
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!input.dropping) {
            input.partial += bytes.mid(start, stop - start);
            // A line may arrive in several reads, so the length is checked on what has gathered:
            // 4096 bytes pass, 4097 set dropping, and the rest up to the line feed is skipped.
            if (input.partial.size() > MAX_LINE) {
                input.partial.clear();
                input.dropping = true;
                emit Note(QStringLiteral("a line longer than %1 bytes was dropped").arg(MAX_LINE));
                Send(socket, "ERROR: line too long\r\n");
                if (!inputs_.contains(socket)) {
                    return;
                }
            }
        }
        if (end < 0) {
            break;
        }
        start = end + 1;
        if (input.dropping) {
            input.dropping = false;
            continue;
        }
        const VirtualAibo::Answer answer =
            aibo_.Execute(input.console, input.partial.toStdString());
        // Cleared before Send, which may remove the entry that input refers to.
        input.partial.clear();
        Send(socket, answer.bytes);
        if (!inputs_.contains(socket)) {
            return;  // let go while answering
        }
        if (answer.close) {
            inputs_.remove(socket);
            aibo_.Disconnected();
            socket->disconnectFromHost();
            return;
        }
    }
    RunProgram();
}

void VirtualAiboServer::RunProgram() {
    const std::int64_t next = aibo_.Step();
    // Taken before the shutdown is handled, so that a program's last lines are still written;
    // disconnectFromHost() sends them before it closes.
    const std::string output = aibo_.TakeOutput();
    if (!output.empty() && !inputs_.isEmpty()) {
        Send(inputs_.begin().key(), output);
    }
    if (aibo_.TakeShutDown()) {
        // The program shut the robot down: every connection ends.
        for (QTcpSocket* socket : inputs_.keys()) {
            // keys() is a copy, which makes removing entries inside the loop possible.
            inputs_.remove(socket);
            aibo_.Disconnected();
            socket->disconnectFromHost();
        }
    }
    if (next == RCodeInterpreter::STOPPED) {
        programTimer_.stop();
        return;
    }
    // A time already past gives 0, and one 90000 ms ahead gives 60000, after which Step is asked
    // again.
    programTimer_.start(static_cast<int>(std::clamp<std::int64_t>(next - aibo_.Now(), 0, 60000)));
}
