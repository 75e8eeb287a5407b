#pragma once
// The bus frames as a person reads them in a trace: the bytes in hex and their fields
// (FrameLayout.h). The CRC is checked by the caller, beside the code that computes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/FrameLayout.h"
#include "protocol/ModuleCommands.h"

// "a5 3c 01 ...": every byte, two lower-case hex digits, separated by blanks.
inline std::string FrameHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i != 0) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

// The name of a command number, or nullptr for one the module does not know.
inline const char* CommandName(uint8_t command) {
    switch (command) {
        case ReadChannel:
            return "ReadChannel";
        case WriteChannel:
            return "WriteChannel";
        case ReadStatus:
            return "ReadStatus";
        case ClearStatus:
            return "ClearStatus";
        case ReadConfig:
            return "ReadConfig";
        case WriteConfig:
            return "WriteConfig";
        case ReadIdentity:
            return "ReadIdentity";
        default:
            return nullptr;
    }
}

// "request tag=3c addr=1 cmd=102 ReadConfig ch=0 bytes=00 3e 00 00 00 crc=good", "reply ...
// status=0 bytes=...", or for bytes that make no frame "no frame (5 bytes)".
inline std::string FrameFields(const uint8_t* data, size_t size, bool crcGood) {
    const bool request = size == kFrameSize && data[0] == kFrameRequestStart;
    const bool reply = size == kFrameSize && data[0] == kFrameReplyStart;
    if (!request && !reply) {
        return size == kFrameSize
                   ? "no frame (start byte " + FrameHex(data, 1) + ")"
                   : "no frame (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)");
    }
    std::string text = request ? "request" : "reply";
    text += " tag=" + FrameHex(data + 1, 1);
    text += " addr=" + std::to_string(data[2]);
    text += " cmd=" + std::to_string(data[3]);
    if (const char* name = CommandName(data[3])) text += std::string(" ") + name;
    text += request ? " ch=" : " status=";
    text += std::to_string(data[4]);
    text += " bytes=" + FrameHex(data + 5, 5);
    text += crcGood ? " crc=good" : " crc=bad";
    return text;
}
