// In-band registration of a new account, over a connection of its own.

#include <cstring>
#include <memory>

#include "xmpp/JabberSession.h"
#include "xmpp/SecureStream.h"
#include "xmpp/SessionState.h"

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
    LmMessageNode* error = lm_message_node_find_child(content, "error");
    const char* text = error != nullptr ? lm_message_node_get_value(error) : nullptr;
    errorText = text != nullptr ? text : "";
    return RegisterServerError;
}
