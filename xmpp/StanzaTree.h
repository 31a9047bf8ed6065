#pragma once

// Walks over stanzas from outside without recursion: a hostile peer can nest elements
// millions deep, and Loudmouth's own recursive search and release would run out of stack.

#include <loudmouth/loudmouth.h>

#include <cstddef>

namespace StanzaTree {

// Deeper than this no legitimate stanza goes; searches stop here, and a stanza nested
// deeper ends the stream (see Flatten).
constexpr std::size_t kMaxDepth = 256;

// The first element named name below node, in document order (what
// lm_message_node_find_child finds), looking at most kMaxDepth levels down.
LmMessageNode* FindChild(LmMessageNode* node, const char* name);

// Whether any element lies more than kMaxDepth levels below node.
bool TooDeep(LmMessageNode* node);

// Releases every element below node from the innermost outwards and leaves node without
// children, so that releasing node recurses no further.
void Flatten(LmMessageNode* node);

}  // namespace StanzaTree
