/*
 * Drives Profanity through a Python helper process, with one JSON object per line in each
 * direction. Commands to type go to the helper's standard input, and its screen events come back
 * on standard output, where ReadEvents keeps the latest screen. The waits look for text in that
 * copy, so they depend on the event loop running.
 */
#include "tests/support/ProfanityClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/NestedWait.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XmppTestServer.h"

ProfanityClient::ProfanityClient(const XmppTestServer& server, const std::string& user,
                                 const std::string& password)
    : server_(server),
      jid_(server.jid(user)),
      password_(password),
      folder_(QDir::tempPath() + "/pawpalio-profanity-XXXXXX"),
      process_(std::make_unique<QProcess>()) {
    DieWithTest(*process_);
    // Standard output carries the events, so the helper's error output is passed on to the test's
    // own.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { ReadEvents(); });
    process_->setProgram("/usr/bin/python3");
    process_->setArguments({QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/profanity.py"),
                            folder_.path(), server.certificateFile()});
}

ProfanityClient::~ProfanityClient() {
    // Closing its input gives the helper three seconds to end by itself before it is killed.
    if (process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
}

bool ProfanityClient::login(int timeoutMs) {
    process_->start();
    if (!process_->waitForStarted(timeoutMs)) {
        return false;
    }
    // The address given is the server's: no name is looked up.
    type("/connect " + jid_ + " server 127.0.0.1 port " + std::to_string(server_.port()));
    // The password is typed only once the prompt shows, or it could land in the ordinary input
    // line.
    if (!waitForScreen(QRegularExpression("Enter password:"), timeoutMs)) {
        return false;
    }
    type(password_);
    static const QRegularExpression loggedIn("(\\S+/\\S+) logged in successfully");
    const std::optional<QString> line = waitForScreen(loggedIn, timeoutMs);
    if (!line) {
        return false;
    }
    // The captured part is the address with its resource, from the line that reports the login.
    // Until then fullJid() is empty.
    fullJid_ = loggedIn.match(*line).captured(1).toStdString();
    return true;
}

void ProfanityClient::Send(const QJsonObject& command) {
    // Compact JSON contains no line break, so the newline marks the end of a command.
    process_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void ProfanityClient::type(const std::string& text) {
    Send({{"cmd", "type"}, {"text", QString::fromStdString(text)}});
}

void ProfanityClient::keys(const std::string& text) {
    Send({{"cmd", "keys"}, {"text", QString::fromStdString(text)}});
}

void ProfanityClient::ReadEvents() {
    // One signal may bring several lines or part of one; an unfinished line stays buffered until
    // its rest arrives.
    while (process_->canReadLine()) {
        const QJsonObject event = QJsonDocument::fromJson(process_->readLine()).object();
        if (event["event"].toString() == "screen") {
            // Each event replaces the whole screen, so lines that have scrolled away can no longer
            // be found.
            screen_.clear();
            for (const QJsonValue& line : event["lines"].toArray()) {
                screen_ << line.toString();
            }
        }
    }
}

// Looks at the present screen first, so text left from an earlier command matches at once. With
// several matches the topmost line is returned.
std::optional<QString> ProfanityClient::waitForScreen(const QRegularExpression& pattern,
                                                      int timeoutMs) {
    std::optional<QString> found;
    auto search = [&] {
        for (const QString& line : screen_) {
            if (pattern.match(line).hasMatch()) {
                found = line;
                return true;
            }
        }
        return false;
    };
    // Also ends when the helper exits, rather than using up the time limit; the result is then
    // empty unless the last screen matched.
    WaitWhile([&] { return !search() && process_->state() != QProcess::NotRunning; }, timeoutMs);
    return found;
}
