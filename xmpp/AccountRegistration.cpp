// In-band registration of a new account, over a connection of its own.

#include <cstring>
#include <memory>

#include "xmpp/JabberSession.h"
#include "xmpp/SecureStream.h"
#include "xmpp/SessionState.h"

namespace {

// The error element's own text, as old servers send it; current servers leave it empty and
// name the reason in a child element, with an optional human-readable "text" child.
std::string ErrorExplanation(LmMessageNode* error) {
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

}  // namespace

int CJabberSession::RegisterAccount(const std::string& server, int port,
                                    const std::string& username, const std::string& password,
                                    std::string& errorText) {
    if (IsConnected()) {
        return RegisterLoggedIn;
    }
    SessionState& s = State();
    if (s.busy) {
        return RegisterOpenFailed;
    }
    fingerprint_.clear();
    // Kept aside while it runs, so that nobody takes it for a login.
    CSecureStream stream(server, static_cast<unsigned>(port), username + "@" + server);
    s.busy = true;
    const CSecureStream::Outcome outcome = stream.OpenEncrypted(s.waitLimitMs);
    s.busy = false;
    if (outcome == CSecureStream::Outcome::Untrusted) {
        fingerprint_ = stream.Fingerprint();
        return RegisterUntrustedCertificate;
    }
    if (outcome != CSecureStream::Outcome::Ready) {
        return RegisterOpenFailed;
    }

    std::unique_ptr<LmMessage, void (*)(LmMessage*)> request(
        lm_message_new_with_sub_type(nullptr, LM_MESSAGE_TYPE_IQ, LM_MESSAGE_SUB_TYPE_SET),
        lm_message_unref);
    if (!request) {
        return RegisterNoRequest;
    }
    LmMessageNode* node = lm_message_get_node(request.get());
    lm_message_node_set_attribute(node, "id", "account_1");
    LmMessageNode* query = lm_message_node_add_child(node, "query", nullptr);
    if (query == nullptr) {
        return RegisterOpenFailed;
    }
    lm_message_node_set_attribute(query, "xmlns", "jabber:iq:register");
    if (lm_message_node_add_child(query, "username", username.c_str()) == nullptr) {
        return RegisterNoUsername;
    }
    if (lm_message_node_add_child(query, "password", password.c_str()) == nullptr) {
        return RegisterNoPassword;
    }
    s.busy = true;
    std::unique_ptr<LmMessage, void (*)(LmMessage*)> answer(
        stream.Exchange(request.get(), s.waitLimitMs), lm_message_unref);
    s.busy = false;
    if (!answer) {
        return RegisterNoAnswer;
    }
    LmMessageNode* content = lm_message_get_node(answer.get());
    if (content == nullptr) {
        return RegisterNoContent;
    }
    const char* type = lm_message_node_get_attribute(content, "type");
    if (type == nullptr) {
        return RegisterNoType;
    }
    if (std::strcmp(type, "error") != 0) {
        return RegisterOk;
    }
    errorText = ErrorExplanation(lm_message_node_find_child(content, "error"));
    return RegisterServerError;
}
