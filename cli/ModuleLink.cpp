/*
 * Keeps one link open through handle_, where 0 means closed. Open derives the link parameters from
 * data_, opens the link and sets its speed; Request and ReadIdentity then work through that handle
 * and return a result code. A failure to open or to set the speed is thrown as a Failure by Fail
 * instead.
 */
#include "cli/ModuleLink.h"

#include "cli/Errors.h"
#include "cli/MessageText.h"
#include "link/LinkSetup.h"
#include "link/Txxx417.h"

namespace ctl {

namespace {

constexpr uint32_t kLinkMode = 0;

}  // namespace

ModuleLink::~ModuleLink() {
    Close();
}

void ModuleLink::Open(uint32_t rate, uint32_t timeoutMs) {
    Close();
    // The library copies the IP text while it opens; data_ keeps it alive until then.
    data_.LinkParams = rqlink::LinkParamsFor(data_, rqlink::StoredPortOrBase(data_));
    uint32_t handle = 0;
    const uint32_t opened = LinkOpen(data_.Kind, &handle, data_.LinkParams);
    if (opened != kResultOk) Fail(Tr("cannot open the link"), opened);
    // Stored before SetSpeed, so that if it throws, the next Close or the destructor still closes
    // the link.
    handle_ = handle;
    SetSpeed(rate, timeoutMs);
}

void ModuleLink::SetSpeed(uint32_t rate, uint32_t timeoutMs) {
    const uint32_t set = LinkSetConfig(data_.Kind, handle_, rate, timeoutMs, kLinkMode);
    if (set != kResultOk)
        Fail(Format(Tr("cannot set the speed %s Bd"), {std::to_string(rate)}), set);
}

void ModuleLink::Close() {
    // Lets Open and the destructor call Close without asking whether a link is open.
    if (handle_ == 0) return;
    LinkClose(data_.Kind, &handle_);
    handle_ = 0;
}

uint8_t ModuleLink::Request(uint8_t address, uint8_t command, uint8_t channel,
                            std::array<uint8_t, 5>& b) {
    uint8_t result = 0;
    ReplyBuffer reply{};
    // The reply buffer ends with this call; the function returns the result code alone.
    ModuleRequest(data_.Kind, handle_, address, command, channel, b[0], b[1], b[2], b[3], b[4],
                  result, reply);
    return result;
}

uint8_t ModuleLink::ReadIdentity(uint8_t address, Identity& identity) {
    const rqlink::ModuleIdentity read = rqlink::ReadModuleIdentity(data_.Kind, handle_, address);
    // On a failure `identity` keeps what the caller had in it.
    if (read.Result != kResultOk) return read.Result;
    identity.Name = read.Name();
    identity.Version = read.Version();
    return kResultOk;
}

std::string ModuleLink::ResultText(uint8_t result) const {
    const std::string text = LinkResultText(data_.Kind, result);
    return text.empty() ? Format(Tr("result code %s"), {std::to_string(result)}) : text;
}

void ModuleLink::Fail(const std::string& what, uint32_t result) const {
    std::string text = LinkResultText(data_.Kind, result);
    if (text.empty()) text = Format(Tr("result code %s"), {std::to_string(result)});
    throw Failure(what + ": " + text);
}

uint32_t ReplyTimeoutMs(const TData& data, uint32_t timeoutOption) {
    // 0 means that no timeout was given; it then follows from the speed in `data`.
    if (timeoutOption != 0) return timeoutOption;
    return BaudCodeToTimeout(BaudRateToCode(data.BaudRate));
}

}  // namespace ctl
