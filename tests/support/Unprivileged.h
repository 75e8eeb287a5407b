#pragma once
// Running a piece of a test without the rights of a file's owner: root, who ignores
// permission bits, becomes "nobody" in a child process; anyone else runs it as themselves
// in the child.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

constexpr uid_t kNobodyId = 65534;

// Runs `action` in the child and returns what it returned, or nothing when the rights
// cannot be dropped or the child fails.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& action) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 ||
                                 ::setuid(kNobodyId) != 0)) {
            ::_exit(77);
        }
        const std::string answer = action();
        const ssize_t written = ::write(fds[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}
