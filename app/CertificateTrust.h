#pragma once

#include <string>

class QWidget;

// A server's certificate did not verify: shows the server and the certificate's
// fingerprint and asks whether to trust it. On yes the fingerprint is pinned for that
// server, so the next connection accepts it, and the answer is true.
bool TrustCertificate(const std::string& server, const std::string& fingerprint, QWidget* owner);
