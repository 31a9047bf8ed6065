#pragma once

#include <cstdint>
#include <string>

// The model's base MWC file below the images folder, or nullptr for an unknown model.
const char* BaseMwcFile(std::uint32_t model);
