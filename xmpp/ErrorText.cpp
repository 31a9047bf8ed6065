/*
 * Turns the error element of a stanza into text, either for a record or for the user.
 * ErrorCondition and ErrorText pick the condition and the server's remark out of the element's
 * children, and ConditionInWords puts a condition's name into plain words.
 */
#include "xmpp/ErrorText.h"

#include <cstring>

namespace {

// With `text` true this finds the first child named "text", with false the first named child that
// is anything else, which is taken as the condition. A null error has no children and gives null.
LmMessageNode* Child(LmMessageNode* error, bool text) {
    for (LmMessageNode* child = error != nullptr ? error->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->name != nullptr && (std::strcmp(child->name, "text") == 0) == text) {
            return child;
        }
    }
    return nullptr;
}

// The words are clauses without a capital or full stop, so that they fit inside a longer sentence.
// New entries should keep to that form.
const struct {
    const char* condition;
    const char* words;
} kWords[] = {
    {"bad-request", "the server could not read it"},
    {"conflict", "it conflicts with something on the server"},
    {"feature-not-implemented", "the receiving side does not support it"},
    {"forbidden", "the buddy's server does not allow it"},
    {"gone", "the address no longer exists"},
    {"internal-server-error", "the server had an internal error"},
    {"item-not-found", "the address does not exist"},
    {"jid-malformed", "the address is not valid"},
    {"not-acceptable", "the receiving side did not accept it"},
    {"not-allowed", "it is not allowed"},
    {"not-authorized", "you are not allowed to send it"},
    {"payment-required", "the server wants payment for it"},
    {"policy-violation", "it breaks the server's rules"},
    {"recipient-unavailable", "the buddy is not available"},
    {"redirect", "the buddy has moved to another address"},
    {"registration-required", "it needs an account on the buddy's server"},
    {"remote-server-not-found", "the buddy's server could not be found"},
    {"remote-server-timeout", "the buddy's server did not answer in time"},
    {"resource-constraint", "the server is too busy"},
    {"service-unavailable", "the buddy cannot receive it now"},
    {"subscription-required", "the buddy has not accepted you yet"},
    {"undefined-condition", "the server gave no reason"},
    {"unexpected-request", "the server did not expect it"},
};

}  // namespace

std::string ConditionInWords(const std::string& condition) {
    if (condition.empty()) {
        return "the server gave no reason";
    }
    for (const auto& entry : kWords) {
        if (condition == entry.condition) {
            return entry.words;
        }
    }
    // A condition outside the table is shown by its name, so it is not lost.
    return "the error \"" + condition + "\"";
}

std::string ErrorCondition(LmMessageNode* error) {
    LmMessageNode* condition = Child(error, false);
    return condition != nullptr ? condition->name : "";
}

// A "conflict" child with the text "Taken" gives "conflict: Taken", and without a text just
// "conflict". A null error, or one without a condition, starts with "undefined-condition", so the
// result is not empty.
std::string ErrorText(LmMessageNode* error) {
    std::string condition = ErrorCondition(error);
    if (condition.empty()) {
        condition = "undefined-condition";
    }
    LmMessageNode* text = Child(error, true);
    return text == nullptr || text->value == nullptr || *text->value == '\0'
               ? condition
               : condition + ": " + text->value;
}
