#pragma once
// The bits of the module's status register that have a name; all others are shown as "---".
// The status window and the commissioning report name them from here.
#include <string>

namespace rqlink {

// "FN", "PRF", "PWR", "RST", "ERR24" for bits 1, 2, 4, 5, 6; "---" for any other bit 0-31.
const char* StatusBitName(int bit);
// True for a bit with a name.
bool StatusBitNamed(int bit);

}  // namespace rqlink
