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

// The one exception family of the Qt-free layers below the programs (service/, report/,
// gateway/, fleet/ and cli/'s commands): what a program catches to give its own form.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class UsageError : public Error {
  public:
    explicit UsageError(const std::string& message) : Error(message) {}
};

class Failure : public Error {
  public:
    explicit Failure(const std::string& message) : Error(message) {}
};

class Interruption : public Error {
  public:
    explicit Interruption(const std::string& message) : Error(message) {}
};

}  // namespace ctl
