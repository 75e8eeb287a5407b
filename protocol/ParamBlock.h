#pragma once
// The LAN converter's IP text travels in the 16-word parameter block as an address. A pointer
// does not fit one 32-bit word on 64-bit builds: its low 32 bits go into word 0 and its high
// 32 bits into word 3, which stays 0 on 32-bit builds, so the block is unchanged there.
// Header-only, so an interface library can read the block without linking the program's code.
#include <array>
#include <cstdint>

#include "protocol/LibraryExports.h"

constexpr int kParamTextLowWord = 0;
constexpr int kParamTextHighWord = 3;

// The shifts go in two steps of 16 so that a 32-bit build never shifts by the full width
// (there they give 0).
inline void StoreTextAddress(std::array<uint32_t, kLinkParamWords>& params, const char* text) {
    const auto address = reinterpret_cast<uintptr_t>(text);
    params[kParamTextLowWord] = static_cast<uint32_t>(address);
    params[kParamTextHighWord] = static_cast<uint32_t>((address >> 16) >> 16);
}

// nullptr when the block holds no address.
inline const char* LoadTextAddress(const uint32_t* params) {
    const uintptr_t high = params[kParamTextHighWord];
    const uintptr_t address = ((high << 16) << 16) | params[kParamTextLowWord];
    return reinterpret_cast<const char*>(address);
}
