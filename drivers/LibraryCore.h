#pragma once
// What the five interface libraries have in common: the table of open links and the seven
// operations behind their exports (ExportMacros.h). Handles are small non-zero integers;
// several links may be open at once, also from several threads.
#include <cstdint>

#include "drivers/PortMap.h"

namespace drivers {

// Version of the libraries, major * 256 + minor.
constexpr uint32_t kLibraryVersion = 0x0100;
// Default reply timeout until SetConfig gives one.
constexpr uint32_t kDefaultTimeoutMs = 1000;
constexpr uint32_t kMaxLinks = 64;

// Init of the serial kinds: the device comes from the port map (PortMap.h).
uint32_t LibInitSerial(uint32_t* handle, PortKind kind, uint32_t number);
// Init of the LAN converter from the 16-word parameter block: IP text address in words 0
// and 3, UDP port in word 1, UDP timeout in ms in word 2 (0: the time of SetConfig).
uint32_t LibInitUdp(uint32_t* handle, const uint32_t* params);

uint32_t LibVersion(uint32_t* version);
uint32_t LibSetConfig(uint32_t handle, uint32_t speed, uint32_t timeMs, uint32_t mode);
uint32_t LibGetConfig(uint32_t handle, uint32_t* speed, uint32_t* timeMs, uint32_t* mode);
uint32_t LibSend(uint32_t handle, const uint32_t* request, uint32_t* reply, uint32_t* extra,
                 uint32_t* result);
uint32_t LibDone(uint32_t* handle);
uint32_t LibError(uint32_t code, uint32_t* text);
// The optional export: the link's health counters (protocol/LinkStats.h).
uint32_t LibStats(uint32_t handle, uint32_t* words, uint32_t count);
// The optional export: the link's reply wait to the microsecond (protocol/WaitExport.h).
uint32_t LibSetWait(uint32_t handle, uint32_t microseconds);

}  // namespace drivers
