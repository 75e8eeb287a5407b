#include "drivers/Protocol.h"

#include <vector>

#include "drivers/ResultCodes.h"
#include "drivers/Transport.h"

namespace drivers {

bool IsBusSpeed(uint32_t baud) {
    for (uint32_t speed : {600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        if (speed == baud) return true;
    }
    return false;
}

uint32_t Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                  int timeoutMs) {
    transport.Flush();
    const RequestBytes bytes = EncodeRequest(request);
    uint32_t code = transport.Send(bytes.data(), bytes.size());
    if (code != rcOk) return code;

    std::vector<uint8_t> received;
    code = transport.Receive(received, timeoutMs);
    if (code != rcOk) return code;

    ReplyFrame decoded;
    switch (DecodeReply(received.data(), received.size(), decoded)) {
        case FrameError::None:
            break;
        case FrameError::BadCrc:
            return rcCrcError;
        case FrameError::WrongLength:
        case FrameError::WrongStart:
            return rcMalformedReply;
    }
    if (decoded.Address != request.Address) return rcForeignAddress;
    if (decoded.Status != 0) return rcRefused;
    reply = decoded;
    return rcOk;
}

}  // namespace drivers
