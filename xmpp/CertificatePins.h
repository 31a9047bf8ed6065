#pragma once

#include <string>

// Server certificates the user chose to trust although they do not verify, one SHA-256
// fingerprint per server name (section "Trusted certificates" of the settings).
namespace CertificatePins {

std::string Pinned(const std::string& server);
void Pin(const std::string& server, const std::string& fingerprint);

}  // namespace CertificatePins

// "SHA256:" and lower-case digits, however it was written.
std::string NormalisedFingerprint(const std::string& fingerprint);
