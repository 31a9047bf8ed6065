/*
 * Plays the robot's end of a TCP connection inside the test's own thread: accept() greets a
 * client, read() cuts its bytes into lines, asks responder_ for each answer and logs the line.
 * Connections share one log, one byte record and one clock; only the unfinished line is kept per
 * socket. Everything is driven by signals, so the event loop must run, for example in
 * waitForLines().
 */
#include "tests/support/TcpRobotPeer.h"

#include <QTest>

QByteArray TcpRobotPeer::defaultGreeting() {
    return "\r\nR-CODE test robot\r\nfree memory 1024 KB\r\n<READY>\r\n";
}

// The system picks a free port and the listener closes on return. Nothing reserves the port
// afterwards, so use it soon.
quint16 TcpRobotPeer::unusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

TcpRobotPeer::TcpRobotPeer(QObject* parent)
    : QObject(parent), responder_([](const QByteArray& line) { return line + "\r\n"; }) {
    clock_.start();
    connect(&server_, &QTcpServer::newConnection, this, &TcpRobotPeer::accept);
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        qFatal("TcpRobotPeer: cannot listen on 127.0.0.1");
    }
}

void TcpRobotPeer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        ++connections_;
        sockets_.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        if (!greeting_.isEmpty()) {
            socket->write(greeting_);
        }
    }
}

void TcpRobotPeer::read(QTcpSocket* socket) {
    const QByteArray bytes = socket->readAll();
    received_ += bytes;
    QByteArray& buffer = partial_[socket];
    buffer += bytes;
    qsizetype end;
    // "A\r\nB" yields the line "A\r" and leaves "B" for the next read. The carriage return stays,
    // so a closeOn() text must contain it if the client sends one.
    while ((end = buffer.indexOf('\n')) >= 0) {
        Line line;
        line.text = buffer.left(end);
        line.receivedMs = clock_.elapsed();
        buffer.remove(0, end + 1);
        if (closeOnSet_ && line.text == closeOn_) {
            lines_.append(line);
            socket->close();
            // Lines that came after this one in the same data are not answered or logged, though
            // received_ has their bytes.
            return;
        }
        const QByteArray answer = responder_(line.text);
        if (!answer.isEmpty()) {
            line.answeredMs = clock_.elapsed();
            socket->write(answer);
        }
        // Logged after the answer is written, so the entry has both times; a responder does not
        // yet see its own line in lines().
        lines_.append(line);
    }
}

void TcpRobotPeer::sendToAll(const QByteArray& bytes) {
    for (const auto& socket : sockets_) {
        // The pointer turns null once its socket is deleted, and a closed socket stays in the
        // list, so both are checked.
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
        }
    }
}

void TcpRobotPeer::closeAll() {
    for (const auto& socket : sockets_) {
        if (socket) {
            socket->close();
        }
    }
}

QList<QByteArray> TcpRobotPeer::lineTexts() const {
    QList<QByteArray> texts;
    for (const Line& line : lines_) {
        texts.append(line.text);
    }
    return texts;
}

bool TcpRobotPeer::waitForLines(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return lines_.size() >= count; }, timeoutMs);
}
