#pragma once

#include <QString>

#include <string>

// A fresh self-signed EC certificate for "localhost" and 127.0.0.1, the names the test
// servers answer to. On success fingerprint is "SHA256:" + 64 lower-case hex digits, as
// the session reports certificates; on failure error says why.
bool MakeTestCertificate(const QString& keyFile, const QString& certificateFile,
                         std::string& fingerprint, QString& error);

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none could be found).
int FreeLocalPort();
