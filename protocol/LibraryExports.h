#pragma once
// The seven exports of an interface library, as the program calls them and as our own
// libraries define them. Every argument and result is 32 bits wide.
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define RQ_STDCALL __stdcall
#else
#define RQ_STDCALL
#endif

// Sizes of the records that cross the library boundary.
constexpr int kCharArrayWords = 100;
constexpr int kRecordWords = 100;
constexpr int kLinkParamWords = 16;

extern "C" {
// Version: fills *version with the library's version (major * 256 + minor).
typedef uint32_t(RQ_STDCALL* TVersionFn)(uint32_t* version);
// Init of kinds 0 and 1: handle out; COM port number or ISA base address.
typedef uint32_t(RQ_STDCALL* TInitValueFn)(uint32_t* handle, uint32_t value);
// Init of kinds 2 and 3: handle out.
typedef uint32_t(RQ_STDCALL* TInitPlainFn)(uint32_t* handle);
// Init of kind 4: handle out; the 16-word parameter block (IP text address in words 0 and
// 3, UDP port, UDP timeout).
typedef uint32_t(RQ_STDCALL* TInitParamsFn)(uint32_t* handle, const uint32_t* params);
typedef uint32_t(RQ_STDCALL* TSetConfigFn)(uint32_t handle, uint32_t speed, uint32_t timeMs,
                                           uint32_t mode);
// GetConfig: the speed, time and mode that SetConfig last set.
typedef uint32_t(RQ_STDCALL* TGetConfigFn)(uint32_t handle, uint32_t* speed, uint32_t* timeMs,
                                           uint32_t* mode);
typedef uint32_t(RQ_STDCALL* TSendFn)(uint32_t handle, const uint32_t* request, uint32_t* reply,
                                      uint32_t* extra, uint32_t* result);
typedef uint32_t(RQ_STDCALL* TDoneFn)(uint32_t* handle);
typedef uint32_t(RQ_STDCALL* TErrorFn)(uint32_t code, uint32_t* text);
}

// Export name suffixes, in the order in which the adapter binds them.
constexpr const char* kExportSuffixes[7] = {"_Version", "_Init", "_SetConfig", "_GetConfig",
                                            "_Send",    "_Done", "_Error"};
