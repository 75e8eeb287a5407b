#pragma once
// The signals that end a command early, caught as a flag: Ctrl+C ends a watch after its last
// whole row, and a write to the module after the byte being written and verified. A program
// that never catches them (the studio) never sees the flag set.
#include <chrono>

namespace ctl {

// From now on SIGINT, SIGTERM and SIGHUP set a flag instead of ending the program.
void CatchInterrupt();
// For a command that writes to the module: CatchInterrupt, and SIGPIPE is ignored (a closed
// standard output then fails the output, which the program reports at its end).
void ProtectWrites();
bool Interrupted();
// Sleeps `duration`, waking early when interrupted.
void SleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace ctl
