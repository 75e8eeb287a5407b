#include "cli/ModuleLink.h"

#include "cli/Errors.h"
#include "link/ParamBlock.h"
#include "link/Txxx417.h"
#include "platform/Cp1250.h"

namespace ctl {

namespace {

constexpr uint32_t kLinkMode = 0;
constexpr int kIdentityParts = 3;

}  // namespace

ModuleLink::~ModuleLink() {
    Close();
}

void ModuleLink::Open(uint32_t rate, uint32_t timeoutMs) {
    Close();
    data_.LinkParams.fill(0);
    switch (data_.Kind) {
        case ikStandardCom:
            data_.LinkParams[0] = data_.ComPortNumber;
            break;
        case ikIsaCard:
            data_.LinkParams[0] = data_.IsaBaseAddress;
            break;
        case ikLanConverter:
            // The library copies the text while it opens; data_ keeps it alive until then.
            StoreTextAddress(data_.LinkParams, data_.IpAddress.c_str());
            data_.LinkParams[1] = data_.UdpPort;
            data_.LinkParams[2] = data_.UdpTimeout;
            break;
        default:
            break;
    }
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(data_.Kind, &handle, data_.LinkParams);
    if (opened != kResultOk) Fail("cannot open the link", opened);
    handle_ = handle;
    SetSpeed(rate, timeoutMs);
}

void ModuleLink::SetSpeed(uint32_t rate, uint32_t timeoutMs) {
    const uint32_t set = LinkSetConfig(data_.Kind, handle_, rate, timeoutMs, kLinkMode);
    if (set != kResultOk) Fail("cannot set the speed " + std::to_string(rate) + " Bd", set);
}

void ModuleLink::Close() {
    if (handle_ == 0) return;
    LinkClose(data_.Kind, &handle_);
    handle_ = 0;
}

uint8_t ModuleLink::Request(uint8_t address, uint8_t command, uint8_t channel,
                            std::array<uint8_t, 5>& b) {
    uint8_t result = 0;
    ReplyBuffer reply{};
    ModuleRequest(data_.Kind, handle_, address, command, channel, b[0], b[1], b[2], b[3], b[4],
                  result, reply);
    return result;
}

uint8_t ModuleLink::ReadIdentity(uint8_t address, Identity& identity) {
    std::string parts[kIdentityParts];
    // The extra byte of each reply goes out again with the next request, as the program does.
    uint8_t b0 = 0;
    for (int channel = 0; channel < kIdentityParts; ++channel) {
        std::array<uint8_t, 5> b{b0, 0, 0, 0, 0};
        const uint8_t result = Request(address, ::ReadIdentity, static_cast<uint8_t>(channel), b);
        if (result != kResultOk) return result;
        b0 = b[0];
        const char bytes[] = {static_cast<char>(b[1]), static_cast<char>(b[2]),
                              static_cast<char>(b[3]), static_cast<char>(b[4])};
        parts[channel] = platform::Cp1250ToUtf8(std::string_view(bytes, sizeof bytes));
    }
    identity.Name = parts[0] + parts[1];
    identity.Version = parts[2];
    return kResultOk;
}

std::string ModuleLink::ResultText(uint8_t result) const {
    const std::string text = LinkResultText(data_.Kind, result);
    return text.empty() ? "result code " + std::to_string(result) : text;
}

void ModuleLink::Fail(const std::string& what, uint32_t result) const {
    std::string text = LinkResultText(data_.Kind, result);
    if (text.empty()) text = "result code " + std::to_string(result);
    throw Failure(what + ": " + text);
}

uint32_t ReplyTimeoutMs(const TData& data, uint32_t timeoutOption) {
    if (timeoutOption != 0) return timeoutOption;
    return BaudCodeToTimeout(BaudRateToCode(data.BaudRate));
}

}  // namespace ctl
