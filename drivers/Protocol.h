#pragma once
// One request and its reply over a transport.
#include <cstdint>

#include "drivers/Frame.h"

namespace drivers {

class Transport;

// Flushes pending input, sends the request and waits at most timeoutMs for the reply.
// rcOk with `reply` filled, or: rcTimeout, rcMalformedReply, rcCrcError, rcForeignAddress
// (reply from another module address), rcRefused (the module's status is not 0), or the
// transport's own code.
uint32_t Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                  int timeoutMs);

}  // namespace drivers
