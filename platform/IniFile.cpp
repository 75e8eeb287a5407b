#include "platform/IniFile.h"

#include <utility>

#include "platform/AtomicSave.h"
#include "platform/Cp1250.h"
#include "platform/NumberConversion.h"
#include "platform/RegularFile.h"

namespace platform {
namespace {

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// A line without its ending and the carriage returns before it, so that a line reads the
// same whether or not an ending is added after it ("k=1\r" at the end of a file).
std::string_view Body(const std::string& line) {
    std::string_view body(line);
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    while (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    return body;
}

// What follows the body: the line ending, or carriage returns at the end of the file.
std::string_view Tail(const std::string& line) {
    return std::string_view(line).substr(Body(line).size());
}

// Only '\n' ends a line when the file is read again; a lone '\r' does not.
bool Terminated(const std::string& line) {
    return !line.empty() && line.back() == '\n';
}

// Names are Windows-1250 bytes here; "[PŘIPOJENÍ]" is the section "Připojení".
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Cp1250Lower(a[i]) != Cp1250Lower(b[i])) return false;
    }
    return true;
}

// The value as the program sees it: one pair of double quotes around it is not part of it,
// as files written by hand or by other programs often quote values.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string NameBytes(const std::string& name) {
    return std::string(TrimBlanks(Utf8ToCp1250(name)));
}

}  // namespace

bool IsIniBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsIniBlank(text[begin])) ++begin;
    while (end > begin && IsIniBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool IniHasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IniValidSection(std::string_view section) {
    return !IniHasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IniValidKey(std::string_view key) {
    return !key.empty() && !IniHasLineBreak(key) && key.find('=') == std::string_view::npos &&
           key[0] != '[' && key[0] != ';' && key[0] != '#';
}

std::string IniSingleLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!IsLineBreak(value[i])) {
            out += value[i];
        } else if (i == 0 || !IsLineBreak(value[i - 1])) {
            out += ' ';
        }
    }
    return out;
}

IniLineParts ParseIniLine(std::string_view body) {
    IniLineParts parsed;
    const std::string_view trimmed = TrimBlanks(body);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') return parsed;
    if (trimmed[0] == '[') {
        const std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = IniLineParts::Section;
        parsed.name = TrimBlanks(trimmed.substr(1, close - 1));
        return parsed;
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return parsed;
    const std::string_view key = TrimBlanks(body.substr(0, equals));
    if (key.empty()) return parsed;
    std::size_t valueStart = equals + 1;
    while (valueStart < body.size() && IsIniBlank(body[valueStart])) ++valueStart;
    parsed.kind = IniLineParts::Key;
    parsed.name = key;
    parsed.value = TrimBlanks(body.substr(valueStart));
    parsed.valueStart = valueStart;
    return parsed;
}

struct IniFile::Location {
    bool sectionFound = false;
    std::size_t insertAt = 0;  // after the last key line (or the header) of the first section
    bool keyFound = false;
    std::size_t keyLine = 0;
    IniLineParts key;
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    // A missing file (or folder) is a new file. One that cannot be read, or is no regular
    // file or far too large to be a settings file, reads as empty and is never overwritten.
    std::string bytes;
    std::string error;
    switch (ReadRegularFile(path_, bytes, error)) {
        case FileRead::Read:
            SetContent(bytes);
            break;
        case FileRead::Missing:
            break;
        case FileRead::Refused:
        case FileRead::Failed:
            readError_ = error;
            break;
    }
}

void IniFile::SetContent(std::string_view bytes) {
    lines_.clear();
    readError_.clear();
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t newline = bytes.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        lines_.emplace_back(bytes.substr(begin, end - begin));
        begin = end;
    }
    const std::size_t firstNewline = bytes.find('\n');
    eol_ = firstNewline != std::string_view::npos && firstNewline > 0 &&
                   bytes[firstNewline - 1] == '\r'
               ? "\r\n"
               : "\n";
}

std::vector<IniLine> IniFile::Lines() const {
    std::vector<IniLine> listed;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view body = Body(lines_[i]);
        const IniLineParts parsed = ParseIniLine(body);
        IniLine line;
        line.Number = i + 1;
        if (parsed.kind == IniLineParts::Section) {
            line.LineKind = IniLine::Section;
            line.Name = Cp1250ToUtf8(parsed.name);
        } else if (parsed.kind == IniLineParts::Key) {
            line.LineKind = IniLine::Key;
            line.Name = Cp1250ToUtf8(parsed.name);
            line.Value = Cp1250ToUtf8(Unquoted(parsed.value));
        } else {
            const std::string_view trimmed = TrimBlanks(body);
            if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
            line.Value = Cp1250ToUtf8(trimmed);
        }
        listed.push_back(std::move(line));
    }
    return listed;
}

