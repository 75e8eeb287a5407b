#pragma once
// How a failed check shows a Result: its number and its text. Found by the test framework
// through the argument's namespace; every test source that compares Results includes it.
#include <ostream>

#include "drivers/ResultCodes.h"

namespace drivers {

inline void PrintTo(Result code, std::ostream* out) {
    *out << Word(code) << " (" << ResultText(code) << ")";
}

}  // namespace drivers
