/*
 * Runs a real Prosody process inside a temporary folder and reports on it by reading its log file.
 * start() makes the certificate once, then picks a port, writes the configuration and launches
 * until a launch succeeds. The log is what the parts share: Launch() finds out from it whether the
 * server is ready, and receivedStanzas() parses it afterwards. Accounts are made by running
 * prosodyctl on the same configuration file, so addUser(), changePassword() and restart() need a
 * start() that has written it.
 */
#include "tests/support/ProsodyServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestCertificate.h"

namespace {

// In milliseconds, and applied per wait: Launch() may spend it once on starting the process and
// once more on the ready line.
const int kStartLimitMs = 15000;

}  // namespace

ProsodyServer::ProsodyServer() : ProsodyServer(Options{}) {}

ProsodyServer::ProsodyServer(const Options& options)
    : options_(options), dir_(QDir::tempPath() + "/pawpalio-prosody-XXXXXX") {}

ProsodyServer::~ProsodyServer() {
    // Runs before the members are destroyed, so the server is gone by the time dir_ removes the
    // folder it writes to.
    Stop();
}

QString ProsodyServer::certificateFile() const {
    // The name matters: Prosody looks in its certificates folder for files named after the host,
    // here localhost.crt and localhost.key.
    return dir_.filePath("certs/localhost.crt");
}

bool ProsodyServer::Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false for a program that could not be started. The exit status and
    // code are asked only once the program has ended; after a timeout, the QProcess destructor
    // kills it.
    if (!process.waitForFinished(kStartLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = program + " failed: " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool ProsodyServer::WriteConfig() {
    const QString d = dir_.path();
    // The first arg() fills every %1 with the folder, the second fills %2 with the port. The log
    // has to stay at debug level, since the stanza lines that receivedStanzas() looks for are
    // debug output.
    QString config = QStringLiteral(
                         "run_as_root = true\n"
                         "pidfile = \"%1/prosody.pid\"\n"
                         "data_path = \"%1/data\"\n"
                         "certificates = \"%1/certs\"\n"
                         "log = { { levels = { min = \"debug\" }, to = \"file\", filename = "
                         "\"%1/prosody.log\" } }\n"
                         "allow_registration = true\n"
                         "min_seconds_between_registrations = 0\n"
                         "registration_throttle_max = 100000\n"
                         "registration_throttle_period = 1\n"
                         "registration_whitelist = { \"127.0.0.1\" }\n"
                         "c2s_ports = { %2 }\n"
                         "c2s_direct_tls_ports = { }\n"
                         "legacy_ssl_ports = { }\n"
                         "interfaces = { \"127.0.0.1\" }\n")
                         .arg(d)
                         .arg(port_);
    QStringList modules = {"roster", "saslauth", "register", "disco", "ping", "carbons"};
    if (options_.encryption) {
        modules << "tls";
    } else {
        // Without the tls module a client has no way to encrypt, so the demand for encryption is
        // dropped and PLAIN login is allowed on the bare connection.
        config +=
            "c2s_require_encryption = false\n"
            "allow_unencrypted_plain_auth = true\n";
    }
    if (options_.archive) {
        modules << "mam";
        config +=
            "archive_expires_after = \"never\"\n"
            "default_archive_policy = true\n";
    }
    // Port 0 stands for no server-to-server traffic. Prosody loads s2s by itself, so leaving it
    // out of modules_enabled would not be enough.
    if (s2s_.port == 0) {
        config += "modules_disabled = { \"s2s\" }\n";
    } else {
        // mod_fixed_peers sends server-to-server traffic for the peer to its port on
        // 127.0.0.1 and asks no resolver about any domain.
        modules << "dialback"
                << "fixed_peers";
        // The two strings go into one arg() call, which replaces %1 and %2 in a single pass, so a
        // percent sign in the first value cannot be taken for the second marker. The peer's port
        // and the own port follow as %3 and %4.
        config += QStringLiteral(
                      "plugin_paths = { \"%1\" }\n"
                      "fixed_s2s_peers = { [\"%2\"] = %3 }\n"
                      "s2s_ports = { %4 }\n"
                      "s2s_direct_tls_ports = { }\n")
                      .arg(QStringLiteral(PAWPALIO_TEST_SUPPORT_DIR "/prosody"),
                           QString::fromStdString(s2s_.peerDomain))
                      .arg(s2s_.peerPort)
                      .arg(s2s_.port);
    }
    config += "modules_enabled = { \"" + modules.join("\", \"") + "\" }\n";
    // Has to come last: in Prosody's configuration, settings after a VirtualHost line belong to
    // that host only, and the ones above are meant to be global.
    config += "VirtualHost \"localhost\"\n";
    QFile file(dir_.filePath("prosody.cfg.lua"));
    // Opening truncates the file, so a later attempt replaces the earlier port. The file is closed
    // on return, before Launch() has Prosody read it.
    return file.open(QIODevice::WriteOnly) && file.write(config.toUtf8()) == config.toUtf8().size();
}

bool ProsodyServer::start() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    QDir(dir_.path()).mkpath("certs");
    QDir(dir_.path()).mkpath("data");
    // Made once, ahead of the attempts, so the fingerprint stays the same whichever port is used
    // in the end.
    if (!MakeTestCertificate(dir_.filePath("certs/localhost.key"), certificateFile(), fingerprint_,
                             error_)) {
        return false;
    }
    // A port found free may be taken before Prosody binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLocalPort();
        if (port_ != 0 && WriteConfig() && Launch()) {
            return true;
        }
    }
    return false;
}

