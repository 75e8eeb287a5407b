/*
 * Waits with poll and works out the remaining time anew on each round, so interruptions never move
 * the deadline.
 */
#include "drivers/Poll.h"

#include <poll.h>

#include <cerrno>

namespace drivers {

PollResult PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so 0.4 ms waits 1 ms and does not spin; past the deadline, poll still checks
        // once.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) return PollResult::Ready;
        if (ready == 0) {
            if (Clock::now() >= deadline) return PollResult::Deadline;
            continue;  // woke a little early
        }
        if (errno != EINTR) return PollResult::Failed;
    }
}

}  // namespace drivers
