#pragma once
// How a command of rq270ctl ends early: a usage error (exit code 2) or a failure of the
// module or the link (exit code 1). The message names what was wrong.
#include <stdexcept>
#include <string>

namespace ctl {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the module or link failed, or `config diff` found differences
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // a scan ended early by Ctrl+C (128 + SIGINT), as shells say

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ctl
