#pragma once
// The log of the writes to modules: a text file of one line per write (the lines are the
// caller's), kept per user under $XDG_STATE_HOME/rq270/writes.log, or
// ~/.local/state/rq270/writes.log when that variable is unset or not an absolute path.
#include <optional>
#include <string>

namespace platform {

// The rule itself; empty when neither variable gives a folder.
std::string WritesLogPath(const std::optional<std::string>& xdgStateHome,
                          const std::optional<std::string>& home);
// For the running program (HOME from the user database when it is unset).
std::string WritesLogPath();

// Appends `line` and a line end to `path`. The folders above it are made 0700 when missing,
// the file is created 0600, never opened through a symbolic link, and written whole under an
// exclusive lock of the file, so that the lines of programs writing at the same time never
// mix. A last line that a writer killed midway left without its end is ended first, so that
// the new one stands on a line of its own. False with the cause in `error`.
bool AppendLogLine(const std::string& path, const std::string& line, std::string& error);

}  // namespace platform
