#include "drivers/Poll.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace drivers {

PollResult PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // ppoll takes the time left to the nanosecond; poll's whole milliseconds, rounded up
        // so as never to end early, would end up to a millisecond late.
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        timespec wait{};
        if (left.count() > 0) {
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        pollfd entry{fd, events, 0};
        const int ready = ppoll(&entry, 1, &wait, nullptr);
        if (ready > 0) return PollResult::Ready;
        if (ready == 0) {
            if (Clock::now() >= deadline) return PollResult::Deadline;
            continue;  // woke a little early
        }
        if (errno != EINTR) return PollResult::Failed;
    }
}

}  // namespace drivers
