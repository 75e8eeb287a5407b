#include "drivers/Protocol.h"

#include <chrono>
#include <vector>

#include "drivers/ResultCodes.h"
#include "drivers/Transport.h"

namespace drivers {
namespace {

// How much a failure says about the module: the most telling one seen is reported.
int Weight(uint32_t code) {
    switch (code) {
        case rcForeignAddress:
            return 3;
        case rcCrcError:
            return 2;
        case rcMalformedReply:
            return 1;
        default:
            return 0;
    }
}

void Note(uint32_t& failure, uint32_t code) {
    if (Weight(code) > Weight(failure)) failure = code;
}

}  // namespace

uint32_t Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                  int timeoutMs) {
    transport.Flush();
    const uint8_t tag = transport.NextTag();
    const RequestBytes bytes = EncodeRequest(request, tag);
    const uint32_t sent = transport.Send(bytes.data(), bytes.size());
    if (sent != rcOk) return sent;

    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    uint32_t failure = rcTimeout;
    std::vector<uint8_t> received;
    for (;;) {
        const uint32_t code = transport.Receive(received, deadline);
        if (code == rcTimeout || code == rcMalformedReply) {
            Note(failure, code);
            break;
        }
        if (code != rcOk) return code;
        ReplyFrame decoded;
        Echo echo;
        switch (DecodeReply(received.data(), received.size(), decoded, &echo)) {
            case FrameError::None:
                break;
            case FrameError::BadCrc:
                Note(failure, rcCrcError);
                continue;
            case FrameError::WrongLength:
            case FrameError::WrongStart:
                Note(failure, rcMalformedReply);
                continue;
        }
        if (echo.Tag != tag || echo.Command != request.Command) continue;  // another request's
        if (decoded.Address != request.Address) {
            Note(failure, rcForeignAddress);
            continue;
        }
        if (decoded.Status != 0) return rcRefused;
        reply = decoded;
        return rcOk;
    }
    // Whatever is still on its way must not reach the next request.
    transport.Drain(Clock::now() + std::chrono::milliseconds(kDrainLimitMs));
    return failure;
}

}  // namespace drivers
