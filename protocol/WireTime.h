#pragma once
// The time bytes take on a serial line: ten bits a character (start bit, eight data bits,
// stop bit) at the line's speed.
#include <chrono>
#include <cstddef>
#include <cstdint>

constexpr int kBitsPerCharacter = 10;

// Rounded up to the next microsecond; 0 for a rate of 0.
constexpr std::chrono::microseconds WireTime(std::size_t bytes, uint32_t rate) {
    if (rate == 0) return std::chrono::microseconds(0);
    const uint64_t bits = static_cast<uint64_t>(bytes) * kBitsPerCharacter;
    return std::chrono::microseconds((bits * 1000000u + rate - 1) / rate);
}
