/*
 * Maps status register bit numbers to short labels, with one shared string for the rest.
 */
#include "link/StatusRegister.h"

namespace rqlink {

namespace {
constexpr const char* kUnnamed = "---";
}  // namespace

const char* StatusBitName(int bit) {
    switch (bit) {
        case 1:
            return "FN";
        case 2:
            return "PRF";
        case 4:
            return "PWR";
        case 5:
            return "RST";
        case 6:
            return "ERR24";
        default:
            return kUnnamed;
    }
}

bool StatusBitNamed(int bit) {
    // Compares pointers, not text, which works because the default case returns kUnnamed itself.
    return StatusBitName(bit) != kUnnamed;
}

}  // namespace rqlink
