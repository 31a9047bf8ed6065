#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What keeps a Memory Stick folder (ending in "/") from working with the messenger, one text
// per problem, none for a sound stick: the model's MWC file loads (gzip-compressed or not)
// and holds every item the runtime's configuration names (SYSTEM.CFG's postures, ACTION.AMS's
// actions, wherever below OPEN-R/APP/ they are); the three archives are sound; every record
// of every chunk from MCID 26000 on names data in the archive of its type or among the base
// names; the program holds the marker once, no line over 127 bytes, and plays every emoticon
// under the number the messenger sends for it; NOAUTH.CFG is there and no owner file is.
// `model` 0 takes the model whose MWC file the stick holds.
std::vector<std::string> CheckStick(const std::string& folder, std::uint32_t model = 0);
