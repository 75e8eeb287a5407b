#pragma once
// Waiting on a file descriptor up to a deadline. A signal does not cut the wait short: the
// wait resumes with the time that is left.
#include <chrono>

namespace drivers {

using Clock = std::chrono::steady_clock;

enum class PollResult { Ready, Deadline, Failed };

// Failed leaves errno set. Ready also when the descriptor reports an error or a hang-up, so
// the following read or write sees it.
PollResult PollUntil(int fd, short events, Clock::time_point deadline);

}  // namespace drivers
