#pragma once

// Reads stanzas from outside: the children the session looks at by name and namespace, and
// walks without recursion, as a hostile peer can nest elements millions deep and
// Loudmouth's own recursive search and release would run out of stack.

#include <loudmouth/loudmouth.h>

#include <cstddef>
#include <optional>
#include <string>

namespace StanzaTree {

// Deeper than this no legitimate stanza goes: a stanza nested deeper ends the stream (see
// Flatten).
constexpr std::size_t kMaxDepth = 256;

// The namespace an element is in: the one its own "xmlns" (or the declaration of its
// prefix) names, else its parent's; a stanza without one is in "jabber:client".
std::string NamespaceOf(LmMessageNode* node);

// The element's name without its prefix ("body" for "x:body").
const char* LocalName(LmMessageNode* node);

// Whether the element has that name in that namespace.
bool IsNamed(LmMessageNode* node, const char* name, const char* ns);

// The direct child of node with that name in that namespace, wherever it stands among the
// children (servers reorder them); none when there is none. Nothing deeper is searched.
LmMessageNode* Child(LmMessageNode* node, const char* name, const char* ns);

// Of several such children, the one in the stanza's language: the first without
// "xml:lang" or with the "xml:lang" of node itself, else the first at all.
LmMessageNode* LocalizedChild(LmMessageNode* node, const char* name, const char* ns);

// The text of Child (LocalizedChild with localized); none without such a child, empty
// when it holds no text.
std::optional<std::string> ChildText(LmMessageNode* node, const char* name, const char* ns,
                                     bool localized = false);

// Calls visit for each direct child with that name in that namespace, in order.
template <typename Visit>
void EachChild(LmMessageNode* node, const char* name, const char* ns, Visit visit);

// Whether any element lies more than kMaxDepth levels below node.
bool TooDeep(LmMessageNode* node);

// Releases every element below node from the innermost outwards and leaves node without
// children, so that releasing node recurses no further.
void Flatten(LmMessageNode* node);

template <typename Visit>
void EachChild(LmMessageNode* node, const char* name, const char* ns, Visit visit) {
    for (LmMessageNode* child = node != nullptr ? node->children : nullptr; child != nullptr;
         child = child->next) {
        if (IsNamed(child, name, ns)) {
            visit(child);
        }
    }
}

}  // namespace StanzaTree
