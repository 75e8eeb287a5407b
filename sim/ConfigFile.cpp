#include "sim/ConfigFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/RegularFile.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

ConfigLoad LoadConfigFile(const std::string& path, ConfigImage& memory, std::string& error) {
    std::string content;
    std::string cause;
    switch (platform::ReadRegularFile(path, content, cause)) {
        case platform::FileRead::Read:
            break;
        case platform::FileRead::Missing:
            return ConfigLoad::Missing;
        case platform::FileRead::Refused:
            // A FIFO, device or folder, or far too large: never a file this program wrote.
            error = path + ": not a regular file of at most 1 MiB";
            return ConfigLoad::Invalid;
        case platform::FileRead::Failed:
            error = path + ": " + cause;
            return ConfigLoad::Invalid;
    }
    std::istringstream in(content);
    ConfigImage loaded = memory;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string entry = Trim(line.substr(0, line.find('#')));
        if (entry.empty()) continue;
        const size_t eq = entry.find('=');
        uint32_t address = 0;
        uint32_t value = 0;
        if (eq == std::string::npos ||
            !ParseUnsigned(Trim(entry.substr(0, eq)), kConfigMemorySize - 1, address) ||
            !ParseUnsigned(Trim(entry.substr(eq + 1)), 255, value)) {
            error = path + ":" + std::to_string(number) +
                    ": expected ADDRESS=VALUE with an address 0-63 and a value 0-255";
            return ConfigLoad::Invalid;
        }
        loaded[address] = static_cast<uint8_t>(value);
    }
    memory = loaded;
    return ConfigLoad::Loaded;
}

bool SaveConfigFile(const std::string& path, const ConfigImage& memory, std::string& error) {
    std::ostringstream text;
    text << "# RQ-270 configuration memory, ADDRESS=VALUE\n";
    for (size_t a = 0; a < memory.size(); ++a) text << a << '=' << unsigned{memory[a]} << '\n';
    // The temporary file gets a new name of its own (never one that exists, so never a
    // symbolic link someone put there) in the folder of `path`, so the rename stays on one
    // file system.
    const size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                            path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const bool noFolder = errno == ENOENT || errno == ENOTDIR;
        error = path + ": cannot be written (" +
                (noFolder ? std::string("its folder does not exist") : std::strerror(errno)) + ")";
        return false;
    }
    const std::string bytes = text.str();
    const mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    const int cause = errno;
    if (close(fd) != 0 || !written) {
        error = path + ": cannot be written (" + std::strerror(written ? errno : cause) + ")";
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
