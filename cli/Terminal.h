#pragma once
// What rq270ctl does with the terminal: a progress bar on standard error (only when that is
// a terminal, so logs and pipes get none). The signals that end a command early are
// service/Interrupt.h, which the commands get with it.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "service/Interrupt.h"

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

// A block of lines on standard error, one per task running side by side, redrawn in place
// (only when standard error is a terminal) and cleared when it goes.
class ProgressLines {
  public:
    // Shows `lines` at once.
    explicit ProgressLines(std::vector<std::string> lines);
    ~ProgressLines();
    ProgressLines(const ProgressLines&) = delete;
    ProgressLines& operator=(const ProgressLines&) = delete;

    bool Active() const { return active_; }
    // Redrawn at once, or at the next Tick when the last redraw was a moment ago.
    void Set(std::size_t line, const std::string& text);
    void Tick();
    void Clear();

  private:
    void Draw();

    bool active_;
    bool shown_ = false;
    bool dirty_ = false;
    std::vector<std::string> lines_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace ctl
