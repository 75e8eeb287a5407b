#pragma once
// rq270-sim's console: one command a line, e.g. "ain 2 9.4", "ain 0 sine:5:20",
// "din 0x0000FF01", "din-walk 0.5", "status 0x72", "clear", "show", "restart", "help", "quit".
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ModuleModel.h"

namespace sim {

enum class ConsoleResult { Done, Quit, Error };

// Runs one line against the model, writing answers and complaints to `out`.
ConsoleResult RunConsoleLine(const std::string& line, ModuleModel& model, std::FILE* out);

// The console's input cut into lines. A line longer than kMaxLine (a binary file, /dev/zero,
// a paste gone wrong) is dropped whole, up to its newline, so no part of it runs as a
// command and it never fills the memory; it is reported once, as soon as it is too long.
class ConsoleLines {
  public:
    static constexpr std::size_t kMaxLine = 4096;  // longer than any command

    struct Line {
        std::string Text;      // without its newline
        bool Dropped = false;  // too long: Text is empty
    };
    // The lines that `bytes` completes, and a Dropped entry where a line grew too long.
    std::vector<Line> Feed(std::string_view bytes);

  private:
    std::string pending_;
    bool dropping_ = false;  // the rest of a dropped line is still coming
};

// What "show" prints: address, speed, identity, inputs, outputs, status, memory.
std::string ModuleSummary(const ModuleModel& model);

}  // namespace sim
