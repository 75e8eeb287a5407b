#pragma once
// Where the fields of a bus frame stand. Both directions are 12 bytes: a request is 0xA5, tag,
// module address, command, channel, B0-B4, CRC low, CRC high; a reply is 0x5A, tag, module
// address, command, status, extra (B0), data 0-3 (B1-B4), CRC low, CRC high.
#include <cstddef>
#include <cstdint>

constexpr uint8_t kFrameRequestStart = 0xA5;
constexpr uint8_t kFrameReplyStart = 0x5A;
constexpr size_t kFrameSize = 12;
