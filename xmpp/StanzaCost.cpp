/*
 * Walks a parsed stanza's element tree with a stack held on the heap, adding up elements and text
 * bytes, and stops at the first bound passed with a sentence for the user.
 */
#include "xmpp/StanzaCost.h"

#include <cstring>
#include <vector>

std::string StanzaCost::TooCostly(LmMessageNode* node, std::size_t maxElements,
                                  std::size_t maxTextBytes) {
    std::size_t elements = 0;
    std::size_t bytes = 0;
    std::vector<LmMessageNode*> open{node};
    while (!open.empty()) {
        LmMessageNode* element = open.back();
        open.pop_back();
        if (element == nullptr) {
            continue;
        }
        // Node itself counts as the first element; exactly maxElements still pass, one more is
        // refused.
        if (++elements > maxElements) {
            return "The server sent a stanza of more than " + std::to_string(maxElements) +
                   " elements.";
        }
        if (element->value != nullptr) {
            bytes += std::strlen(element->value);
        }
        for (const LmMessageNodeAttribute* a = element->attributes; a != nullptr; a = a->next) {
            bytes += a->value != nullptr ? std::strlen(a->value) : 0;
        }
        if (bytes > maxTextBytes) {
            // The shift gives whole MiB, rounded down: 64 << 20 bytes print as 64.
            return "The server sent a stanza of more than " + std::to_string(maxTextBytes >> 20) +
                   " MiB.";
        }
        for (LmMessageNode* child = element->children; child != nullptr; child = child->next) {
            open.push_back(child);
        }
    }
    return {};
}
