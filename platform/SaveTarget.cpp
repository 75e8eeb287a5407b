#include "platform/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ReplaceInFolder.h"

namespace platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows
// A name found free and then taken (or a file swapped) before it was written is looked at
// once more; a second time is no accident, and fails.
constexpr int kAttempts = 2;

bool ReadLinkAt(int folder, const std::string& name, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

FileRefusal TypeOf(mode_t mode) {
    return S_ISDIR(mode)                    ? FileRefusal::Folder
           : S_ISFIFO(mode)                 ? FileRefusal::Fifo
           : S_ISCHR(mode) || S_ISBLK(mode) ? FileRefusal::Device
           : S_ISSOCK(mode)                 ? FileRefusal::Socket
                                            : FileRefusal::Special;
}

bool Refuse(SaveProblem& problem, SaveRefusal refusal, const std::string& path) {
    problem.Refusal = refusal;
    problem.Path = path;
    return false;
}

bool Fail(SaveProblem& problem, int cause, const std::string& path) {
    problem.Refusal = SaveRefusal::None;
    problem.Cause = cause;
    problem.Path = path;
    return false;
}

// Where a file the user named leads: `target`, the end of the chain of the user's own links
// that starts at `path`, with what is there in `st` (`exists` false when nothing is, which
// only `path` itself may be). False with the refusal or failure in `problem`.
bool FollowOwnLinks(const std::string& path, std::string& target, struct stat& st, bool& exists,
                    SaveProblem& problem) {
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (::lstat(target.c_str(), &st) != 0) {
            const int cause = errno;
            if (hop > 0 && (cause == ENOENT || cause == ENOTDIR)) {
                // The link before it points to nothing: `problem` names that link.
                return Refuse(problem, SaveRefusal::DanglingLink, problem.Path);
            }
            if (cause != ENOENT) return Fail(problem, cause, target);
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            if (target != path) problem.Target = target;
            return true;
        }
        std::string next;
        if (!ReadLinkAt(AT_FDCWD, target, next)) return Fail(problem, errno, target);
        problem.Path = target;
        problem.LinkTarget = next;
        if (st.st_uid != ::geteuid()) {
            problem.LinkOwner = st.st_uid;
            return Refuse(problem, SaveRefusal::OthersLink, target);
        }
        if (next.empty()) return Refuse(problem, SaveRefusal::DanglingLink, target);
        target = next.front() == '/' ? next : DirectoryOf(target) + next;
    }
    return Fail(problem, ELOOP, path);
}

// CheckUserFile, also handing on where the bytes go and what is there now.
bool CheckUser(const std::string& path, bool replace, SaveProblem& problem, std::string& target,
               struct stat& st, bool& exists) {
    problem = SaveProblem{};
    if (!FollowOwnLinks(path, target, st, exists, problem)) return false;
    problem.Path = path;
    problem.LinkTarget.clear();
    if (!exists) return true;
    if (!S_ISREG(st.st_mode)) {
        problem.Type = TypeOf(st.st_mode);
        return Refuse(problem, SaveRefusal::NotRegular, path);
    }
    if (!replace) return Refuse(problem, SaveRefusal::Exists, path);
    return true;
}

// Renaming over a file replaces it even where the user may not write it (a file only
// readable, or another user's, in a folder the user may write): such a file is kept.
bool MayReplace(int folder, const std::string& name, SaveProblem& problem,
                const std::string& path) {
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0) return true;
    return Fail(problem, errno, path);
}

}  // namespace

std::string FileInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool SaveFileInFolder(const std::string& folder, const std::string& name, const std::string& bytes,
                      SaveProblem& problem) {
    problem = SaveProblem{};
    const std::string path = FileInFolder(folder, name);
    // One name in the folder, never a way into another.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Fail(problem, EINVAL, path);
    const HeldFolder held(folder);
    if (!held.Valid()) return Fail(problem, held.Error(), folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat st {};
        bool exists = true;
        if (::fstatat(held.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return Fail(problem, errno, path);
            exists = false;
        }
        if (exists && S_ISLNK(st.st_mode)) {
            if (!ReadLinkAt(held.Fd(), name, problem.LinkTarget)) problem.LinkTarget.clear();
            return Refuse(problem, SaveRefusal::Link, path);
        }
        if (exists && !S_ISREG(st.st_mode)) {
            problem.Type = TypeOf(st.st_mode);
            return Refuse(problem, SaveRefusal::NotRegular, path);
        }
        if (exists && !MayReplace(held.Fd(), name, problem, path)) return false;
        bool temporary = false;
        const int cause = ReplaceInFolder(held, name, bytes, exists ? &st : nullptr,
                                          WhenTaken::Refuse, temporary);
        if (cause == 0) return true;
        // Something took the free name meanwhile: looked at again, a link is refused.
        if (cause == EEXIST && !exists && !temporary) continue;
        return Fail(problem, cause, temporary ? folder : path);
    }
    return Fail(problem, EEXIST, path);
}

bool CheckUserFile(const std::string& path, bool replace, SaveProblem& problem) {
    std::string target;
    struct stat st {};
    bool exists = false;
    return CheckUser(path, replace, problem, target, st, exists);
}

bool SaveUserFile(const std::string& path, const std::string& bytes, bool replace,
                  SaveProblem& problem) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string target;
        struct stat st {};
        bool exists = false;
        if (!CheckUser(path, replace, problem, target, st, exists)) return false;
        const std::string directory = DirectoryOf(target);
        const HeldFolder held(directory);
        if (!held.Valid()) return Fail(problem, held.Error(), directory.empty() ? "." : directory);
        if (exists && !MayReplace(held.Fd(), BaseOf(target), problem, target)) return false;
        bool temporary = false;
        const int cause = ReplaceInFolder(held, BaseOf(target), bytes, exists ? &st : nullptr,
                                          WhenTaken::Refuse, temporary);
        if (cause == 0) return true;
        if (cause == EEXIST && !exists && !temporary) continue;
        return Fail(problem, cause, temporary ? (directory.empty() ? "." : directory) : target);
    }
    return Fail(problem, EEXIST, path);
}

int OpenUserFile(const std::string& path, bool replace, SaveProblem& problem) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string target;
        struct stat st {};
        bool exists = false;
        if (!CheckUser(path, replace, problem, target, st, exists)) return -1;
        if (!exists) {
            // O_EXCL never follows a link: one planted meanwhile makes it fail.
            const int fd =
                ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd >= 0) return fd;
            if (errno == EEXIST) continue;
            Fail(problem, errno, target);
            return -1;
        }
        // Not blocking, so a FIFO swapped in meanwhile cannot hold it; the descriptor must be
        // the file looked at.
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENXIO) continue;
            Fail(problem, errno, target);
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (::ftruncate(fd, 0) != 0 || flags < 0 ||
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int cause = errno;
            ::close(fd);
            Fail(problem, cause, target);
            return -1;
        }
        return fd;
    }
    Fail(problem, EEXIST, path);
    return -1;
}

}  // namespace platform
