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
    Prompts::Message question;
    question.text = pinned.empty() || pinned == fingerprint
                        ? CertificateQuestion(server, fingerprint)
                        : ChangedCertificateQuestion(server, pinned, fingerprint);
    question.caption = kMainCaption;
    question.buttons = Prompts::Buttons::YesNo;
    question.icon = Prompts::Icon::Warning;
    question.defaultButton = Prompts::Answer::No;
    question.owner = owner;
    if (CurrentPrompts().Show(question) != Prompts::Answer::Yes) {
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
void RunWithProgress(XmppSession& session, const std::string& server, QWidget* owner,
                     const std::function<void()>& attempt) {
    WaitCursor wait;
    const std::unique_ptr<Prompts::Progress> progress =
        CurrentPrompts().BeginProgress({"", "Connecting to '" + server + "'...", owner});
    if (progress == nullptr) {
        attempt();
        return;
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
    attempt();
}
