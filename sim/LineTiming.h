#pragma once
// The time of a real line, for a virtual module that would otherwise answer at once: a
// request is taken only when its bytes have had the time they need on the line at the
// client's speed, the module then waits its turnaround, and its reply goes out byte by byte
// at the same speed. One direction of the line carries one frame at a time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class LineTiming {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LineTiming(std::chrono::microseconds turnaround) : turnaround_(turnaround) {}

    // A request of `bytes` whose first byte reached the module's end at `arrived`: when its
    // last byte is through (after any request still coming in before it).
    Clock::time_point RequestEnd(Clock::time_point arrived, std::size_t bytes, uint32_t rate);
    // The moments at which each byte of a reply of `bytes` is complete at the client's end,
    // for a request that ended at `requestEnd`: the turnaround first, then one character time
    // a byte, after any reply still going out.
    std::vector<Clock::time_point> ReplyBytes(Clock::time_point requestEnd, std::size_t bytes,
                                              uint32_t rate);

  private:
    std::chrono::microseconds turnaround_;
    Clock::time_point receiveFree_{};
    Clock::time_point sendFree_{};
};

}  // namespace sim
