#include "drivers/Protocol.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "drivers/LinkMonitor.h"
#include "drivers/ResultCodes.h"
#include "drivers/Transport.h"

namespace drivers {
namespace {

// How much a failure says about the module: the most telling one seen is reported.
int Weight(Result code) {
    switch (code) {
        case Result::ForeignAddress:
            return 3;
        case Result::CrcError:
            return 2;
        case Result::MalformedReply:
            return 1;
        default:
            return 0;
    }
}

void Note(Result& failure, Result code) {
    // Strictly greater, so the order of arrival does not matter: a CrcError (2) followed by
    // ForeignAddress (3) ends as ForeignAddress, and a later CrcError leaves it so.
    if (Weight(code) > Weight(failure)) failure = code;
}

Result Exchange(Transport& transport, LinkMonitor* monitor, const RequestFrame& request,
                ReplyFrame& reply, std::chrono::microseconds timeout) {
    const uint8_t tag = transport.NextTag();
    const RequestBytes bytes = EncodeRequest(request, tag);
    if (monitor != nullptr) monitor->Begin(bytes.data(), bytes.size());
    transport.Flush();
    const Result sent = transport.Send(bytes.data(), bytes.size());
    if (sent != Result::Ok) return sent;

    const Clock::time_point deadline =
        Clock::now() + std::max(timeout, std::chrono::microseconds(0));
    Result failure = Result::Timeout;
    std::vector<uint8_t> received;
    for (;;) {
        const Result code = transport.Receive(received, deadline);
        if (code == Result::Timeout || code == Result::MalformedReply) {
            Note(failure, code);
            break;
        }
        if (code != Result::Ok) return code;
        ReplyFrame decoded;
        Echo echo;
        const auto drop = [&](Drop why) {
            if (monitor != nullptr) monitor->Dropped(why, received.data(), received.size());
        };
        switch (DecodeReply(received.data(), received.size(), decoded, &echo)) {
            case FrameError::None:
                break;
            case FrameError::BadCrc:
                drop(Drop::BadCrc);
                Note(failure, Result::CrcError);
                continue;
            case FrameError::WrongLength:
            case FrameError::WrongStart:
                drop(Drop::NoFrame);
                Note(failure, Result::MalformedReply);
                continue;
        }
        if (echo.Tag != tag) {  // another request's
            drop(Drop::OtherTag);
            continue;
        }
        if (echo.Command != request.Command) {
            drop(Drop::OtherCommand);
            continue;
        }
        if (decoded.Address != request.Address) {
            drop(Drop::OtherAddress);
            Note(failure, Result::ForeignAddress);
            continue;
        }
        if (monitor != nullptr) monitor->Taken(received.data(), received.size());
        if (decoded.Status != 0) return Result::Refused;
        reply = decoded;
        return Result::Ok;
    }
    // Whatever is still on its way must not reach the next request.
    transport.Drain(Clock::now() + std::chrono::milliseconds(kDrainLimitMs));
    return failure;
}

}  // namespace

Result Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                std::chrono::microseconds timeout) {
    LinkMonitor* monitor = transport.Monitor();
    const Result code = Exchange(transport, monitor, request, reply, timeout);
    if (monitor != nullptr) monitor->End(code);
    return code;
}

Result Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                int timeoutMs) {
    return Transact(transport, request, reply, std::chrono::milliseconds(timeoutMs));
}

}  // namespace drivers