std::string IniFile::Content() const {
    std::string out;
    for (const std::string& line : lines_) out += line;
    return out;
}

IniFile::Location IniFile::Find(const std::string& section, const std::string& key) const {
    const std::string sectionBytes = NameBytes(section);
    const std::string keyBytes = NameBytes(key);
    Location where;
    bool inMatching = false;  // inside a section of that name
    bool inFirst = false;     // inside the first one of them, where new keys go
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const IniLineParts parsed = ParseIniLine(Body(lines_[i]));
        if (parsed.kind == IniLineParts::Section) {
            inMatching = SameName(parsed.name, sectionBytes);
            inFirst = inMatching && !where.sectionFound;
            if (inFirst) {
                where.sectionFound = true;
                where.insertAt = i + 1;
            }
        } else if (parsed.kind == IniLineParts::Key && inMatching) {
            if (inFirst) where.insertAt = i + 1;
            if (SameName(parsed.name, keyBytes)) {
                where.keyFound = true;
                where.keyLine = i;
                where.key = parsed;
                return where;
            }
        }
    }
    return where;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    const Location where = Find(section, key);
    return where.keyFound ? Cp1250ToUtf8(Unquoted(where.key.value)) : fallback;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t fallback) const {
    const Location where = Find(section, key);
    if (!where.keyFound) return fallback;
    const std::string_view stored = Unquoted(where.key.value);
    // The file knows hexadecimal only after "$" or "0x"; the bare "x" that typed numbers may
    // start with is no integer here.
    std::string_view unsignedPart = stored;
    if (!unsignedPart.empty() && (unsignedPart[0] == '+' || unsignedPart[0] == '-')) {
        unsignedPart.remove_prefix(1);
    }
    if (!unsignedPart.empty() && (unsignedPart[0] == 'x' || unsignedPart[0] == 'X')) {
        return fallback;
    }
    int32_t value = 0;
    if (TryStrToInt(stored, value)) return value;
    // WriteInteger writes unsigned 32-bit fields above the signed range in decimal as they
    // are; they read back as their 32-bit pattern, as hexadecimal values do.
    std::string_view digits = stored;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    uint64_t number = 0;
    if (!ParseDigits(digits, 10, 0xFFFFFFFFu, number)) return fallback;
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

void IniFile::InsertLine(std::size_t index, const std::string& text) {
    if (index < lines_.size()) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), text + eol_);
        return;
    }
    // At the end: the line that was last gets an ending, and the new last line has one
    // only when the old last line had one.
    if (!lines_.empty() && !Terminated(lines_.back())) {
        lines_.back() += eol_;
        lines_.push_back(text);
    } else {
        lines_.push_back(text + eol_);
    }
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const std::string sectionBytes = NameBytes(section);
    const std::string keyBytes = NameBytes(key);
    if (!IniValidSection(sectionBytes) || !IniValidKey(keyBytes)) return false;
    const std::string valueBytes = IniSingleLine(Utf8ToCp1250(value));

    const Location where = Find(section, key);
    if (where.keyFound) {
        // Only the value changes; the key keeps its spelling and the line its ending.
        std::string& line = lines_[where.keyLine];
        const std::string tail(Tail(line));
        line = std::string(Body(line).substr(0, where.key.valueStart)) + valueBytes + tail;
        return true;
    }
    const std::string keyLine = keyBytes + "=" + valueBytes;
    if (where.sectionFound) {
        InsertLine(where.insertAt, keyLine);
        return true;
    }
    if (!lines_.empty() && !TrimBlanks(Body(lines_.back())).empty()) InsertLine(lines_.size(), "");
    InsertLine(lines_.size(), "[" + sectionBytes + "]");
    InsertLine(lines_.size(), keyLine);
    return true;
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::Save(std::string& error) const {
    const auto fail = [&](const std::string& cause) {
        error = path_ + ": " + cause;
        return false;
    };
    if (!readError_.empty()) {
        return fail("soubor nelze přečíst (" + readError_ + "), proto nebyl přepsán");
    }
    std::string cause;
    return SaveFileAtomically(path_, Content(), cause) || fail(cause);
}

}  // namespace platform
