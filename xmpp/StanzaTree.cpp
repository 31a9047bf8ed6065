#include "xmpp/StanzaTree.h"

#include <cstring>
#include <vector>

namespace {

// Depth-first, in document order, over the elements below root down to maxDepth levels;
// visit returns true to stop there. Returns the element it stopped at.
template <typename Visit>
LmMessageNode* Walk(LmMessageNode* root, std::size_t maxDepth, Visit visit) {
    if (root == nullptr) {
        return nullptr;
    }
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

LmMessageNode* StanzaTree::FindChild(LmMessageNode* node, const char* name) {
    return Walk(node, kMaxDepth, [name](LmMessageNode* n, std::size_t) {
        return n->name != nullptr && std::strcmp(n->name, name) == 0;
    });
}

bool StanzaTree::TooDeep(LmMessageNode* node) {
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
