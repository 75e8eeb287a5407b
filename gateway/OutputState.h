#pragma once
// The gateway's state file: the output word it last wrote to each module of its link, so that
// after a restart a write of a few coils keeps the other outputs as they are (the module
// cannot tell its outputs). Each module's entry names its link and bus address and the
// identity the module answered with, so that the word of another module is never taken for
// this one's. A write on its way is saved as unknown first, so that a gateway stopped in the
// middle of one finds the word unknown at its next start. One file holds the modules of one
// link; it is replaced whole at each save (a temporary file renamed over it, synced).
//
//   # rq270ctl serve: ...
//   [address 7]
//   target = RQ-1417 192.168.0.99:5000, address 7
//   name = "RQ-270  "
//   version = "1.03"
//   dout = 0x00000D00        (or "unknown")
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ctl {

struct KeptOutputs {
    std::string Target;            // the module as the log of writes names it
    std::string Name;              // the identity it answered with when the word was saved
    std::string Version;           // (empty when it had not answered yet)
    std::optional<uint32_t> Dout;  // none: unknown
};

// The entries by bus address.
using OutputStates = std::map<uint8_t, KeptOutputs>;

std::string OutputStateText(const OutputStates& states);
// False with the line at fault in `error` when `text` is no such file (a line not understood,
// an entry twice or without one of its keys).
bool ParseOutputState(const std::string& text, OutputStates& states, std::string& error);

enum class StateRead { Read, Missing, Unusable };
// Reads and parses the file; Unusable with the cause in `error` for one that cannot be read
// (no regular file, too large, no permission) or is not such a file.
StateRead ReadOutputState(const std::string& path, OutputStates& states, std::string& error);
// Saves the file whole; false with the cause in `error`.
bool SaveOutputState(const std::string& path, const OutputStates& states, std::string& error);

}  // namespace ctl
