// Arbitrary settings-file contents, names and values: reading must keep the file byte for
// byte, a written key must read back, no other key may change, and a saved file must come
// back exactly.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Cp1250.h"
#include "platform/IniFile.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// One file in a private directory, reused for every input and removed at the end. Memory
// backed when possible: Save syncs to disk, which would make each input take milliseconds.
std::string directory;
std::string path;

void RemoveFile() {
    ::unlink(path.c_str());
    ::rmdir(directory.c_str());
}

const std::string& FilePath() {
    if (path.empty()) {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/rq270-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                directory = pattern;
                break;
            }
        }
        Check(!directory.empty());
        path = directory + "/W_rq270.ini";
        std::atexit(RemoveFile);
    }
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Folded(const std::string& name) {
    std::string out = Trimmed(platform::Utf8ToCp1250(name));
    for (char& c : out) c = platform::Cp1250Lower(c);
    return out;
}

// What reading a written value gives: Windows-1250, line breaks as one blank, trimmed, and
// without one pair of double quotes around it.
std::string ExpectedReadBack(const std::string& value) {
    const std::string bytes = platform::Utf8ToCp1250(value);
    std::string single;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool lineBreak = bytes[i] == '\r' || bytes[i] == '\n';
        if (!lineBreak) {
            single += bytes[i];
        } else if (i == 0 || (bytes[i - 1] != '\r' && bytes[i - 1] != '\n')) {
            single += ' ';
        }
    }
    std::string stored = Trimmed(single);
    if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') {
        stored = stored.substr(1, stored.size() - 2);
    }
    return platform::Cp1250ToUtf8(stored);
}

struct Name {
    const char* section;
    const char* key;
};
const Name kKnownNames[] = {
    {"Připojení", "Rozhraní"}, {"Připojení", "Adresa"},
    {"Připojení", "Rychlost"}, {"PCI-417", "Bázová adresa"},
    {"COMx", "Číslo portu"},   {"RQ-1417", "IP adresa"},
    {"RQ-1417", "UDP port"},   {"a", "b"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(48);
    const std::string content = in.ConsumeRemainingBytesAsString();

    {
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out << content;
    }
    platform::IniFile file(FilePath());
    Check(file.Content() == content);

    std::string before[sizeof kKnownNames / sizeof kKnownNames[0]];
    for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
        before[i] = file.ReadString(kKnownNames[i].section, kKnownNames[i].key, "\x01");
        file.ReadInteger(kKnownNames[i].section, kKnownNames[i].key, 0);
    }

    if (file.WriteString(section, key, value)) {
        Check(file.ReadString(section, key, "\x01") == ExpectedReadBack(value));
        for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
            if (Folded(kKnownNames[i].section) == Folded(section) &&
                Folded(kKnownNames[i].key) == Folded(key)) {
                continue;
            }
            Check(file.ReadString(kKnownNames[i].section, kKnownNames[i].key, "\x01") == before[i]);
        }
    } else {
        Check(file.Content() == content);
    }

    std::string error;
    Check(file.Save(error));
    const std::string saved = ReadFile(FilePath());
    Check(saved == file.Content());

    platform::IniFile reread(FilePath());
    Check(reread.Content() == saved);
    Check(reread.ReadString(section, key, "\x01") == file.ReadString(section, key, "\x01"));
    return 0;
}
