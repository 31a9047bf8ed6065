/*
 * Runs the openssl program twice: once to write a key and a self-signed certificate, once to read
 * that certificate's SHA-256 fingerprint, which is then brought into the session's notation.
 * Failures come back as false with the program's own output in the error text. Separately, a probe
 * socket finds a free local port.
 */
#include "tests/support/TestCertificate.h"

#include <QTcpServer>

#include "tests/support/ProgramRun.h"

namespace {

bool Openssl(const QStringList& arguments, QByteArray& output, QString& error) {
    const ProgramRun run = RunProgram("openssl", arguments);
    if (run.exitCode != 0) {
        error = "openssl failed: " + run.errText() + run.outText();
        return false;
    }
    output = run.out;
    return true;
}

}  // namespace

bool MakeTestCertificate(const QString& keyFile, const QString& certificateFile,
                         std::string& fingerprint, QString& error) {
    QByteArray output;
    // The || chain reads the certificate only after it was written, and the second call replaces
    // output, which then holds just the fingerprint line.
    if (!Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-days", "3650", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", keyFile, "-out",
                  certificateFile},
                 output, error) ||
        !Openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", certificateFile}, output,
                 error)) {
        return false;
    }
    // "sha256 Fingerprint=94:00:E0:..." -> "SHA256:9400e0..."
    const QString digits = QString::fromLatin1(output).section('=', 1).remove(':').trimmed();
    // SHA-256 gives 32 bytes, so 64 hex digits must remain without the colons.
    if (digits.size() != 64) {
        error = "no fingerprint in: " + QString::fromLatin1(output);
        return false;
    }
    fingerprint = "SHA256:" + digits.toLower().toStdString();
    return true;
}

int FreeLocalPort() {
    QTcpServer probe;
    // Port 0 lets the system choose; the probe closes on return, so another process may take the
    // port before the caller does.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
