#include "app/CertificateTrust.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "app/MessageTexts.h"
#include "platform/Prompts.h"
#include "xmpp/XmppSession.h"

bool TrustCertificate(XmppSession& session, const std::string& server,
                      const std::string& fingerprint, QWidget* owner) {
    // A certificate that differs from the one trusted before is no first meeting: it says so.
    const std::string pinned = session.TrustedFingerprint(server);
    CPrompts::Message question;
    question.text = pinned.empty() || pinned == fingerprint
                        ? CertificateQuestion(server, fingerprint)
                        : ChangedCertificateQuestion(server, pinned, fingerprint);
    question.caption = kMainCaption;
    question.buttons = CPrompts::Buttons::YesNo;
    question.icon = CPrompts::Icon::Warning;
    question.defaultButton = CPrompts::Answer::No;
    question.owner = owner;
    if (Prompts().Show(question) != CPrompts::Answer::Yes) {
        return false;
    }
    session.TrustFingerprint(server, fingerprint);
    return true;
}

namespace {

const int kPollMs = 100;

}  // namespace

// A server that does not answer must not keep the user waiting for the whole limit: a
// progress window fills as the wait nears its limit, and its Cancel ends the wait at once.
int AttemptWithProgress(XmppSession& session, const std::string& server, QWidget* owner,
                        const std::function<int()>& attempt) {
    CWaitCursor wait;
    const std::unique_ptr<CPrompts::Progress> progress =
        Prompts().BeginProgress({"", "Connecting to '" + server + "'...", owner});
    if (progress == nullptr) {
        return attempt();
    }
    const auto limit = static_cast<std::size_t>(session.WaitLimitMs());
    QElapsedTimer clock;
    clock.start();
    const auto poll = [&] {
        const auto waited = std::min(static_cast<std::size_t>(clock.elapsed()), limit);
        if (!progress->Step(waited, limit)) {
            session.CancelWait();
        }
    };
    QTimer timer;
    timer.setInterval(kPollMs);
    QObject::connect(&timer, &QTimer::timeout, poll);
    timer.start();
    QTimer::singleShot(0, &timer, poll);
    return attempt();
}

std::optional<int> RetryWhileTrusted(int untrusted, const std::function<int()>& attempt,
                                     const std::function<bool()>& trust) {
    for (;;) {
        const int result = attempt();
        if (result != untrusted) {
            return result;
        }
        if (!trust()) {
            return std::nullopt;
        }
    }
}

std::optional<int> AttemptWithTrust(XmppSession& session, const std::string& server, int untrusted,
                                    QWidget* owner, const std::function<int()>& attempt) {
    return RetryWhileTrusted(
        untrusted, [&] { return AttemptWithProgress(session, server, owner, attempt); },
        [&] { return TrustCertificate(session, server, session.CertificateFingerprint(), owner); });
}
