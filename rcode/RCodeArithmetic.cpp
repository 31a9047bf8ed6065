// The arithmetic and the comparisons of R-CODE on the robot's 32-bit integers.
#include "rcode/RCodeArithmetic.h"

// Keeps the low 32 bits and reads them as a signed number: 2147483647 + 1 arrives as 2147483648
// and leaves as -2147483648. Going through unsigned types keeps the cut a plain modulo.
std::int32_t RCodeWrapped(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

bool RCodeCompares(std::int32_t a, RCodeCompare compare, std::int32_t b) {
    switch (compare) {
        case RCodeCompare::Eq:
            return a == b;
        case RCodeCompare::Ne:
            return a != b;
        case RCodeCompare::Lt:
            return a < b;
        case RCodeCompare::Le:
            return a <= b;
        case RCodeCompare::Gt:
            return a > b;
        case RCodeCompare::Ge:
            return a >= b;
        // The bit comparisons hold when the combined bits are not all 0, whereas And and Or ask
        // only whether each side is nonzero: 6 and 1 fail BitAnd (6 & 1 is 0) but pass And.
        case RCodeCompare::BitAnd:
            return (a & b) != 0;
        case RCodeCompare::BitOr:
            return (a | b) != 0;
        case RCodeCompare::BitXor:
            return (a ^ b) != 0;
        case RCodeCompare::And:
            return a != 0 && b != 0;
        case RCodeCompare::Or:
            return a != 0 || b != 0;
    }
    return false;
}

// The operands are 64 bits wide so that sums and products of 32-bit values are exact before they
// are wrapped.
std::optional<std::int32_t> RCodeArithmetic(RCodeArith arith, std::int64_t a, std::int64_t b) {
    switch (arith) {
        case RCodeArith::Add:
            return RCodeWrapped(a + b);
        case RCodeArith::Sub:
            return RCodeWrapped(a - b);
        case RCodeArith::Mul:
            return RCodeWrapped(a * b);
        case RCodeArith::Div:
            // The wide division also covers -2147483648 / -1, which would overflow in 32 bits: it
            // yields 2147483648, wrapped to -2147483648. Quotients round towards zero, so -7 / 2
            // is -3 and -7 % 2 is -1.
            return b == 0 ? std::nullopt : std::optional<std::int32_t>(RCodeWrapped(a / b));
        case RCodeArith::Mod:
            return b == 0 ? std::nullopt : std::optional<std::int32_t>(RCodeWrapped(a % b));
        case RCodeArith::And:
            return RCodeWrapped(a & b);
        case RCodeArith::Ior:
            return RCodeWrapped(a | b);
        case RCodeArith::Xor:
            return RCodeWrapped(a ^ b);
        case RCodeArith::Land:
            return a != 0 && b != 0 ? 1 : 0;
        case RCodeArith::Lior:
            return a != 0 || b != 0 ? 1 : 0;
        case RCodeArith::Eq:
            return a == b ? 1 : 0;
        case RCodeArith::Ne:
            return a != b ? 1 : 0;
        case RCodeArith::Lt:
            return a < b ? 1 : 0;
        case RCodeArith::Le:
            return a <= b ? 1 : 0;
        case RCodeArith::Gt:
            return a > b ? 1 : 0;
        case RCodeArith::Ge:
            return a >= b ? 1 : 0;
        case RCodeArith::Not:
            return RCodeWrapped(~b);
        case RCodeArith::LNot:
            return b == 0 ? 1 : 0;
    }
    return 0;
}
