/*
 * Runs the script and talks to it in lines: JSON objects come in, click commands go out. Read()
 * sorts what arrives into ready_ and shown_, and the waits watch these two while the event loop
 * delivers the output.
 */
#include "tests/support/NotificationService.h"

#include <QJsonDocument>
#include <QTest>

#include "tests/support/ChildProcess.h"

NotificationService::NotificationService(bool markup) : markup_(markup) {
    DieWithTest(process_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { Read(); });
}

NotificationService::~NotificationService() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool NotificationService::start() {
    QStringList arguments{QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/notification_service.py")};
    if (markup_) {
        arguments << QStringLiteral("--markup");
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    // Ends early when the script exits, for example on a Python error; the final ready_ tells that
    // case from success.
    return QTest::qWaitFor([this] { return ready_ || process_.state() == QProcess::NotRunning; },
                           10000) &&
           ready_;
}

void NotificationService::Read() {
    while (process_.canReadLine()) {
        // A line that is no JSON object parses to an empty one and is dropped below.
        const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
        if (line.value(QStringLiteral("ready")).toBool()) {
            ready_ = true;
        } else if (!line.isEmpty()) {
            shown_ << line;
        }
    }
}

bool NotificationService::waitForShown(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return shown_.size() >= count; }, timeoutMs);
}

// click(7) sends "click 7" and a line end; QProcess buffers it, so the event loop must run for it
// to go out.
void NotificationService::click(uint id) {
    process_.write(QByteArray("click ") + QByteArray::number(id) + "\n");
}
