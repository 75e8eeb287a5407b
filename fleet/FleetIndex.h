#pragma once
// DIR/index.ini of a fleet backup: what was saved of each module (its file, identity, date,
// link and address). Each backup merges its modules into what the folder's index holds, under
// a lock of the folder, so that two backups into one folder keep each other's entries.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ctl {

extern const char kIndexFileName[];      // "index.ini"
extern const char kIndexLockFileName[];  // "index.ini.lock", beside it

// One module's section of the index: its keys and values (UTF-8) in the order written.
struct IndexEntry {
    std::string Module;
    std::vector<std::pair<std::string, std::string>> Facts;
};

// The index's bytes (Windows-1250, as the settings files) with `entries` merged into
// `existing`: a module listed already gets the entry's values in its first section (its other
// keys, every other section, comment and line ending stay as they were), a new module a section
// at the end. Section and key names compare without regard to letter case. Linear in the size
// of the index and the entries.
std::string MergeIndex(std::string_view existing, const std::vector<IndexEntry>& entries);

// Merges `entries` into DIR/index.ini: takes the folder's lock (DIR/index.ini.lock, waiting up
// to `lockWait` for another backup that holds it, or until an interrupt), reads the index,
// merges and writes it through a temporary file renamed over it, so a reader sees the old index
// or the new one whole. Neither the index nor the lock is opened through a symbolic link; an
// index that is no regular file is refused. False with the reason in `error` (the index is then
// as it was).
bool UpdateIndex(const std::string& dir, const std::vector<IndexEntry>& entries, std::string& error,
                 std::chrono::milliseconds lockWait = std::chrono::milliseconds(10000));

}  // namespace ctl
