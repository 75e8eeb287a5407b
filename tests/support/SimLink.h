#pragma once
// The program's link to rq270-sim through the real LAN converter library (TRQ1417.DLL) over
// loopback UDP.
#include <cstdint>

struct TData;

// Opens `data`'s link to the virtual module at `port` with `timeoutMs` per request and, on
// success, makes it usable at the module's factory address 1. Returns LinkOpen's result.
uint32_t OpenSimLink(TData& data, uint16_t port, uint32_t timeoutMs);
// Closes `data`'s link when it has one; the link is then not usable.
void CloseSimLink(TData& data);
