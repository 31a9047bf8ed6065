#pragma once

#include <cstddef>
#include <functional>
#include <string>

class EmoticonStore;
struct EmoticonPackage;

// Looks for the trigger of a package that `counts` accepts in a received text. The list
// order decides: the first such package whose trigger occurs anywhere in the text (plain,
// case-sensitive) wins, wherever it stands. 0 with its list position and the position of the
// trigger's first occurrence; 1 when none occurs. An empty trigger never matches: a trigger
// the user cleared must not fire on every message.
int FindPackageTrigger(const EmoticonStore& store, const std::string& text,
                       const std::function<bool(const EmoticonPackage&)>& counts,
                       std::size_t& index, std::size_t& position);

// The same over the installed packages (mcid not 0): 0 with the emoticon number (mcid -
// FIRST_MCID) and the trigger's position; 1 when none occurs.
int FindTrigger(const EmoticonStore& store, const std::string& text, int& number,
                std::size_t& position);
