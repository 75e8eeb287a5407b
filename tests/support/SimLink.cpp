/*
 * Fills a TData for the LAN converter on loopback, and opens or closes its link. Opening and
 * closing keep the handle and the ready flag in step.
 */
#include "tests/support/SimLink.h"

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "protocol/ParamBlock.h"

namespace {
// The parameter block carries the text's address; the text outlives every link.
constexpr char kLoopback[] = "127.0.0.1";
// Must agree with the address the virtual module answers to.
constexpr uint8_t kFactoryAddress = 1;
}  // namespace

uint32_t OpenSimLink(TData& data, uint16_t port, uint32_t timeoutMs) {
    LinkParamBlock params{};
    StoreTextAddress(params, kLoopback);
    params[1] = port;
    params[2] = timeoutMs;
    data.Kind = ikLanConverter;
    data.ModuleAddress = kFactoryAddress;
    const uint32_t result = LinkOpen(data.Kind, &data.LinkHandle, params);
    data.LinkReady = result == kResultOk;
    return result;
}

// Opens nothing. The defaults go in first, since they would overwrite the values set here.
TData SimLinkSettings(uint16_t port, uint8_t address, uint32_t rate, uint32_t udpTimeoutMs) {
    TData data;
    SetDefaults(&data);
    data.Kind = ikLanConverter;
    data.IpAddress = kLoopback;
    data.UdpPort = port;
    data.UdpTimeout = udpTimeoutMs;
    data.ModuleAddress = address;
    data.BaudRate = rate;
    return data;
}

// Kind must still be the one the link was opened with.
void CloseSimLink(TData& data) {
    if (data.LinkHandle != 0) LinkClose(data.Kind, &data.LinkHandle);
    data.LinkReady = false;
}