bool ProsodyServer::Launch() {
    // restart() uses the same port again, so the ready line of the previous run would match at
    // once if the old log stayed. It also means that stanzas and connections are counted from the
    // latest launch only, while prosody.out is appended to and keeps earlier output.
    QFile::remove(dir_.filePath("prosody.pid"));
    QFile::remove(dir_.filePath("prosody.log"));
    process_ = std::make_unique<QProcess>();
    DieWithTest(*process_);
    process_->setStandardOutputFile(dir_.filePath("prosody.out"), QIODevice::Append);
    process_->setStandardErrorFile(dir_.filePath("prosody.out"), QIODevice::Append);
    // -F keeps Prosody in the foreground, so process_ is the server itself and terminate() and
    // kill() reach it.
    process_->start("prosody", {"-F", "--config", dir_.filePath("prosody.cfg.lua")});
    if (!process_->waitForStarted(kStartLimitMs)) {
        error_ = "prosody did not start: " + process_->errorString();
        return false;
    }
    const QString ready = QStringLiteral("Activated service 'c2s' on [127.0.0.1]:%1").arg(port_);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartLimitMs) {
        const QString text = log();
        if (text.contains(ready)) {
            return true;
        }
        // Prosody keeps running when it cannot bind a port, so the log text has to be checked too;
        // start() then goes on with another port.
        if (text.contains("Failed to open server port") ||
            process_->state() == QProcess::NotRunning) {
            error_ = "prosody failed: " + text.right(2000);
            Stop();
            return false;
        }
        QThread::msleep(5);
    }
    error_ = "prosody was not ready in time: " + log().right(2000);
    Stop();
    return false;
}

// Asks the process to end, kills it after 3 seconds, and leaves process_ empty. Does nothing when
// there is no process.
void ProsodyServer::Stop() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

// Ends the server without a chance to close its streams, so clients see the connection break off.
// process_ is kept, and restart() or Stop() may follow.
void ProsodyServer::kill() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

// Keeps port, configuration and data folder, so accounts survive and clients can reconnect to the
// same address. Unlike start(), it makes a single attempt.
bool ProsodyServer::restart() {
    kill();
    process_.reset();
    return Launch();
}

bool ProsodyServer::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

bool ProsodyServer::addUser(const std::string& user, const std::string& password) {
    return Run("prosodyctl", {"--config", dir_.filePath("prosody.cfg.lua"), "register",
                              QString::fromStdString(user), QString::fromStdString(host()),
                              QString::fromStdString(password)});
}

// Deletes the account and registers it again; when the second step fails, the account is gone.
// deluser takes the full address, register the user and host separately.
bool ProsodyServer::changePassword(const std::string& user, const std::string& password) {
    return Run("prosodyctl", {"--config", dir_.filePath("prosody.cfg.lua"), "deluser",
                              QString::fromStdString(jid(user))}) &&
           addUser(user, password);
}

// Reads the whole file on each call. It gives an empty text while the file does not exist, which
// Launch() relies on right after starting the process.
QString ProsodyServer::log() const {
    QFile file(dir_.filePath("prosody.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList ProsodyServer::receivedStanzas() const {
    // Matches stanzas from before login (c2s_unauthed) and after it (c2s), but no server-to-server
    // ones. A line ending in "Received[c2s]: <presence>" yields "<presence>"; MultilineOption lets
    // $ match at each line end.
    static const QRegularExpression line(QStringLiteral("Received\\[c2s(?:_unauthed)?\\]: (<.*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList stanzas;
    for (const auto& match : line.globalMatch(log())) {
        stanzas << match.captured(1);
    }
    return stanzas;
}
