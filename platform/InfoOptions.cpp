#include "platform/InfoOptions.h"

#include <cstdio>
#include <cstring>

#include "platform/Version.h"

namespace platform {

int AnswerInfoOption(int argc, char** argv, const char* program, const char* help) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) break;
        if (std::strcmp(argument, "--version") == 0)
            std::printf("%s %s\n", program, kVersion);
        else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            std::fputs(help, stdout);
        else
            continue;
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return -1;
}

}  // namespace platform
