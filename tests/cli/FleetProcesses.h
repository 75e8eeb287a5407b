#pragma once
// The processes around a fleet command in a test: its worker processes (seen in /proc), and
// the command started under a limit of processes that binds it, or in a mount namespace of
// its own (where a small tmpfs stands for a full disk).
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CtlProcess.h"

namespace fleet_test {

// A file of /proc, read with the system's calls: a process that ends meanwhile makes the read
// fail (ESRCH), which the stream library would throw for.
inline std::string ProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The processes whose parent is `parent`, now; with `name`, those of that program alone.
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name = "") {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string id = entry->d_name;
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ProcFile("/proc/" + id + "/stat");
        // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (!(rest >> state >> ppid) || ppid != parent) continue;
        if (!name.empty() && stat.substr(open + 1, close - open - 1) != name) continue;
        children.push_back(static_cast<pid_t>(std::stol(id)));
    }
    ::closedir(proc);
    return children;
}

// Whether `pid` has not ended (an ended child waits as a zombie until it is collected).
inline bool Running(pid_t pid) {
    const std::string stat = ProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The most children `parent` had at once until it ended (bounded by `bound`). A child counts
// only when two scans one after the other both saw it: one scan of /proc is not an instant,
// and may see a child that has just ended beside one started after it.
inline std::size_t MostChildrenWhileRunning(pid_t parent,
                                            std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::size_t most = 0;
    std::vector<pid_t> last = ChildrenOf(parent);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (Running(parent) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::vector<pid_t> now = ChildrenOf(parent);
        std::size_t both = 0;
        for (const pid_t child : now)
            if (std::find(last.begin(), last.end(), child) != last.end()) ++both;
        most = std::max(most, both);
        last = now;
    }
    return most;
}

// The program file of a system tool, or empty.
inline std::string Tool(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

// True when `argv` (a tool and its arguments) runs and ends with exit code 0.
inline bool Runs(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return false;
    return CtlProcess::RunProgram(argv, {}, 10000).ExitCode == 0;
}

constexpr const char* kNobody = "65534";

// What runs a program so that a limit of processes binds it: root is not bound by one, so
// root runs it as nobody; in a user namespace of its own where one can be made, so that only
// its own processes count. Empty when there is no way.
inline std::vector<std::string> AsBoundUser() {
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (Tool("setpriv").empty()) return {};
        prefix = {Tool("setpriv"), std::string("--reuid=") + kNobody,
                  std::string("--regid=") + kNobody, "--clear-groups"};
    }
    std::vector<std::string> namespaced = prefix;
    namespaced.insert(namespaced.end(), {Tool("unshare"), "--user", "--map-current-user"});
    std::vector<std::string> probe = namespaced;
    probe.push_back(Tool("true"));
    if (!Tool("unshare").empty() && Runs(probe)) return namespaced;
    // Without a namespace every process of the user counts: good enough for nobody as root,
    // too uncertain for a user with other programs running.
    return ::geteuid() == 0 ? prefix : std::vector<std::string>{};
}

// `program` with `args` under a limit of `limit` processes (the command itself counts), as
// AsBoundUser says; empty when there is no way. Leak checking of a sanitized build is off, as
// it needs a process of its own at the end.
inline std::vector<std::string> UnderProcessLimit(unsigned limit, const std::string& program,
                                                  const std::vector<std::string>& args) {
    std::vector<std::string> argv = AsBoundUser();
    if (argv.empty() || Tool("prlimit").empty() || Tool("env").empty()) return {};
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    argv.insert(argv.end(),
                {Tool("prlimit"), "--nproc=" + std::to_string(limit) + ":" + std::to_string(limit),
                 Tool("env"),
                 std::string("ASAN_OPTIONS=") +
                     (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "detect_leaks=0",
                 program});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// `program` with `args` in a mount namespace of its own (and, for a user other than root, a
// user namespace in which it may mount) where `shell` runs first with $1 the folder `dir`;
// empty when no such namespace can be made. The program's exit code is the whole's.
inline std::vector<std::string> InMountNamespace(const std::string& dir, const std::string& shell,
                                                 const std::string& program,
                                                 const std::vector<std::string>& args) {
    if (Tool("unshare").empty() || Tool("sh").empty()) return {};
    std::vector<std::string> prefix = {Tool("unshare")};
    if (::geteuid() != 0) prefix.insert(prefix.end(), {"--user", "--map-root-user"});
    prefix.insert(prefix.end(), {"--mount", "--propagation", "private"});
    std::vector<std::string> probe = prefix;
    probe.push_back(Tool("true"));
    if (!Runs(probe)) return {};
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {Tool("sh"), "-c",
                             "dir=$1\n" + shell +
                                 "\nshift\n\"$@\"\nrc=$?\necho '--- files:'\nls -A \"$dir\"\n"
                                 "exit $rc",
                             "sh", dir, program});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace fleet_test
