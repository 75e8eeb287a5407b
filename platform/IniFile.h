#pragma once
// A sectioned settings file ("[section]" lines followed by "key=value" lines) held in
// Windows-1250. Names and values are UTF-8 in this interface. Writing a key changes only
// that key's line; every other line, comment and the file's line endings are kept.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads the file when it exists; a missing or unreadable file reads as empty.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    // Section and key names compare without regard to ASCII letter case, as such files
    // usually do; values are returned as stored, without surrounding blanks.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // An integer in decimal, or hexadecimal after "$" or "0x"; anything else gives fallback.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t fallback) const;

    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int64_t value);

    // Writes the whole file to a temporary file in the same directory and renames it over
    // the old one, so a failure never leaves half a file. On failure returns false and
    // describes the cause in *error (when given).
    bool Save(std::string* error = nullptr) const;

private:
    std::string path_;
    std::vector<std::string> lines_;  // raw Windows-1250 lines without their line ending
    std::string eol_ = "\n";          // the file's own line ending, kept on writing
    bool endsWithEol_ = true;
};

}  // namespace platform
