#include "app/CertificateTrust.h"

#include "app/MessageTexts.h"
#include "platform/Prompts.h"
#include "xmpp/JabberSession.h"

bool TrustCertificate(const std::string& server, const std::string& fingerprint, QWidget* owner) {
    CPrompts::Message question;
    question.text = CertificateQuestion(server, fingerprint);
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
            // A server that does not answer must not keep the user waiting for its limit.
            const auto busy = Prompts().ShowBusy({"Connecting to '" + server + "'...", "", owner},
                                                 [&session] { session.CancelWait(); });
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
