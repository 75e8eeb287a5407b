/*
 * Mixes the seed behind a transport's starting tag, and holds the default timeout text and the bus
 * speed check.
 */
#include "drivers/Transport.h"

#include <atomic>
#include <random>

namespace drivers {

uint32_t RandomSeed() {
    static std::atomic<uint32_t> calls{0};
    uint32_t seed = 0;
    try {
        std::random_device device;
        seed = device();
    } catch (...) {
        // No entropy source: the clock and a counter still differ from link to link.
    }
    const auto now = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    // The multiplier is odd, so calls within one clock tick still add different terms until the
    // counter wraps.
    return seed ^ static_cast<uint32_t>(now ^ (now >> 32)) ^ (++calls * 0x9E3779B9u);
}

// Keeps the seed's low byte; NextTag increments first, so 0xFF here makes the first tag 0.
Transport::Transport() : tag_(static_cast<uint8_t>(RandomSeed())) {}

const char* Transport::TimeoutText() const {
    return ResultText(Result::Timeout);
}

bool IsBusSpeed(uint32_t baud) {
    for (uint32_t speed : {600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        if (speed == baud) return true;
    }
    return false;
}

}  // namespace drivers
