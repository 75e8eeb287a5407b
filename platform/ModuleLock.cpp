#include "platform/ModuleLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "platform/SettingsLocation.h"

namespace platform {

namespace {

constexpr const char* kSharedFolder = "/run/lock/rq270";
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// A holder writes its name right after it took the lock; a reader that comes in between
// looks again for this long before it says it does not know who holds it.
constexpr int kHolderLooks = 20;
constexpr auto kHolderLookPause = std::chrono::milliseconds(5);

std::string Cause(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The folder, made when missing, opened without following a link in its place.
int OpenFolder(const LockFolder& folder, std::string& error) {
    // A user's runtime folder that is missing is made too (0700, as its rules ask).
    if (!folder.Shared && !MakeParentDirectories(folder.Path + "/", error)) return -1;
    const bool made = ::mkdir(folder.Path.c_str(), folder.Shared ? 01777 : 0700) == 0;
    if (!made && errno != EEXIST) {
        error = Cause(folder.Path, errno);
        return -1;
    }
    const int fd = ::open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Cause(folder.Path, errno);
        return -1;
    }
    // The umask took bits away from the shared folder's mode; it is every user's.
    if (made && folder.Shared) ::fchmod(fd, 01777);
    struct stat st {};
    if (!folder.Shared && ::fstat(fd, &st) == 0 && st.st_uid != ::geteuid()) {
        ::close(fd);
        error = folder.Path + ": the folder belongs to another user";
        return -1;
    }
    return fd;
}

// The lock file, created when missing; never through a link.
int OpenLockFile(int folderFd, const LockFolder& folder, const std::string& name,
                 std::string& error) {
    const std::string path = folder.Path + "/" + name;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // Another user's file in the shared folder that is not writable by all: its lock
        // still works, only the holder cannot be written into it.
        if (fd < 0 && errno == EACCES)
            fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd =
                ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         folder.Shared ? 0666 : 0600);
            if (fd < 0 && errno == EEXIST) continue;  // made by another meanwhile
            if (fd >= 0 && folder.Shared) ::fchmod(fd, 0666);
        }
        if (fd < 0) {
            error =
                errno == ELOOP ? path + ": a symbolic link, not a lock file" : Cause(path, errno);
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error = path + ": not a regular file";
            return -1;
        }
        return fd;
    }
    error = path + ": cannot be created";
    return -1;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    for (off_t at = 0; text.size() < 4096;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

LockHolder ReadHolder(int fd) {
    LockHolder holder;
    for (int look = 0; look < kHolderLooks; ++look) {
        if (ParseLockHolder(ReadAll(fd), holder)) return holder;
        std::this_thread::sleep_for(kHolderLookPause);
    }
    return LockHolder{};
}

void WriteHolder(int fd, const std::string& text) {
    if (::ftruncate(fd, 0) != 0) return;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

LockFolder ModuleLockFolder(const std::optional<std::string>& xdgRuntimeDir) {
    // A relative value is ignored, as the base directory rules ask.
    if (xdgRuntimeDir && !xdgRuntimeDir->empty() && xdgRuntimeDir->front() == '/') {
        std::string folder = *xdgRuntimeDir;
        if (folder.back() != '/') folder += '/';
        return {folder + "rq270", false};
    }
    return {kSharedFolder, true};
}

LockFolder ModuleLockFolder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return ModuleLockFolder(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

std::string LockHolderText(const LockHolder& holder) {
    return "program=" + holder.Program + "\npid=" + std::to_string(holder.Pid) +
           "\nsince=" + holder.Since + "\n";
}

bool ParseLockHolder(std::string_view text, LockHolder& holder) {
    LockHolder read;
    bool pid = false;
    // Only whole lines count: a file being written may end in the middle of one.
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        const std::string_view line = text.substr(0, end);
        text = text.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        uint64_t number = 0;
        if (key == "program") read.Program = std::string(value);
        if (key == "since") read.Since = std::string(value);
        if (key == "pid" && TryParseUnsigned(value, 0x7FFFFFFF, number)) {
            read.Pid = static_cast<long>(number);
            pid = true;
        }
    }
    if (!pid || read.Program.empty() || read.Since.empty()) return false;
    holder = read;
    return true;
}

std::string LockNamePart(std::string_view text) {
    std::string part;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '.') {
            part += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            part += escaped;
        }
    }
    return part;
}

ModuleLock::~ModuleLock() {
    Release();
}

ModuleLock::Outcome ModuleLock::Take(const LockFolder& folder, const std::string& name,
                                     const std::string& program, std::chrono::milliseconds wait,
                                     const std::function<bool(const LockHolder&)>& keepWaiting,
                                     LockHolder& holder, std::string& error) {
    Release();
    const int folderFd = OpenFolder(folder, error);
    if (folderFd < 0) return Outcome::Failed;
    const int fd = OpenLockFile(folderFd, folder, name, error);
    ::close(folderFd);
    if (fd < 0) return Outcome::Failed;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            error = Cause(folder.Path + "/" + name, errno);
            ::close(fd);
            return Outcome::Failed;
        }
        holder = ReadHolder(fd);
        if (std::chrono::steady_clock::now() >= deadline || (keepWaiting && !keepWaiting(holder))) {
            ::close(fd);
            return Outcome::Held;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    fd_ = fd;
    LockHolder self;
    self.Program = program;
    self.Pid = static_cast<long>(::getpid());
    self.Since = IsoTimeNow();
    WriteHolder(fd_, LockHolderText(self));
    return Outcome::Taken;
}

void ModuleLock::Release() {
    if (fd_ < 0) return;
    // Emptied while still held, so that no one reads a holder that has gone.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
