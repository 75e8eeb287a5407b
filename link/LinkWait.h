#pragma once
// A link's reply wait to the microsecond through its library's optional SetWait export
// (protocol/WaitExport.h), for the short waits of a scan's probes.
#include <chrono>
#include <cstdint>

namespace rqlink {

// True when the library of `kind` has SetWait and took `wait` for the open link `handle`; false
// leaves the wait of the last SetConfig.
bool LinkSetWait(uint8_t kind, uint32_t handle, std::chrono::microseconds wait);

}  // namespace rqlink
