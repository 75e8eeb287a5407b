#include "platform/ReplaceInFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
namespace {

constexpr int kTempAttempts = 4;
constexpr int kNameAttempts = 100;  // names tried when each is taken
constexpr std::size_t kTempSuffixLength = 6;
constexpr char kSuffixAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kAlphabetSize = sizeof kSuffixAlphabet - 1;

bool IsTempSuffix(const std::string& suffix) {
    if (suffix.size() != kTempSuffixLength) return false;
    for (const char c : suffix) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Six letters or digits no other save is likely to pick at the same moment.
std::string RandomSuffix() {
    unsigned char bytes[kTempSuffixLength];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's randomness the clock and the process tell saves apart; a name
        // taken all the same is only tried again.
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        static unsigned counter = 0;
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^
                       (static_cast<uint64_t>(::getpid()) << 32) ^
                       (++counter * 0x9E3779B97F4A7C15u);
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += kSuffixAlphabet[b % kAlphabetSize];
    return suffix;
}

// Removes temporary files of earlier saves of `name` that were killed: our own names, our
// own regular files, and only when no save holds their lock. Failures are ignored: a
// leftover costs nothing but space.
void RemoveLeftovers(int folder, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.compare(0, prefix.size(), prefix) != 0 ||
            !IsTempSuffix(found.substr(prefix.size()))) {
            continue;
        }
        const int fd =
            ::openat(folder, found.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // Unlinked only while locked by us and still under that name, so a running save
        // (which holds the lock from the moment its file exists) never loses its file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, found.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            ::unlinkat(folder, found.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file for `name` in `folder`, only readable and writable by this user until
// the attributes are given, and locked; -1 with errno set when none can be made.
int CreateTemp(int folder, const std::string& name, std::string& temp) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        int fd = -1;
        for (int n = 0; n < kNameAttempts && fd < 0; ++n) {
            temp = "." + name + "." + RandomSuffix();
            fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
            if (fd < 0 && errno != EEXIST) return -1;
        }
        if (fd < 0) return -1;
        struct stat st {};
        // Between creating and locking, another save may have taken the file for a leftover;
        // then it is gone and we start again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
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

// Renames `temp` to `name` only while nothing is there. Where the file system cannot refuse
// within the rename, a hard link does (it never replaces either); where it has no hard links
// either, the name is looked at just before a plain rename.
int RenameIfFree(int folder, const std::string& temp, const std::string& name) {
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST) return errno;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

}  // namespace

HeldFolder::HeldFolder(const std::string& path) {
    fd_ = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

int ReplaceInFolder(const HeldFolder& held, const std::string& name, const std::string& bytes,
                    const struct stat* old, WhenTaken whenTaken, bool& temporary) {
    temporary = false;
    if (!held.Valid()) {
        temporary = true;
        return held.Error();
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    const int folder = held.Fd();
    RemoveLeftovers(folder, name);
    std::string temp;
    const int fd = CreateTemp(folder, name, temp);
    if (fd < 0) {
        temporary = true;
        return errno;
    }
    const auto discard = [&](int cause) {
        ::unlinkat(folder, temp.c_str(), 0);
        return cause;
    };
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0 || !TakeOverAttributes(fd, old)) {
        const int cause = errno;
        ::close(fd);
        return discard(cause);
    }
    // The lock goes with the descriptor; the file is renamed first, so a save that finds
    // it unlocked finds it under the file's name, not among the leftovers.
    const int renamed =
        old == nullptr && whenTaken == WhenTaken::Refuse
            ? RenameIfFree(folder, temp, name)
            : (::renameat(folder, temp.c_str(), folder, name.c_str()) == 0 ? 0 : errno);
    ::close(fd);
    if (renamed != 0) return discard(renamed);

    // Make the rename itself durable; the new file is complete whether or not this works.
    const int dirFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

}  // namespace platform
