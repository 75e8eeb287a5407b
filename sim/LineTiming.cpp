/*
 * Turns byte counts and a line speed into moments on the steady clock, remembering for each
 * direction when it is next free, so calls must follow the order of the traffic.
 */
#include "sim/LineTiming.h"

#include <algorithm>

#include "protocol/WireTime.h"

namespace sim {

LineTiming::Clock::time_point LineTiming::RequestEnd(Clock::time_point arrived, std::size_t bytes,
                                                     uint32_t rate) {
    const Clock::time_point start = std::max(arrived, receiveFree_);
    receiveFree_ = start + WireTime(bytes, rate);
    return receiveFree_;
}

std::vector<LineTiming::Clock::time_point> LineTiming::ReplyBytes(Clock::time_point requestEnd,
                                                                  std::size_t bytes,
                                                                  uint32_t rate) {
    std::vector<Clock::time_point> times;
    const Clock::time_point start = std::max(requestEnd + turnaround_, sendFree_);
    // Every moment is reckoned from start, so rounding in one byte's time does not add up.
    for (std::size_t k = 1; k <= bytes; ++k) times.push_back(start + WireTime(k, rate));
    if (!times.empty()) sendFree_ = times.back();
    return times;
}

}  // namespace sim
