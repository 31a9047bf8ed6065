#pragma once

#include <cstddef>
#include <string>

class EmoticonStore;

// Looks for the trigger of an installed package (mcid not 0) in a received text. The list
// order decides: the first package whose trigger occurs anywhere in the text (plain,
// case-sensitive) wins, wherever it stands. 0 with its emoticon number (mcid - FIRST_MCID)
// and the position of the trigger's first occurrence; 1 when none occurs. An empty trigger
// never matches: a trigger the user cleared must not fire on every message.
int FindTrigger(const EmoticonStore& store, const std::string& text, int& number,
                std::size_t& position);
