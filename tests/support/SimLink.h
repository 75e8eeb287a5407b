#pragma once
// The program's link to rq270-sim through the real LAN converter library (TRQ1417.DLL) over
// loopback UDP.
#include <cstdint>

#include "link/Dekl.h"

// Opens `data`'s link to the virtual module at `port` with `timeoutMs` per request and, on
// success, makes it usable at the module's factory address 1. Returns LinkOpen's result.
uint32_t OpenSimLink(TData& data, uint16_t port, uint32_t timeoutMs);
// The link settings of the virtual module at `port` through the LAN converter, as the
// settings file or a connection dialog gives them: `address`, `rate`, `udpTimeoutMs`.
TData SimLinkSettings(uint16_t port, uint8_t address, uint32_t rate, uint32_t udpTimeoutMs);
// Closes `data`'s link when it has one; the link is then not usable.
void CloseSimLink(TData& data);
