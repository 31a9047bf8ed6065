#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "xmpp/XmppSession.h"

class QWidget;

// A server's certificate did not verify: shows the server and the certificate's
// fingerprint and asks whether to trust it; when another certificate was trusted for that
// server before, the question says the certificate changed and shows both. On yes the
// fingerprint is pinned for that server (replacing the old one), so the next connection
// accepts it, and the answer is true.
bool TrustCertificate(XmppSession& session, const std::string& server,
                      const std::string& fingerprint, QWidget* owner);

// Runs `attempt` (a Connect or RegisterAccount) under the wait cursor, with a progress
// window whose Cancel ends the session's wait at once (the attempt then fails).
void RunWithProgress(XmppSession& session, const std::string& server, QWidget* owner,
                     const std::function<void()>& attempt);

// The same, with the attempt's result.
template <typename Attempt>
auto AttemptWithProgress(XmppSession& session, const std::string& server, QWidget* owner,
                         const Attempt& attempt) -> decltype(attempt()) {
    decltype(attempt()) result{};
    RunWithProgress(session, server, owner, [&] { result = attempt(); });
    return result;
}

// Runs `attempt`; while it reports `untrusted`, asks `trust` about the certificate and tries
// again once it is trusted. The last result, or none when the certificate is not trusted.
template <typename Result>
std::optional<Result> RetryWhileTrusted(
    Result untrusted, const std::type_identity_t<std::function<Result()>>& attempt,
    const std::function<bool()>& trust) {
    for (;;) {
        const Result result = attempt();
        if (result != untrusted) {
            return result;
        }
        if (!trust()) {
            return std::nullopt;
        }
    }
}

// Both: the attempt with its progress window, and the question about the certificate.
template <typename Result>
std::optional<Result> AttemptWithTrust(
    XmppSession& session, const std::string& server, Result untrusted, QWidget* owner,
    const std::type_identity_t<std::function<Result()>>& attempt) {
    return RetryWhileTrusted(
        untrusted, [&] { return AttemptWithProgress(session, server, owner, attempt); },
        [&] { return TrustCertificate(session, server, session.CertificateFingerprint(), owner); });
}
