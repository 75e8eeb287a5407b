#pragma once
// The configuration memory kept in a text file: one line ADDRESS=VALUE (decimal) for each
// of the 64 addresses; '#' starts a comment. A missing address keeps its current value.
#include <array>
#include <cstdint>
#include <string>

#include "sim/ModuleModel.h"

namespace sim {

using ConfigImage = std::array<uint8_t, kConfigMemorySize>;

enum class ConfigLoad { Loaded, Missing, Invalid };

// Reads `path` over `memory`. Invalid: the file cannot be read (also when it is no regular
// file or over 1 MiB) or a line is not a valid entry; *error then names the file and the line, and
// `memory` is left unchanged.
ConfigLoad LoadConfigFile(const std::string& path, ConfigImage& memory, std::string& error);

// Saves as the program saves its settings file (platform/AtomicSave.h): a new temporary file
// beside the file, renamed over it, so a crash never leaves half a file; a symbolic link
// stays a link and its target gets the new contents. A file that cannot be written gets
// its reason in *error.
bool SaveConfigFile(const std::string& path, const ConfigImage& memory, std::string& error);

}  // namespace sim
