/*
 * Stores one fingerprint per server name in the settings. It is normalised both when written and
 * when read, so an entry spelled differently in the settings still comes out in the one form.
 */
#include "xmpp/CertificatePins.h"

#include <algorithm>
#include <cctype>

#include "platform/Registry.h"

namespace {

const char* const kTrustSection = "Trusted certificates";

}  // namespace

std::string NormalisedFingerprint(const std::string& fingerprint) {
    std::string text = fingerprint;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The prefix was lowered with the rest, so its capitals are put back: "sha256:AB12" and
    // "SHA256:ab12" both become "SHA256:ab12". A text without the prefix is just lowered.
    if (text.rfind("sha256:", 0) == 0) {
        text.replace(0, 6, "SHA256");
    }
    return text;
}

// A server with no entry gives an empty string.
std::string CertificatePins::Pinned(const std::string& server) {
    return NormalisedFingerprint(Registry().ReadText(kTrustSection, server, ""));
}

void CertificatePins::Pin(const std::string& server, const std::string& fingerprint) {
    Registry().WriteText(kTrustSection, server, NormalisedFingerprint(fingerprint));
}
