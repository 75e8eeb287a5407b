// A stand-in for an interface library file with the exports of the PCI card. Its one link has
// the handle 42; Send answers B1-B4 each plus one; Error gives "chyba " and the code's digit.
// Built with RQ_FAKE_OMIT_GETCONFIG it lacks one export, as a faulty library file would.
#include <cstdint>

#include "protocol/LibraryExports.h"

#define RQ_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr uint32_t kHandle = 42;
constexpr uint32_t kInvalidHandle = 6;
uint32_t gOpen = 0;
bool IsOpen(uint32_t handle) {
    return handle != 0 && handle == gOpen;
}
}  // namespace

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_Version(uint32_t* version) {
    *version = 0x0100;
    return 0;
}

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_Init(uint32_t* handle) {
    gOpen = kHandle;
    *handle = kHandle;
    return 0;
}

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_SetConfig(uint32_t handle, uint32_t, uint32_t,
                                                      uint32_t) {
    return IsOpen(handle) ? 0 : kInvalidHandle;
}

#ifndef RQ_FAKE_OMIT_GETCONFIG
RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_GetConfig(uint32_t handle, uint32_t*, uint32_t*,
                                                      uint32_t*) {
    return IsOpen(handle) ? 0 : kInvalidHandle;
}
#endif

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_Send(uint32_t handle, const uint32_t* request,
                                                 uint32_t* reply, uint32_t* extra,
                                                 uint32_t* result) {
    if (!IsOpen(handle)) {
        *result = kInvalidHandle;
        return kInvalidHandle;
    }
    for (int i = 0; i < 4; ++i) reply[i] = request[4 + i] + 1;
    *extra = request[3];
    *result = 0;
    return 0;
}

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_Done(uint32_t* handle) {
    const uint32_t result = IsOpen(*handle) ? 0 : kInvalidHandle;
    gOpen = 0;
    *handle = 0;
    return result;
}

RQ_FAKE_EXPORT uint32_t RQ_STDCALL TPCI1417_Error(uint32_t code, uint32_t* text) {
    const char prefix[] = "chyba ";
    text[0] = 0;
    int i = 0;
    for (; prefix[i] != '\0'; ++i) text[i + 1] = static_cast<unsigned char>(prefix[i]);
    text[i + 1] = '0' + code % 10;
    text[i + 2] = 0;
    return 0;
}
