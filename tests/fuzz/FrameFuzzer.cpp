// Frames and datagrams as they arrive from a line or a network: whatever the bytes, the
// decoders must not crash, a frame they accept must encode back to the same bytes, and the
// stream deframer must hand out only whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drivers/Frame.h"

using namespace drivers;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplyFrame reply;
    Echo echo;
    if (DecodeReply(data, size, reply, &echo) == FrameError::None) {
        const ReplyBytes again = EncodeReply(reply, echo);
        Check(size == again.size() && std::memcmp(data, again.data(), size) == 0);
    }
    RequestFrame request;
    uint8_t tag = 0;
    if (DecodeRequest(data, size, request, &tag) == FrameError::None) {
        const RequestBytes again = EncodeRequest(request, tag);
        Check(size == again.size() && std::memcmp(data, again.data(), size) == 0);
    }
    uint16_t transaction = 0;
    if (DecodeReplyDatagram(data, size, transaction, reply, &echo) == FrameError::None) {
        const ReplyDatagram again = EncodeReplyDatagram(transaction, reply, echo);
        Check(size == again.size() && std::memcmp(data, again.data(), size) == 0);
    }
    if (DecodeRequestDatagram(data, size, transaction, request, &tag) == FrameError::None) {
        const RequestDatagram again = EncodeRequestDatagram(transaction, request, tag);
        Check(size == again.size() && std::memcmp(data, again.data(), size) == 0);
    }

    StreamDeframer deframer(kReplyStart, kReplyFrameSize);
    for (size_t i = 0; i < size; ++i) {
        if (!deframer.Feed(data[i])) continue;
        const auto& frame = deframer.Frame();
        Check(frame.size() == kReplyFrameSize && frame[0] == kReplyStart);
        if (DecodeReply(frame.data(), frame.size(), reply) != FrameError::None) deframer.Resync();
    }
    return 0;
}
