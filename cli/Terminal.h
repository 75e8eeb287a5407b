#pragma once
// What rq270ctl does with the terminal: a progress bar on standard error (only when that is
// a terminal, so logs and pipes get none) and the signals that end a command early: Ctrl+C
// ends a watch after its last whole row, and a write to the module after the byte being
// written and verified.
#include <chrono>
#include <cstddef>
#include <string>

namespace ctl {

class ProgressBar {
  public:
    // Shown only when `enabled` and standard error is a terminal.
    explicit ProgressBar(bool enabled);
    ~ProgressBar();  // clears the bar
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Show(std::size_t done, std::size_t total, const std::string& label);
    void Clear();

  private:
    bool shown_ = false;
    bool active_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// From now on SIGINT, SIGTERM and SIGHUP set a flag instead of ending the program.
void CatchInterrupt();
// For a command that writes to the module: CatchInterrupt, and SIGPIPE is ignored (a closed
// standard output then fails the output, which the program reports at its end).
void ProtectWrites();
bool Interrupted();
// Sleeps `duration`, waking early when interrupted.
void SleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace ctl
