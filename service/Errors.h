#pragma once
// How a command of rq270ctl ends early: a usage error (exit code 2), a failure of the
// module or the link (exit code 1), or an interruption by a signal (exit code 130, as a
// shell reports Ctrl+C). The message names what was wrong, or how far the command got.
#include <stdexcept>
#include <string>

namespace ctl {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the module or link failed, or `config diff` found differences
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // SIGINT, SIGTERM or SIGHUP ended it early

class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

class Interruption : public std::runtime_error {
  public:
    explicit Interruption(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ctl
