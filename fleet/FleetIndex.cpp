#include "fleet/FleetIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/ReplaceInFolder.h"
#include "service/Interrupt.h"
#include "service/MessageText.h"

namespace ctl {

const char kIndexFileName[] = "index.ini";
const char kIndexLockFileName[] = "index.ini.lock";

namespace {

// Far above the index of any plant (10,000 modules take about 2 MiB); a larger file is not
// an index this program wrote.
constexpr std::size_t kMaxIndexSize = std::size_t{64} << 20;
constexpr auto kLockPoll = std::chrono::milliseconds(20);

// The line rules are those of the program's settings files (platform/IniFile), so that an
// index either of them wrote reads the same to both.
using platform::TrimBlanks;

// A line without its ending and the carriage returns before it.
std::string_view Body(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The name as names compare: each Windows-1250 letter in lower case.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = platform::Cp1250Lower(c);
    return folded;
}

// A module's section needs a name, which a settings file's section may lack.
bool ValidSection(std::string_view name) {
    return !name.empty() && platform::IniValidSection(name);
}

// An entry as the file holds it: names and values in Windows-1250, each module once and each
// key once (a later value wins), in the order first given.
struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
};

std::vector<Section> Sections(const std::vector<IndexEntry>& entries) {
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> sectionAt;
    std::unordered_map<std::string, std::size_t> keyAt;  // folded "section\nkey"
    for (const IndexEntry& entry : entries) {
        const std::string name(TrimBlanks(platform::Utf8ToCp1250(entry.Module)));
        if (!ValidSection(name)) continue;
        const std::string folded = Folded(name);
        const auto [at, added] = sectionAt.emplace(folded, sections.size());
        if (added) sections.push_back({name, {}});
        Section& section = sections[at->second];
        for (const auto& [key, value] : entry.Facts) {
            const std::string keyBytes(TrimBlanks(platform::Utf8ToCp1250(key)));
            if (!platform::IniValidKey(keyBytes)) continue;
            const std::string valueBytes = platform::IniSingleLine(platform::Utf8ToCp1250(value));
            const auto [k, keyAdded] =
                keyAt.emplace(folded + "\n" + Folded(keyBytes), section.Keys.size());
            if (keyAdded)
                section.Keys.emplace_back(keyBytes, valueBytes);
            else
                section.Keys[k->second].second = valueBytes;
        }
    }
    return sections;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The index as it is now: its bytes (empty when there is none) and, when it exists, its
// permission bits and owner. Refused without being opened when it is no regular file.
struct ExistingIndex {
    bool Exists = false;
    std::string Bytes;
    struct stat Stat {};
};

bool ReadIndex(const std::string& path, ExistingIndex& index, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = Format(Tr("cannot read %s: %s"), {path, ErrnoText(errno)});
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = Format(Tr("%s is a symbolic link; the index is never written through one"), {path});
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = Format(Tr("%s is no regular file (a FIFO, a device or a folder); it is left as "
                          "it is"),
                       {path});
        return false;
    }
    // O_NOFOLLOW and the check of what was opened: a link or FIFO put there since is refused
    // too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? Format(Tr("%s is a symbolic link; the index is never written "
                                           "through one"),
                                        {path})
                               : Format(Tr("cannot read %s: %s"), {path, ErrnoText(errno)});
        return false;
    }
    bool ok = ::fstat(fd, &index.Stat) == 0 && S_ISREG(index.Stat.st_mode);
    if (!ok) error = Format(Tr("cannot read %s: %s"), {path, Tr("no regular file")});
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Format(Tr("cannot read %s: %s"), {path, ErrnoText(errno)});
            ok = false;
        } else if (n == 0) {
            break;
        } else if (index.Bytes.size() + static_cast<std::size_t>(n) > kMaxIndexSize) {
            error = Format(Tr("%s is larger than 64 MiB, no index of this program; it is left as "
                              "it is"),
                           {path});
            ok = false;
        } else {
            index.Bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    index.Exists = ok;
    return ok;
}

// Writes `bytes` as the index through a temporary file renamed over it (platform's one way of
// saving whole); the file keeps the permission bits (and, as far as this user may set them,
// the owner) of `before`, and a temporary file a killed save left is removed.
bool WriteIndex(const std::string& dir, const std::string& path, const std::string& bytes,
                const ExistingIndex& before, std::string& error) {
    // rename() would replace a link put at the index's place rather than write through it;
    // such a link is still refused, as is anything but a regular file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = S_ISLNK(st.st_mode)
                    ? Format(Tr("%s is a symbolic link; the index is never written through one"),
                             {path})
                    : Format(Tr("%s is no regular file (a FIFO, a device or a folder); it is "
                                "left as it is"),
                             {path});
        return false;
    }
    const platform::HeldFolder folder(dir);
    if (!folder.Valid()) {
        error = Format(Tr("cannot write %s: %s"), {path, ErrnoText(folder.Error())});
        return false;
    }
    bool temporary = false;
    const int cause = platform::ReplaceInFolder(
        folder, kIndexFileName, bytes, before.Exists ? &before.Stat : nullptr,
        before.Exists ? platform::WhenTaken::Replace : platform::WhenTaken::Refuse, temporary);
    if (cause != 0) error = Format(Tr("cannot write %s: %s"), {path, ErrnoText(cause)});
    return cause == 0;
}

