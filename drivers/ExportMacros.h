/*
 * Turns one macro line in a library's source into a set of C functions that hand their arguments
 * unchanged to the shared drivers::Lib functions. The wrappers keep no state: the handle selects
 * the link in the table behind those functions, so a handle must come from the library's Init
 * before the calls that take one, and Done ends its use. Exceptions are stopped inside the Lib
 * functions, which is why the wrappers have no try block of their own.
 */
#pragma once
// The exports of an interface library. A library's source defines its Init by hand (the
// arguments differ by kind) and the six others with RQ_LIBRARY_EXPORTS(prefix); both are
// checked against the function types the program binds (protocol/LibraryExports.h). The
// macro adds the optional Stats (protocol/LinkStats.h) and SetWait (protocol/WaitExport.h),
// which the program never binds.
#include <cstdint>
#include <type_traits>

#include "drivers/LibraryCore.h"
#include "protocol/LibraryExports.h"
#include "protocol/LinkStats.h"
#include "protocol/WaitExport.h"

// C linkage keeps the plain, unmangled name for lookup by name, and default visibility keeps the
// symbol exported even when the library is built with hidden visibility.
#define RQ_EXPORT extern "C" __attribute__((visibility("default")))

// Compares the type of the function's address, so `type` has to be a function pointer type. A
// mismatch stops the build, where a lookup by name at run time would not notice it. The message
// carries the full export name, as in "Abc_Send has the wrong signature" for the prefix Abc. The
// types alone can't reveal two swapped uint32_t arguments, so their order needs care by hand.
#define RQ_CHECK_EXPORT(name, type) \
    static_assert(std::is_same<decltype(&name), type>::value, #name " has the wrong signature")

// Use it at namespace scope, outside any function, since extern "C" is not allowed in a function
// body, and once per prefix, or the functions are defined twice. The last check has no semicolon,
// so the line that uses the macro supplies it. Done passes the handle's address because LibDone
// sets the handle to 0 on success. A new export needs both a wrapper and a check line here.
#define RQ_LIBRARY_EXPORTS(prefix)                                                        \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_Version(uint32_t* version) {                   \
        return drivers::LibVersion(version);                                              \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_SetConfig(uint32_t handle, uint32_t speed,     \
                                                     uint32_t timeMs, uint32_t mode) {    \
        return drivers::LibSetConfig(handle, speed, timeMs, mode);                        \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_GetConfig(uint32_t handle, uint32_t* speed,    \
                                                     uint32_t* timeMs, uint32_t* mode) {  \
        return drivers::LibGetConfig(handle, speed, timeMs, mode);                        \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_Send(uint32_t handle, const uint32_t* request, \
                                                uint32_t* reply, uint32_t* extra,         \
                                                uint32_t* result) {                       \
        return drivers::LibSend(handle, request, reply, extra, result);                   \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_Done(uint32_t* handle) {                       \
        return drivers::LibDone(handle);                                                  \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_Error(uint32_t code, uint32_t* text) {         \
        return drivers::LibError(code, text);                                             \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_Stats(uint32_t handle, uint32_t* words,        \
                                                 uint32_t count) {                        \
        return drivers::LibStats(handle, words, count);                                   \
    }                                                                                     \
    RQ_EXPORT uint32_t RQ_STDCALL prefix##_SetWait(uint32_t handle, uint32_t us) {        \
        return drivers::LibSetWait(handle, us);                                           \
    }                                                                                     \
    RQ_CHECK_EXPORT(prefix##_Version, TVersionFn);                                        \
    RQ_CHECK_EXPORT(prefix##_SetConfig, TSetConfigFn);                                    \
    RQ_CHECK_EXPORT(prefix##_GetConfig, TGetConfigFn);                                    \
    RQ_CHECK_EXPORT(prefix##_Send, TSendFn);                                              \
    RQ_CHECK_EXPORT(prefix##_Done, TDoneFn);                                              \
    RQ_CHECK_EXPORT(prefix##_Error, TErrorFn);                                            \
    RQ_CHECK_EXPORT(prefix##_Stats, TStatsFn);                                            \
    RQ_CHECK_EXPORT(prefix##_SetWait, TSetWaitFn)
