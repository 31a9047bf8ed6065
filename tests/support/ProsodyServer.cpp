#include "tests/support/ProsodyServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include "tests/support/ChildProcess.h"
#include "xmpp/JabberSession.h"

namespace {

const int kStartLimitMs = 15000;

int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

}  // namespace

ProsodyServer::ProsodyServer() : ProsodyServer(Options{}) {}

ProsodyServer::ProsodyServer(const Options& options)
    : options_(options), dir_(QDir::tempPath() + "/pawpalio-prosody-XXXXXX") {}

ProsodyServer::~ProsodyServer() {
    Stop();
}

QString ProsodyServer::certificateFile() const {
    return dir_.filePath("certs/localhost.crt");
}

bool ProsodyServer::Run(const QString& program, const QStringList& arguments, QByteArray* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kStartLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = program + " failed: " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    if (output != nullptr) {
        *output = process.readAll();
    }
    return true;
}

bool ProsodyServer::MakeCertificate() {
    QDir(dir_.path()).mkpath("certs");
    QDir(dir_.path()).mkpath("data");
    const QString key = dir_.filePath("certs/localhost.key");
    if (!Run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3650", "-subj",
                         "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                         "-keyout", key, "-out", certificateFile()})) {
        return false;
    }
    QByteArray output;
    if (!Run("openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", certificateFile()},
             &output)) {
        return false;
    }
    // "sha256 Fingerprint=94:00:E0:..." -> "SHA256:9400e0..."
    const QString digits = QString::fromLatin1(output).section('=', 1).remove(':').trimmed();
    fingerprint_ = "SHA256:" + digits.toLower().toStdString();
    return digits.size() == 64;
}

bool ProsodyServer::WriteConfig() {
    const QString d = dir_.path();
    QString config = QStringLiteral(
                         "run_as_root = true\n"
                         "pidfile = \"%1/prosody.pid\"\n"
                         "data_path = \"%1/data\"\n"
                         "certificates = \"%1/certs\"\n"
                         "log = { { levels = { min = \"debug\" }, to = \"file\", filename = "
                         "\"%1/prosody.log\" } }\n"
                         "modules_disabled = { \"s2s\" }\n"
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
    if (options_.encryption) {
        config +=
            "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"register\", \"disco\", "
            "\"ping\" }\n";
    } else {
        config +=
            "modules_enabled = { \"roster\", \"saslauth\", \"register\", \"disco\", "
            "\"ping\" }\n"
            "c2s_require_encryption = false\n"
            "allow_unencrypted_plain_auth = true\n";
    }
    config += "VirtualHost \"localhost\"\n";
    QFile file(dir_.filePath("prosody.cfg.lua"));
    return file.open(QIODevice::WriteOnly) && file.write(config.toUtf8()) == config.toUtf8().size();
}

bool ProsodyServer::start() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    if (!MakeCertificate()) {
        return false;
    }
    // A port found free may be taken before Prosody binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        if (port_ != 0 && WriteConfig() && Launch()) {
            return true;
        }
    }
    return false;
}

bool ProsodyServer::Launch() {
    QFile::remove(dir_.filePath("prosody.pid"));
    QFile::remove(dir_.filePath("prosody.log"));
    process_ = std::make_unique<QProcess>();
    DieWithTest(*process_);
    process_->setStandardOutputFile(dir_.filePath("prosody.out"), QIODevice::Append);
    process_->setStandardErrorFile(dir_.filePath("prosody.out"), QIODevice::Append);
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

void ProsodyServer::kill() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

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

bool ProsodyServer::changePassword(const std::string& user, const std::string& password) {
    return Run("prosodyctl", {"--config", dir_.filePath("prosody.cfg.lua"), "deluser",
                              QString::fromStdString(jid(user))}) &&
           addUser(user, password);
}

QString ProsodyServer::log() const {
    QFile file(dir_.filePath("prosody.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList ProsodyServer::receivedStanzas() const {
    static const QRegularExpression line(QStringLiteral("Received\\[c2s\\]: (<.*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList stanzas;
    for (const auto& match : line.globalMatch(log())) {
        stanzas << match.captured(1);
    }
    return stanzas;
}
