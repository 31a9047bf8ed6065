/*
 * Reads the condition and text of an XMPP error element from its direct children, treating a null
 * element like one without children.
 */
#include "xmpp/ErrorText.h"

#include <cstring>

namespace {

LmMessageNode* Child(LmMessageNode* error, bool text) {
    for (LmMessageNode* child = error != nullptr ? error->children : nullptr; child != nullptr;
         child = child->next) {
        // Both sides are bool, so one loop finds either the first child named "text" or the first
        // with another name; nameless children are skipped.
        if (child->name != nullptr && (std::strcmp(child->name, "text") == 0) == text) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

std::string ErrorCondition(LmMessageNode* error) {
    LmMessageNode* condition = Child(error, false);
    return condition != nullptr ? condition->name : "";
}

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
