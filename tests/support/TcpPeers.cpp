/*
 * Provides two badly behaved servers: a listener in this process that keeps its connections
 * silent, and a relay script in a child process. The relay's port is known only after start() has
 * read it from the script's first line of output.
 */
#include "tests/support/TcpPeers.h"

#include "tests/support/ChildProcess.h"

SilentListener::SilentListener() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        // One signal can stand for several waiting connections. The sockets are kept because
        // destroying one would close it.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            sockets_.emplace_back(socket);
        }
    });
}

StreamBreaker::StreamBreaker(int targetPort, const std::string& moment) {
    DieWithTest(process_);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram("/usr/bin/python3");
    process_.setArguments({QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/relay.py"),
                           QString::number(targetPort), QString::fromStdString(moment)});
}

StreamBreaker::~StreamBreaker() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool StreamBreaker::start() {
    process_.start();
    if (!process_.waitForStarted(5000)) {
        return false;
    }
    // Output may arrive in pieces, so it reads on until a line is complete; the 5 seconds begin
    // anew with each piece.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    // A missing line or one that is not a number gives 0, which counts as failure.
    port_ = process_.readLine().trimmed().toInt();
    return port_ != 0;
}
