#include "platform/AtomicSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows
constexpr int kTempAttempts = 4;
constexpr std::size_t kTempSuffixLength = 6;  // the "XXXXXX" of mkostemp

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file that receives the bytes: `path`, or the end of the chain of symbolic links that
// starts there (which need not exist yet). False with errno set when the chain cannot be
// followed.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        std::string next;
        if (!ReadLink(target, next)) return false;
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        target = next.front() == '/' ? next : DirectoryOf(target) + next;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsTempSuffix(const std::string& suffix) {
    if (suffix.size() != kTempSuffixLength) return false;
    for (const char c : suffix) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Removes temporary files of earlier saves of `target` that were killed: our own names, our
// own regular files, and only when no save holds their lock. Failures are ignored: a
// leftover costs nothing but space.
void RemoveLeftovers(const std::string& target) {
    const std::string directory = DirectoryOf(target);
    const std::string prefix = "." + BaseOf(target) + ".";
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 ||
            !IsTempSuffix(name.substr(prefix.size()))) {
            continue;
        }
        const std::string path = directory + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // Unlinked only while locked by us and still under that name, so a running save
        // (which holds the lock from the moment its file exists) never loses its file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file beside `target`, locked; -1 with errno set when none can be made.
int CreateTemp(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        temp = DirectoryOf(target) + "." + BaseOf(target) + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        // Between mkostemp and flock another save may have taken the file for a leftover;
        // then it is gone and we start again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

mode_t NewFileMode() {
    // umask can only be read by setting it; the restrictive value set meanwhile can at worst
    // make a file another thread creates in that instant less accessible.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the temporary file what the replaced file had: owner and group where this user may
// set them (silently not otherwise), then the permission bits (after chown, which clears
// the set-id bits).
bool TakeOverAttributes(int fd, const struct stat* old) {
    if (old == nullptr) return ::fchmod(fd, NewFileMode()) == 0;
    // When neither is ours to give, the file becomes this user's, as any new file would.
    const bool kept = ::fchown(fd, old->st_uid, old->st_gid) == 0 ||
                      ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0;
    static_cast<void>(kept);
    return ::fchmod(fd, old->st_mode & 07777) == 0;
}

}  // namespace

bool SaveFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const auto fail = [&](const std::string& cause) {
        error = cause;
        return false;
    };
    std::string target;
    if (!FollowLinks(path, target)) {
        return fail("odkaz na soubor nelze sledovat (" + ErrnoText(errno) + ")");
    }
    // Causes that concern the file a link points to name that file.
    const std::string where = target == path ? std::string() : target + ": ";

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return fail(where + "není obyčejný soubor, proto nebyl přepsán");
        // Renaming over the file would replace it even where the user may not write it
        // (a file only readable, or another user's, in a folder the user may write).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(where + "do souboru nelze zapisovat (" + ErrnoText(errno) +
                        "), proto nebyl přepsán");
        }
    }

    RemoveLeftovers(target);
    std::string temp;
    const int fd = CreateTemp(target, temp);
    if (fd < 0) {
        const std::string directory = DirectoryOf(target).empty() ? "./" : DirectoryOf(target);
        return fail(directory + ": nelze vytvořit dočasný soubor (" + ErrnoText(errno) + ")");
    }
    const auto discard = [&](int cause) {
        ::unlink(temp.c_str());
        return fail(where + ErrnoText(cause));
    };
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0 ||
        !TakeOverAttributes(fd, exists ? &old : nullptr)) {
        const int cause = errno;
        ::close(fd);
        return discard(cause);
    }
    // The lock goes with the descriptor; the file is renamed first, so a save that finds
    // it unlocked finds it under the settings file's name, not among the leftovers.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int cause = errno;
        ::close(fd);
        return discard(cause);
    }
    ::close(fd);

    // Make the rename itself durable; the new file is complete whether or not this works.
    const std::string directory = DirectoryOf(target).empty() ? "." : DirectoryOf(target);
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace platform
