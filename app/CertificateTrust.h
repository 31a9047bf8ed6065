#pragma once

#include <functional>
#include <optional>
#include <string>

class XmppSession;
class QWidget;

// A server's certificate did not verify: shows the server and the certificate's
// fingerprint and asks whether to trust it; when another certificate was trusted for that
// server before, the question says the certificate changed and shows both. On yes the
// fingerprint is pinned for that server (replacing the old one), so the next connection
// accepts it, and the answer is true.
bool TrustCertificate(XmppSession& session, const std::string& server,
                      const std::string& fingerprint, QWidget* owner);

// Runs `attempt` (a Connect or RegisterAccount) under the wait cursor, with a progress
// window whose Cancel ends the session's wait at once (the attempt then fails); its result.
int AttemptWithProgress(XmppSession& session, const std::string& server, QWidget* owner,
                        const std::function<int()>& attempt);

// Runs `attempt`; while it reports `untrusted`, asks `trust` about the certificate and tries
// again once it is trusted. The last result, or none when the certificate is not trusted.
std::optional<int> RetryWhileTrusted(int untrusted, const std::function<int()>& attempt,
                                     const std::function<bool()>& trust);

// Both: the attempt with its progress window, and the question about the certificate.
std::optional<int> AttemptWithTrust(XmppSession& session, const std::string& server, int untrusted,
                                    QWidget* owner, const std::function<int()>& attempt);
