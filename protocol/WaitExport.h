#pragma once
// The optional export PREFIX_SetWait: a link's reply wait to the microsecond, for a caller that
// waits many short times in a row (a scan's probes) and would lose up to a millisecond on each
// to SetConfig's whole milliseconds. Programs that do not ask never need it: it is not one of the
// seven exports the program binds.
#include <cstdint>

#include "protocol/LibraryExports.h"

extern "C" {
// SetWait: from now on the link `handle` waits `microseconds` for each reply (1 to 600 s), until
// the next SetConfig, which sets the wait in milliseconds again.
typedef uint32_t(RQ_STDCALL* TSetWaitFn)(uint32_t handle, uint32_t microseconds);
}

constexpr const char* kSetWaitExportSuffix = "_SetWait";
