#pragma once
// rq270-sim's console: one command a line, e.g. "ain 2 9.4", "ain 0 sine:5:20",
// "din 0x0000FF01", "din-walk 0.5", "status 0x72", "clear", "show", "restart", "help", "quit".
#include <cstdio>
#include <string>

#include "sim/ModuleModel.h"

namespace sim {

enum class ConsoleResult { Done, Quit, Error };

// Runs one line against the model, writing answers and complaints to `out`.
ConsoleResult RunConsoleLine(const std::string& line, ModuleModel& model, std::FILE* out);

// What "show" prints: address, speed, identity, inputs, outputs, status, memory.
std::string ModuleSummary(const ModuleModel& model);

}  // namespace sim
