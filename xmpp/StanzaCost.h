#pragma once

// What one stanza may cost the program once Loudmouth has read it. Loudmouth reads a
// stanza whole before anyone sees it, so its own parse cannot be bounded; what is bounded
// is what the program then does with it: reading, copying and showing it. A stanza beyond
// either bound ends the stream, as one nested too deep does.

#include <loudmouth/loudmouth.h>

#include <cstddef>
#include <string>

namespace StanzaCost {

// No legitimate stanza comes near: a roster of a hundred thousand buddies has a third as
// many elements; servers refuse stanzas beyond a few hundred KiB.
constexpr std::size_t kMaxElements = 1000000;
constexpr std::size_t kMaxTextBytes = 64u << 20;

// Why the stanza below node (its depth already bounded) costs too much, as a sentence for
// the user: more elements or more bytes of text and attribute values than the bounds
// given; empty when it does not.
std::string TooCostly(LmMessageNode* node, std::size_t maxElements = kMaxElements,
                      std::size_t maxTextBytes = kMaxTextBytes);

}  // namespace StanzaCost
