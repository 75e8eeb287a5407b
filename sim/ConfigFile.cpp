/*
 * Loads and saves the module's configuration memory as text. Loading fills a copy of the current
 * memory and hands it back only after the last line has parsed, so a bad line halfway changes
 * nothing. Both functions return the outcome, and on failure put a complete message for the user
 * in error.
 */
#include "sim/ConfigFile.h"

#include <sstream>

#include "platform/AtomicSave.h"
#include "platform/MessageCatalogue.h"
#include "platform/RegularFile.h"
#include "sim/TextNumbers.h"

namespace sim {

namespace {

// Text of blanks alone gives an empty string. The carriage return counts as a blank, so a file
// with CRLF line ends loads too.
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
            // Returned without touching error, so the caller can tell an absent file from an
            // unusable one.
            return ConfigLoad::Missing;
        case platform::FileRead::Refused:
            // A FIFO, device or folder, or far too large: never a file this program wrote.
            error =
                platform::Format(platform::Tr("%s: not a regular file of at most 1 MiB"), {path});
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
        // The comment is cut off before trimming: "12 = 7 # note" becomes "12 = 7". Without a '#',
        // find gives npos and substr takes the whole line.
        const std::string entry = Trim(line.substr(0, line.find('#')));
        if (entry.empty()) continue;
        const size_t eq = entry.find('=');
        uint32_t address = 0;
        uint32_t value = 0;
        // The missing '=' must be tested first, because npos + 1 wraps to 0 and the whole entry
        // would be parsed as the value.
        if (eq == std::string::npos ||
            !ParseUnsigned(Trim(entry.substr(0, eq)), kConfigMemorySize - 1, address) ||
            !ParseUnsigned(Trim(entry.substr(eq + 1)), 255, value)) {
            error = platform::Format(
                platform::Tr(
                    "%s:%s: expected ADDRESS=VALUE with an address 0-63 and a value 0-255"),
                {path, std::to_string(number)});
            return ConfigLoad::Invalid;
        }
        // The parse limit keeps the index inside the array. If an address appears twice, the later
        // line wins.
        loaded[address] = static_cast<uint8_t>(value);
    }
    memory = loaded;
    return ConfigLoad::Loaded;
}

bool SaveConfigFile(const std::string& path, const ConfigImage& memory, std::string& error) {
    std::ostringstream text;
    text << "# RQ-270 configuration memory, ADDRESS=VALUE\n";
    // unsigned makes the stream print a number; a uint8_t would be written as a character.
    for (size_t a = 0; a < memory.size(); ++a) text << a << '=' << unsigned{memory[a]} << '\n';
    // The program's own rule for its settings file: a link stays a link and its target gets
    // the bytes, through a new temporary file beside the target.
    std::string cause;
    if (platform::SaveFileAtomically(path, text.str(), cause)) return true;
    error = platform::Format(platform::Tr("%s: cannot be written (%s)"), {path, cause});
    return false;
}

}  // namespace sim
