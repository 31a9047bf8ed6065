#pragma once

#include <cstdint>
#include <optional>

#include "rcode/RCodeProgram.h"

// 32-bit results as the robot computes them: wrapped, never undefined.
std::int32_t RCodeWrapped(std::int64_t value);
// One comparison of a condition.
bool RCodeCompares(std::int32_t a, RCodeCompare compare, std::int32_t b);
// a op b (NOT and LNOT apply to b); nothing for a division by zero.
std::optional<std::int32_t> RCodeArithmetic(RCodeArith arith, std::int64_t a, std::int64_t b);
