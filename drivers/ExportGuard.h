#pragma once
// The one way an export runs its body. No C++ exception may cross the C boundary of an
// export, and a Result becomes a word only here.
#include <cstdint>

#include "drivers/ResultCodes.h"

namespace drivers {

// Runs `body` (returning a Result) and gives its code as the export's word; a body that
// throws gives Result::NotAvailable (the only exceptions possible come from running out of
// memory). `resultWord`, when not null, is filled with the same word: Send reports its code
// in a word of the caller's as well, also when the body did not finish.
template <typename Body>
uint32_t Guarded(Body&& body, uint32_t* resultWord = nullptr) noexcept {
    Result code = Result::NotAvailable;
    try {
        code = body();
    } catch (...) {
        code = Result::NotAvailable;
    }
    if (resultWord != nullptr) *resultWord = Word(code);
    return Word(code);
}

}  // namespace drivers
