/*
 * Picks the per-user path of the log and appends single lines to it. The path comes from the
 * environment, with the user database as fallback for the home folder; it can be empty, which
 * AppendLogLine turns into an error. Appending makes the folders, opens and checks the file, takes
 * the lock, looks at the last byte and then writes. The look and the write belong under one lock,
 * so that no other locking writer comes between them.
 */
#include "platform/WriteLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/SettingsLocation.h"

namespace platform {

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeOfUser() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so `found` must be tested too. pw_dir
    // points into `buffer`, hence the copy that is returned.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::string WithSlash(std::string folder) {
    // back() needs a non-empty folder; both callers test that first.
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool WriteWhole(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // write may take less than it was given: if it takes 20 of 50 bytes, the next turn starts
        // at byte 20 with 30 left.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string WritesLogPath(const std::optional<std::string>& xdgStateHome,
                          const std::optional<std::string>& home) {
    if (xdgStateHome && !xdgStateHome->empty() && xdgStateHome->front() == '/')
        return WithSlash(*xdgStateHome) + "rq270/writes.log";
    if (home && !home->empty()) return WithSlash(*home) + ".local/state/rq270/writes.log";
    return std::string();
}

std::string WritesLogPath() {
    std::optional<std::string> home = Variable("HOME");
    if (!home || home->empty()) home = HomeOfUser();
    return WritesLogPath(Variable("XDG_STATE_HOME"), home);
}

bool AppendLogLine(const std::string& path, const std::string& line, std::string& error) {
    if (path.empty()) {
        error = "no folder for it (neither XDG_STATE_HOME nor a home folder)";
        return false;
    }
    if (!MakeParentDirectories(path, error)) return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader.
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = errno == ELOOP ? path + ": a symbolic link, not the log"
                               : path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return false;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string bytes = line + "\n";
    // Under the lock nobody else appends: the last byte is that of a whole line, or of one
    // whose writer died before its end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // `fd` is write-only, so reading needs a second descriptor. If the byte cannot be read,
        // `last` stays a line end and nothing is put before the new line.
        const int reader = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, st.st_size - 1) != 1) last = '\n';
            ::close(reader);
        }
        if (last != '\n') bytes.insert(bytes.begin(), '\n');
    }
    const bool written = WriteWhole(fd, bytes);
    // Kept at once, because flock and close may change errno.
    const int cause = errno;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!written) {
        error = path + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace platform
