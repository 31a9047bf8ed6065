#pragma once

#include <cstdint>
#include <string>

// The sound a package plays for a model, read straight from its ZIP: the wave data of the
// first sound action of the model's MWC.CFG (an agent whose data is AUDIO), taken from the
// model's "oda/audio/" folder as a stick's audio archive would name it. It is what the PC
// plays for the emoticon when there is no robot. 0 and the bytes; 1 the ZIP cannot be read;
// 2 the package has no such sound for the model (no MWC.CFG, no sound action, a missing
// or no wave file).
int ReadPackageSound(const std::string& zipPath, std::uint32_t model, std::string& wave);
