#pragma once
// What a test plants where rq270ctl writes (a link out of the folder, a link to nothing, a
// link of another user, a FIFO) and the checksums of a folder's files, which must stay as
// they were wherever rq270ctl was not asked to write.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/Unprivileged.h"

namespace ctl_test {

// FNV-1a over the bytes.
inline uint64_t Checksum(const std::string& bytes) {
    uint64_t hash = 14695981039346656037u;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
    return hash;
}

// Every entry of `folder` by name: a file's checksum, a link's target ("-> ../x") or what
// else it is.
inline std::map<std::string, std::string> FolderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const auto status = std::filesystem::symlink_status(entry.path());
        if (std::filesystem::is_symlink(status))
            state[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (std::filesystem::is_regular_file(status))
            state[name] = std::to_string(Checksum(ReadFileBytes(entry.path().string())));
        else if (std::filesystem::is_fifo(status))
            state[name] = "(FIFO)";
        else
            state[name] = "(not a file)";
    }
    return state;
}

inline bool IsSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool PlantLink(const std::string& target, const std::string& at) {
    return ::symlink(target.c_str(), at.c_str()) == 0;
}

// The link at `at` given to "nobody", as if that user had planted it (only root may).
inline bool GiveLinkAway(const std::string& at) {
    return ::lchown(at.c_str(), kNobodyId, kNobodyId) == 0;
}

inline bool PlantFifo(const std::string& at) {
    return ::mkfifo(at.c_str(), 0644) == 0;
}

}  // namespace ctl_test
