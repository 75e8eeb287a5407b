#pragma once
// Runs a shell command line and takes what it prints on standard output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test_support {

// The command's standard output into `output`; its exit status (-1 when it could not be run
// or did not exit).
inline int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> chunk;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
