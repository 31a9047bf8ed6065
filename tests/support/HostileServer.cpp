/*
 * Runs hostile_server.py as a child process and follows it by the lines it prints. start() takes
 * the first line, with the port and fingerprint, off lines_; later lines stay there for waitFor()
 * to count. They arrive through a signal, so both waits keep the event loop running.
 */
#include "tests/support/HostileServer.h"

#include <QTest>

#include "tests/support/ChildProcess.h"
#include "xmpp/JabberSession.h"

HostileServer::HostileServer(const std::string& mode, int count) {
    DieWithTest(process_);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram("/usr/bin/python3");
    process_.setArguments({QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/hostile_server.py"),
                           QString::fromStdString(mode), QString::number(count)});
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        // One signal may bring several lines or part of one; an unfinished line stays buffered
        // until its end arrives.
        while (process_.canReadLine()) {
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        }
    });
}

HostileServer::~HostileServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

bool HostileServer::start() {
    process_.start();
    if (!process_.waitForStarted(5000) ||
        !QTest::qWaitFor([this] { return !lines_.isEmpty(); }, 10000)) {
        return false;
    }
    // "40123 abcd" gives port 40123 and fingerprint "abcd". A missing or non-numeric field becomes
    // 0 or empty, which fails the start.
    const QStringList first = lines_.takeFirst().split(' ');
    port_ = first.value(0).toInt();
    fingerprint_ = first.value(1).toStdString();
    return port_ != 0 && !fingerprint_.empty();
}

void HostileServer::pinCertificate() const {
    CJabberSession::PinCertificate("localhost", fingerprint_);
}

bool HostileServer::waitFor(const QString& line, int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return lines_.count(line) >= count; }, timeoutMs);
}
