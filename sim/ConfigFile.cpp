#include "sim/ConfigFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return ConfigLoad::Missing;
        error = path + ": " + std::strerror(errno);
        return ConfigLoad::Invalid;
    }
    std::string content;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    const bool readError = std::ferror(file) != 0;
    const int readErrno = errno;  // e.g. EISDIR for a directory
    std::fclose(file);
    if (readError) {
        error = path + ": " + std::strerror(readErrno);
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
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            error = temporary + ": cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
