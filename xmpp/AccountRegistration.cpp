// In-band registration of a new account, over a connection of its own.

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "xmpp/CertificatePins.h"
#include "xmpp/ErrorText.h"
#include "xmpp/JabberSession.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SessionState.h"
#include "xmpp/StanzaTree.h"
#include "xmpp/XmppLink.h"

namespace {

// The error element's own text, as old servers send it; current servers leave it empty and
// name the reason in a child element, with an optional human-readable "text" child.
std::string ErrorExplanation(LmMessageNode* error) {
    // Tries the sources in turn: the element's own text, its "text" child, then the name of its
    // first child. An error holding nothing but an empty "conflict" element gives "conflict"; a
    // missing or empty error gives an empty string.
    if (error == nullptr) {
        return {};
    }
    if (const char* own = lm_message_node_get_value(error); own != nullptr && *own != '\0') {
        return own;
    }
    if (LmMessageNode* text = lm_message_node_get_child(error, "text")) {
        if (const char* value = lm_message_node_get_value(text); value != nullptr && *value) {
            return value;
        }
    }
    return error->children != nullptr && error->children->name != nullptr ? error->children->name
                                                                          : "";
}

// What a server without in-band registration answers a registration with.
bool RegistrationRefused(const std::string& condition) {
    // Other conditions, such as "conflict" for a name already taken, mean that the server does
    // handle registration and turned down this one.
    return condition == "service-unavailable" || condition == "feature-not-implemented" ||
           condition == "not-allowed";
}

}  // namespace

// What the answer said, read on the connection's thread.
struct RegisterAnswer {
    // Holds copies, not pointers into the message, so it can be used after the message is gone.
    // `content` and `type` are kept apart because the caller reports a missing node and a missing
    // type as different results.
    bool content = false;
    std::optional<std::string> type;
    std::string errorText;
    std::string condition;
};

// Opens an encrypted link, sends one "set" request with the name and password, waits for the
// answer and turns it into a result. `errorText` is written only when the server itself gave a
// reason, either in an error answer or by ending the stream; with other results it keeps what the
// caller had in it.
CJabberSession::RegisterResult CJabberSession::RegisterAccount(const std::string& server, int port,
                                                               const std::string& username,
                                                               const std::string& password,
                                                               std::string& errorText) {
    if (IsConnected()) {
        return RegisterResult::LoggedIn;
    }
    SessionState& s = State();
    // Turned away before anything is cleared or opened, so the fingerprint_ of the call still
    // waiting is left alone.
    if (s.busy) {
        reason_ = "Another login or registration is still waiting for its server.";
        return RegisterResult::OpenFailed;
    }
    fingerprint_.clear();
    reason_.clear();
    // A connection of its own, never taken for a login.
    XmppLink link(SecureStream::Target{server, static_cast<unsigned>(port), username + "@" + server,
                                       CertificatePins::Pinned(server)},
                  s.waitLimitMs);
    link.OpenEncrypted();
    const std::optional<LinkReport> opened = Await(link);
    if (!opened) {
        return RegisterResult::OpenFailed;
    }
    // The link's own reason stands unless one of the two cases below replaces it with a plainer
    // sentence.
    reason_ = opened->reason;
    if (opened->outcome == SecureStream::Outcome::Untrusted) {
        // Kept so that the certificate can be shown to the user and pinned before another try.
        fingerprint_ = opened->fingerprint;
        reason_ = "The server's certificate is not trusted.";
        return RegisterResult::UntrustedCertificate;
    }
    if (opened->outcome != SecureStream::Outcome::Ready) {
        if (opened->outcome == SecureStream::Outcome::NotEncrypted) {
            reason_ = "The server offers no encrypted connection.";
        }
        return RegisterResult::OpenFailed;
    }

    LmMessage* request =
        lm_message_new_with_sub_type(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_SET);
    if (request == nullptr) {
        return RegisterResult::NoRequest;
    }
    // Frees the request on the early returns below; release() ends that ownership when Exchange
    // takes the message over.
    std::unique_ptr<LmMessage, void (*)(LmMessage*)> held(request, lm_message_unref);
    LmMessageNode* node = lm_message_get_node(request);
    lm_message_node_set_attribute(node, "id", "account_1");
    LmMessageNode* query = lm_message_node_add_child(node, "query", nullptr);
    if (query == nullptr) {
        return RegisterResult::OpenFailed;
    }
    lm_message_node_set_attribute(query, "xmlns", "jabber:iq:register");
    if (lm_message_node_add_child(query, "username", username.c_str()) == nullptr) {
        return RegisterResult::NoUsername;
    }
    if (lm_message_node_add_child(query, "password", password.c_str()) == nullptr) {
        return RegisterResult::NoPassword;
    }
    // The outer optional tells whether the handler has finished, the inner one whether a message
    // came at all, so a closed connection differs from a wait that ran out. It is shared because
    // the handler may outlive this call's wait and must still have somewhere to write.
    auto answer = std::make_shared<std::optional<std::optional<RegisterAnswer>>>();
    // The message is read here, on the connection's thread. Storing the result is left to the
    // returned function, which holds its own copy and so needs nothing from the message.
    link.Exchange(held.release(), [answer](LmMessage* message) -> std::function<void()> {
        std::optional<RegisterAnswer> read;
        if (message != nullptr) {
            read.emplace();
            LmMessageNode* content = lm_message_get_node(message);
            read->content = content != nullptr;
            if (content != nullptr) {
                if (const char* type = lm_message_node_get_attribute(content, "type")) {
                    read->type = type;
                }
                LmMessageNode* error = StanzaTree::Child(content, "error", Ns::kClient);
                read->errorText = ErrorExplanation(error);
                read->condition = ErrorCondition(error);
            }
        }
        return [answer, read] { *answer = read; };
    });
    if (!WaitFor([&] { return answer->has_value(); })) {
        return RegisterResult::NoAnswer;
    }
    // The handler ran without a message: the connection ended before an answer.
    if (!**answer) {
        // A server without registration may end the stream instead of answering.
        const std::string why = link.Reported() ? link.Reported()->reason : "";
        // rfind from position 0 tests whether the text starts with the prefix. With "not-allowed."
        // after the prefix, errorText becomes "not-allowed".
        if (why.rfind(SecureStream::kStreamErrorPrefix, 0) == 0) {
            errorText = why.substr(std::strlen(SecureStream::kStreamErrorPrefix));
            if (!errorText.empty() && errorText.back() == '.') {
                errorText.pop_back();  // the sentence's, not the server's
            }
            reason_ = errorText;
            return RegisterResult::NotOffered;
        }
        reason_ = "The server closed the connection before it answered.";
        return RegisterResult::NoAnswer;
    }
    // One star for the shared pointer and one for each optional; both are known to be filled here.
    const RegisterAnswer& got = ***answer;
    // Drops what the link reported on opening, so that a success leaves no reason behind.
    reason_.clear();
    if (!got.content) {
        return RegisterResult::NoContent;
    }
    if (!got.type) {
        return RegisterResult::NoType;
    }
    // Any type other than "error" counts as success; the usual one is "result".
    if (*got.type != "error") {
        return RegisterResult::Ok;
    }
    // Set for both results below: "service-unavailable" ends as NotOffered, "conflict" as
    // ServerError, each with the server's explanation.
    errorText = got.errorText;
    reason_ = errorText;
    return RegistrationRefused(got.condition) ? RegisterResult::NotOffered
                                              : RegisterResult::ServerError;
}
