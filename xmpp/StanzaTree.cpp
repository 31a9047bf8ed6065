/*
 * Finds elements by name and namespace, and walks or releases whole trees by loops alone, so that
 * nesting costs heap but no call stack. The lookups build on each other: ChildText picks its
 * element with Child or LocalizedChild, both test candidates with IsNamed, and that compares
 * LocalName and NamespaceOf. TooDeep runs on Walk, which needs the child and sibling links intact.
 * Flatten cuts those links, so nothing below the node can be read after it.
 */
#include "xmpp/StanzaTree.h"

#include <glib.h>

#include <cstring>
#include <vector>

#include "xmpp/Namespaces.h"

namespace {

// Depth-first, in document order, over the elements below root down to maxDepth levels;
// visit returns true to stop there. Returns the element it stopped at.
template <typename Visit>
LmMessageNode* Walk(LmMessageNode* root, std::size_t maxDepth, Visit visit) {
    if (root == nullptr) {
        return nullptr;
    }
    // Its size plus one is the level of node: for root > a > b, a is visited with an empty path at
    // level 1, b with path {a} at level 2.
    std::vector<LmMessageNode*> path;  // the element being looked at and its ancestors
    LmMessageNode* node = root->children;
    while (node != nullptr) {
        if (visit(node, path.size() + 1)) {
            return node;
        }
        if (node->children != nullptr && path.size() + 1 < maxDepth) {
            path.push_back(node);
            node = node->children;
            continue;
        }
        // Without a next sibling, climb until an ancestor has one; an empty path means node was a
        // direct child of root, so the walk is over.
        while (node != nullptr && node->next == nullptr) {
            if (path.empty()) {
                return nullptr;
            }
            node = path.back();
            path.pop_back();
        }
        if (node != nullptr) {
            node = node->next;
        }
    }
    return nullptr;
}

}  // namespace

std::string StanzaTree::NamespaceOf(LmMessageNode* node) {
    if (node == nullptr) {
        return {};
    }
    const char* name = node->name != nullptr ? node->name : "";
    const char* colon = std::strchr(name, ':');
    // "x:body" needs a declaration "xmlns:x", plain "body" needs "xmlns".
    const std::string declaration =
        colon != nullptr ? "xmlns:" + std::string(name, colon) : std::string("xmlns");
    for (LmMessageNode* n = node; n != nullptr; n = n->parent) {
        if (const char* ns = lm_message_node_get_attribute(n, declaration.c_str())) {
            return ns;
        }
    }
    // An undeclared prefix gives an empty namespace, not the default one, so such an element does
    // not match a lookup in the client namespace.
    return colon != nullptr ? std::string() : Ns::kClient;
}

const char* StanzaTree::LocalName(LmMessageNode* node) {
    if (node == nullptr || node->name == nullptr) {
        return "";
    }
    const char* colon = std::strchr(node->name, ':');
    return colon != nullptr ? colon + 1 : node->name;
}

bool StanzaTree::IsNamed(LmMessageNode* node, const char* name, const char* ns) {
    return std::strcmp(LocalName(node), name) == 0 && NamespaceOf(node) == ns;
}

LmMessageNode* StanzaTree::Child(LmMessageNode* node, const char* name, const char* ns) {
    for (LmMessageNode* child = node != nullptr ? node->children : nullptr; child != nullptr;
         child = child->next) {
        if (IsNamed(child, name, ns)) {
            return child;
        }
    }
    return nullptr;
}

LmMessageNode* StanzaTree::LocalizedChild(LmMessageNode* node, const char* name, const char* ns) {
    if (node == nullptr) {
        return nullptr;
    }
    const char* language = lm_message_node_get_attribute(node, "xml:lang");
    LmMessageNode* first = nullptr;
    for (LmMessageNode* child = node->children; child != nullptr; child = child->next) {
        if (!IsNamed(child, name, ns)) {
            continue;
        }
        const char* own = lm_message_node_get_attribute(child, "xml:lang");
        // An unmarked child wins at once, even over a later exact match. With node in "de",
        // children "en", "de" give the second, while "en", "fr" fall back to the first.
        if (own == nullptr || (language != nullptr && g_ascii_strcasecmp(own, language) == 0)) {
            return child;
        }
        if (first == nullptr) {
            first = child;
        }
    }
    return first;
}

std::optional<std::string> StanzaTree::ChildText(LmMessageNode* node, const char* name,
                                                 const char* ns, bool localized) {
    LmMessageNode* child = localized ? LocalizedChild(node, name, ns) : Child(node, name, ns);
    if (child == nullptr) {
        return std::nullopt;
    }
    const char* value = lm_message_node_get_value(child);
    return std::string(value != nullptr ? value : "");
}

bool StanzaTree::TooDeep(LmMessageNode* node) {
    // Walk may go one level past the bound, so that an element at level 257 is visited and stops
    // it; limited to kMaxDepth it would report none.
    return Walk(node, kMaxDepth + 1, [](LmMessageNode* n, std::size_t depth) {
               return depth > kMaxDepth && n != nullptr;
           }) != nullptr;
}

void StanzaTree::Flatten(LmMessageNode* node) {
    if (node == nullptr) {
        return;
    }
    // Every element below node, parents before their children; then all links are cut,
    // so that releasing one element releases nothing else.
    std::vector<LmMessageNode*> all;
    for (LmMessageNode* child = node->children; child != nullptr; child = child->next) {
        all.push_back(child);
    }
    // Indexed because all grows inside the loop, which can invalidate iterators; the appended
    // elements are reached in turn.
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (LmMessageNode* child = all[i]->children; child != nullptr; child = child->next) {
            all.push_back(child);
        }
    }
    node->children = nullptr;
    for (LmMessageNode* element : all) {
        element->children = nullptr;
        element->next = nullptr;
        element->prev = nullptr;
        element->parent = nullptr;
    }
    for (LmMessageNode* element : all) {
        lm_message_node_unref(element);
    }
}