// The folder's lock, held while the file descriptor is open.
class FolderLock {
  public:
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Take(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
        fd_ = ::open(path.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error =
                errno == ELOOP
                    ? Format(Tr("%s is a symbolic link; the index's lock is never taken "
                                "through one"),
                             {path})
                    : Format(Tr("cannot open the index's lock %s: %s"), {path, ErrnoText(errno)});
            return false;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error =
                Format(Tr("cannot open the index's lock %s: %s"), {path, Tr("no regular file")});
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                error = Format(Tr("cannot lock %s: %s"), {path, ErrnoText(errno)});
                return false;
            }
            if (Interrupted()) {
                error = Format(Tr("interrupted while another backup held %s"), {path});
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error = Format(Tr("another backup has held %s for %s s"),
                               {path, std::to_string(wait.count() / 1000)});
                return false;
            }
            SleepUnlessInterrupted(kLockPoll);
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace

std::string MergeIndex(std::string_view existing, const std::vector<IndexEntry>& entries) {
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < existing.size();) {
        const std::size_t newline = existing.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? existing.size() : newline + 1;
        lines.push_back(existing.substr(begin, end - begin));
        begin = end;
    }
    const std::size_t firstNewline = existing.find('\n');
    const std::string eol = firstNewline != std::string_view::npos && firstNewline > 0 &&
                                    existing[firstNewline - 1] == '\r'
                                ? "\r\n"
                                : "\n";

    // Where each section of the file is: a key is found in any section of its name, a new
    // key goes after the last key line of the first one.
    struct Place {
        std::size_t InsertAt = 0;
        std::unordered_map<std::string, std::size_t> KeyLine;  // folded key: its line
    };
    std::unordered_map<std::string, Place> places;
    std::vector<platform::IniLineParts> parsed(lines.size());
    {
        Place* current = nullptr;
        bool first = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            parsed[i] = platform::ParseIniLine(Body(lines[i]));
            if (parsed[i].kind == platform::IniLineParts::Section) {
                const auto [at, added] = places.try_emplace(Folded(parsed[i].name));
                current = &at->second;
                first = added;
                if (first) current->InsertAt = i + 1;
            } else if (parsed[i].kind == platform::IniLineParts::Key && current != nullptr) {
                if (first) current->InsertAt = i + 1;
                current->KeyLine.try_emplace(Folded(parsed[i].name), i);
            }
        }
    }

    std::vector<std::string> replaced(lines.size());
    std::vector<bool> isReplaced(lines.size(), false);
    std::vector<std::vector<std::string>> insertedAfter(lines.size() + 1);
    std::vector<const Section*> added;
    const std::vector<Section> sections = Sections(entries);
    for (const Section& section : sections) {
        const auto found = places.find(Folded(section.Name));
        if (found == places.end()) {
            added.push_back(&section);
            continue;
        }
        Place& place = found->second;
        for (const auto& [key, value] : section.Keys) {
            const auto line = place.KeyLine.find(Folded(key));
            if (line == place.KeyLine.end()) {
                insertedAfter[place.InsertAt].push_back(key + "=" + value);
                continue;
            }
            // Only the value changes; the key keeps its spelling and the line its ending.
            const std::string_view whole = lines[line->second];
            const std::string_view body = Body(whole);
            replaced[line->second] = std::string(body.substr(0, parsed[line->second].valueStart)) +
                                     value + std::string(whole.substr(body.size()));
            isReplaced[line->second] = true;
        }
    }

    std::string out;
    out.reserve(existing.size() + entries.size() * 160);
    // A line added at the end: the line that was last gets an ending, and the new last line
    // has one only when the old last line had one.
    bool terminated = lines.empty() || lines.back().back() == '\n';
    std::string_view lastBody = lines.empty() ? std::string_view() : Body(lines.back());
    std::string lastAdded;
    const auto addAtEnd = [&](std::string text) {
        if (!terminated) {
            out += eol;
            out += text;
        } else {
            out += text + eol;
        }
        lastAdded = std::move(text);
        lastBody = lastAdded;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isReplaced[i])
            out += replaced[i];
        else
            out += lines[i];
        if (i + 1 < lines.size())
            for (const std::string& text : insertedAfter[i + 1]) out += text + eol;
    }
    if (!lines.empty() && isReplaced.back()) lastBody = Body(replaced.back());
    for (const std::string& text : insertedAfter[lines.size()]) addAtEnd(text);
    if (lines.empty())
        for (const std::string& text : insertedAfter[0]) addAtEnd(text);
    for (const Section* section : added) {
        if (!out.empty() && !TrimBlanks(lastBody).empty()) addAtEnd("");
        addAtEnd("[" + section->Name + "]");
        for (const auto& [key, value] : section->Keys) addAtEnd(key + "=" + value);
    }
    return out;
}

bool UpdateIndex(const std::string& dir, const std::vector<IndexEntry>& entries, std::string& error,
                 std::chrono::milliseconds lockWait) {
    const std::string path = (std::filesystem::path(dir) / kIndexFileName).string();
    FolderLock lock;
    if (!lock.Take((std::filesystem::path(dir) / kIndexLockFileName).string(), lockWait, error))
        return false;
    ExistingIndex before;
    if (!ReadIndex(path, before, error)) return false;
    return WriteIndex(dir, path, MergeIndex(before.Bytes, entries), before, error);
}

}  // namespace ctl
