#pragma once
#include <string>

namespace platform {

// The directory that holds the running program file, ending in '/'.
std::string ProgramDirectory();

}  // namespace platform
