/*
 * Drives a Python child process through its pipes: commands go to its standard input as one JSON
 * object per line, and events come back as JSON lines on its standard output. ReadEvents, run by
 * the process's signal, turns those lines into state: the full JID, the failed and disconnected
 * flags and the list of received stanzas. login, logout and waitFor read no output themselves;
 * they run WaitWhile until that state, or the state of the process, changes. Commands need a
 * running process, so login comes before the first send.
 */
#include "tests/support/SlixmppBuddy.h"

#include <QJsonDocument>

#include "platform/NestedWait.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XmppTestServer.h"

namespace {

// A missing, null or non-string value gives none, while "" stays a value: a message without a body
// differs from one whose body is empty.
std::optional<QString> Optional(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

SlixmppBuddy::SlixmppBuddy(const XmppTestServer& server, const std::string& user,
                           const std::string& password, const std::string& resource)
    : process_(std::make_unique<QProcess>()), jid_(server.jid(user)) {
    DieWithTest(*process_);
    // Errors of the script show in the test's own output, so standard output carries only what
    // ReadEvents parses.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { ReadEvents(); });
    // Debian's interpreter: the one first on PATH may lack Debian's modules.
    process_->setProgram("/usr/bin/python3");
    process_->setArguments({QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/buddy.py"),
                            QString::fromStdString(resource.empty() ? jid_ : jid_ + "/" + resource),
                            QString::fromStdString(password), QString::number(server.port()),
                            server.certificateFile()});
}

SlixmppBuddy::~SlixmppBuddy() {
    if (process_->state() != QProcess::NotRunning) {
        // Closing its input lets the script end by itself before it is killed. Waiting here in the
        // body matters: output may still arrive and run ReadEvents, which writes to members that
        // are destroyed before process_.
        process_->closeWriteChannel();
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
}

bool SlixmppBuddy::login(int timeoutMs) {
    QString plugins;
    // Joins the names into one argument: "xep_0184" and "xep_0085" give "xep_0184,xep_0085".
    // Without plugins the argument is passed all the same, as an empty string.
    for (const std::string& plugin : plugins_) {
        plugins += (plugins.isEmpty() ? "" : ",") + QString::fromStdString(plugin);
    }
    // The script, its four arguments, then the plugins.
    process_->setArguments(process_->arguments().mid(0, 5) << plugins);
    process_->start();
    if (!process_->waitForStarted(timeoutMs)) {
        return false;
    }
    // Only the ready event, which sets fullJid_, counts as success. The other three conditions end
    // the wait early, so that a failed login does not use up the whole timeout.
    WaitWhile(
        [this] {
            return fullJid_.empty() && !failed_ && !disconnected_ &&
                   process_->state() != QProcess::NotRunning;
        },
        timeoutMs);
    return !fullJid_.empty();
}

void SlixmppBuddy::logout(int timeoutMs) {
    if (process_->state() == QProcess::NotRunning) {
        return;
    }
    Send({{"cmd", "quit"}});
    WaitWhile([this] { return process_->state() != QProcess::NotRunning; }, timeoutMs);
}

void SlixmppBuddy::Send(const QJsonObject& command) {
    // The line feed ends the command. Compact JSON has none of its own, and one inside a string is
    // written as an escape, so a body of several lines still travels as one line.
    process_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void SlixmppBuddy::sendMessage(const std::string& to, const std::optional<std::string>& body,
                               const std::string& extraXml, const std::string& type) {
    QJsonObject command{{"cmd", "message"},
                        {"to", QString::fromStdString(to)},
                        {"type", QString::fromStdString(type)},
                        {"extra", QString::fromStdString(extraXml)}};
    // No body is sent as JSON null rather than left out or sent as "", which keeps it distinct
    // from an empty body.
    command["body"] = body ? QJsonValue(QString::fromStdString(*body)) : QJsonValue();
    Send(command);
}

void SlixmppBuddy::sendRaw(const std::string& xml) {
    Send({{"cmd", "raw"}, {"xml", QString::fromStdString(xml)}});
}

void SlixmppBuddy::ReadEvents() {
    // One signal may bring several lines or only part of one. The loop takes the complete ones;
    // the rest stays in the process's buffer until more output arrives.
    while (process_->canReadLine()) {
        // A line that is not a JSON object yields an empty name here and matches no branch, so it
        // is ignored.
        const QJsonObject event = QJsonDocument::fromJson(process_->readLine()).object();
        const QString name = event["event"].toString();
        if (name == "ready") {
            fullJid_ = event["jid"].toString().toStdString();
        } else if (name == "failed") {
            failed_ = true;
        } else if (name == "disconnected") {
            disconnected_ = true;
        } else if (name == "stanza") {
            received_.push_back(BuddyStanza{
                event["kind"].toString(), event["from"].toString(), event["to"].toString(),
                event["type"].toString(), event["id"].toString(), Optional(event["body"]),
                Optional(event["show"]), Optional(event["status"]), event["xml"].toString()});
        }
    }
}

// The search starts at the oldest stanza and removes nothing, so the same call finds the same
// stanza again until clearReceived. The result is a copy and stays valid when received_ grows.
std::optional<BuddyStanza> SlixmppBuddy::waitFor(
    const std::function<bool(const BuddyStanza&)>& match, int timeoutMs) {
    std::optional<BuddyStanza> found;
    auto search = [&] {
        for (const BuddyStanza& s : received_) {
            if (match(s)) {
                found = s;
                return true;
            }
        }
        return false;
    };
    // Searching comes before the look at the process, so a stanza that arrived before the script
    // ended is still found.
    WaitWhile([&] { return !search() && process_->state() != QProcess::NotRunning; }, timeoutMs);
    return found;
}

std::optional<BuddyStanza> SlixmppBuddy::waitForMessage(int timeoutMs) {
    return waitFor([](const BuddyStanza& s) { return s.kind == "message"; }, timeoutMs);
}

std::optional<BuddyStanza> SlixmppBuddy::waitForPresenceFrom(const std::string& bareJid,
                                                             int timeoutMs) {
    const QString bare = QString::fromStdString(bareJid);
    return waitFor(
        [&](const BuddyStanza& s) {
            return s.kind == "presence" && (s.from == bare || s.from.startsWith(bare + '/'));
        },
        timeoutMs);
}
