#pragma once
// One request and its reply over a transport.
#include <chrono>
#include <cstdint>

#include "drivers/Frame.h"
#include "drivers/ResultCodes.h"

namespace drivers {

class Transport;

// The longest an exchange that failed spends draining the line after its timeout.
constexpr int kDrainLimitMs = 100;
// What an exchange may take beyond its timeout: the drain and the scheduling around it.
constexpr int kSendSlackMs = 200;

// Flushes pending input, sends the request with a new tag and waits at most timeoutMs for
// the reply that repeats its tag and command. Replies to other requests are dropped and the
// wait goes on, so a late or stray reply never answers this request. Result::Ok with `reply`
// filled, or: Result::Refused (the module's status is not 0), or, at the deadline, what was seen
// instead of the reply (in this order: Result::ForeignAddress for the reply of another module
// address, Result::CrcError, Result::MalformedReply, Result::Timeout), or the transport's own code.
Result Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                int timeoutMs);
// The same with a wait to the microsecond.
Result Transact(Transport& transport, const RequestFrame& request, ReplyFrame& reply,
                std::chrono::microseconds timeout);

}  // namespace drivers
