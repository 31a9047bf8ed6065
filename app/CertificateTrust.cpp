#include "app/CertificateTrust.h"

#include "app/MessageTexts.h"
#include "platform/Prompts.h"
#include "xmpp/CertificatePins.h"
#include "xmpp/JabberSession.h"

bool TrustCertificate(const std::string& server, const std::string& fingerprint, QWidget* owner) {
    // A certificate that differs from the one trusted before is no first meeting: it says so.
    const std::string pinned = CertificatePins::Pinned(server);
    CPrompts::Message question;
    question.text = pinned.empty() || pinned == NormalisedFingerprint(fingerprint)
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
    CJabberSession::PinCertificate(server, fingerprint);
    return true;
}

std::optional<int> AttemptWithTrust(CJabberSession& session, const std::string& server,
                                    int untrusted, QWidget* owner,
                                    const std::function<int()>& attempt) {
    for (;;) {
        int result = 0;
        {
            CWaitCursor wait;
            result = attempt();
        }
        if (result != untrusted) {
            return result;
        }
        if (!TrustCertificate(server, session.CertificateFingerprint(), owner)) {
            return std::nullopt;
        }
    }
}
