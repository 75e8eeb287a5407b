#pragma once
// A sectioned settings file ("[section]" lines followed by "key=value" lines) held in
// Windows-1250. Names and values are UTF-8 in this interface. Writing a key changes only
// that key's line; every other line, comment and the file's line endings are kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of a settings file that is not blank or a comment, as a reader that lists the whole
// file sees it (UTF-8).
struct IniLine {
    enum Kind { Section, Key, Unreadable } LineKind = Unreadable;
    std::size_t Number = 0;  // 1-based
    std::string Name;        // the section's or the key's name
    std::string Value;       // a key's value as ReadString gives it; an unreadable line's text
};

// The line rules of every settings file: blanks are spaces and tabs, ';' and '#' begin a
// comment line, "[NAME]" a section, "KEY = VALUE" a key.
bool IsIniBlank(char c);
std::string_view TrimBlanks(std::string_view text);
struct IniLineParts {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;       // section or key name, trimmed
    std::string_view value;      // trimmed
    std::size_t valueStart = 0;  // where the value begins in the body
};
// What a writer may put in a file, as bytes: a section name without a line break or ']', a
// key without a line break or '=' that does not start like a section or a comment, and a
// value on one line (each run of line breaks becomes one blank).
bool IniHasLineBreak(std::string_view text);
bool IniValidSection(std::string_view section);
bool IniValidKey(std::string_view key);
std::string IniSingleLine(std::string_view value);
// One line without its ending, as bytes (Windows-1250 in the file).
IniLineParts ParseIniLine(std::string_view body);

class IniFile {
  public:
    // Reads the file when it exists. A missing file reads as empty; so does one that cannot
    // be read, or is no regular file (a FIFO, device, folder) or larger than 1 MiB, and Save
    // then refuses to overwrite it.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    // Section and key names compare without regard to letter case, Czech letters included,
    // as the Windows reader of such files does; values are returned as stored, without
    // surrounding blanks and without one pair of double quotes around them.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // An integer in decimal, or hexadecimal after "$" or "0x" (either case), each with an
    // optional sign; anything else gives fallback.
    // A decimal above the signed range but within 32 bits (an unsigned field that
    // WriteInteger wrote) gives its 32-bit pattern.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;

    // A missing key is added at the end of its section, a missing section at the end of the
    // file. Line breaks in the value become blanks, so a value never adds lines. False (and
    // nothing written) for a name the file cannot hold: an empty key, a key with '=' or
    // starting with '[', ';' or '#', a section with ']', a name with a line break.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int64_t value);

    // Writes the whole file atomically (platform/AtomicSave.h: a link stays a link, a file
    // the user may not write is not replaced, the permission bits are kept), so a failure
    // never leaves half a file. On failure returns false and puts the file's name and the
    // cause into `error`. A file that exists but could not be read is never
    // overwritten, since its contents would be lost.
    bool Save(std::string& error) const;

    // Every section header, key line and line that is neither, in the order of the file.
    // ReadString ignores an unreadable line; a reader that lists the file can name it.
    std::vector<IniLine> Lines() const;

    // The file's bytes as Save writes them, and replacing them without touching the disk.
    std::string Content() const;
    void SetContent(std::string_view bytes);

  private:
    struct Location;
    Location Find(const std::string& section, const std::string& key) const;
    void InsertLine(std::size_t index, const std::string& text);

    std::string path_;
    // Raw Windows-1250 lines, each with its own line ending (the last one may have none),
    // so every line that is not written comes back byte for byte.
    std::vector<std::string> lines_;
    // The ending of added lines: the file's first line ending; "\n" for a new file.
    std::string eol_ = "\n";
    std::string readError_;  // why an existing file could not be read
};

}  // namespace platform
