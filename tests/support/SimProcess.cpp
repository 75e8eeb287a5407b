/*
 * Runs the simulator as a child process and talks to it in lines over two pipes. Start drops the
 * previous run, spawns the child and waits for its first line, which yields the port and the pty
 * path. Console then writes to one pipe, and ReadLine reads the other through buffered_. Stop
 * reaps the child and closes both pipe ends; Start, Fail and the destructor go through it, so one
 * object can be started repeatedly.
 */
#include "tests/support/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/ProgramDirectory.h"

extern char** environ;

namespace {

constexpr int kReadyTimeoutMs = 5000;
constexpr auto kStopTimeout = std::chrono::seconds(5);

}  // namespace

SimProcess::~SimProcess() {
    Stop();
}

std::string SimProcess::ProgramPath() {
    return platform::ProgramDirectory() + "rq270-sim";
}

// Stop leaves error_ alone, so the cause outlives the cleanup.
bool SimProcess::Fail(const std::string& error) {
    error_ = error;
    Stop();
    return false;
}

bool SimProcess::Start(const std::vector<std::string>& args, bool udp) {
    Stop();
    error_.clear();
    ready_.clear();
    pty_.clear();
    port_ = 0;
    buffered_.clear();

    std::vector<std::string> all = {ProgramPath(), "--console"};
    all.insert(all.end(), args.begin(), args.end());
    // Port 0 lets the system pick a free port, which is read back from the ready line below.
    if (udp && std::find(args.begin(), args.end(), "--udp-port") == args.end()) {
        all.insert(all.end(), {"--udp-port", "0"});
    }
    // The pointers lead into the strings of `all`, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    // The copies made by dup2 lose the close-on-exec flag, so the child keeps just its standard
    // input and output. If it inherited the write end of its own input, it would never see that
    // input end.
    if (pipe2(in, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return Fail(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, a read reports end of file once the child has gone.
    close(in[0]);
    close(out[1]);
    // Stored before the spawn result is checked, so that Fail closes them too.
    stdin_ = in[1];
    stdout_ = out[0];
    // posix_spawn returns the error number itself.
    if (spawned != 0) return Fail(all[0] + ": " + std::strerror(spawned));
    pid_ = pid;

    std::string line;
    if (!ReadLine(line, kReadyTimeoutMs)) {
        // Said with how the program ended, so a failed start explains itself. One that was
        // still running ends with 0 on the SIGTERM of Stop.
        const int status = Stop();
        std::string how = "none within the bound";
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            how = "exit code " + std::to_string(WEXITSTATUS(status));
        }
        if (WIFSIGNALED(status)) how = "signal " + std::to_string(WTERMSIG(status));
        return Fail("no ready line from " + all[0] + " (" + how + ")");
    }
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "ready") return Fail("unexpected first line: " + line);
    while (words >> word) {
        if (word.rfind("udp=", 0) == 0) {
            // The port follows the last colon: "udp=host:40123" gives 40123.
            port_ = static_cast<uint16_t>(std::stoul(word.substr(word.rfind(':') + 1)));
        } else if (word.rfind("pty=", 0) == 0) {
            pty_ = word.substr(4);
        }
    }
    ready_ = line;
    return true;
}

int SimProcess::Stop() {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        pid_t done = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs.
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        // Forgotten once reaped, so a later Stop cannot signal a process that has been given the
        // same id.
        pid_ = -1;
    }
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    stdin_ = stdout_ = -1;
    return status;
}

bool SimProcess::Console(const std::string& line) {
    if (stdin_ < 0) return false;
    const std::string text = line + "\n";
    return write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// One deadline covers all the reads of a call. Bytes after the newline stay in buffered_: a chunk
// "a\nb" returns "a" and keeps "b" for the next call. An unfinished line is kept too when the time
// runs out.
bool SimProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return true;
        }
        if (stdout_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{stdout_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        // A signal cut the wait short; the next round waits for the time left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[512];
        const ssize_t got = read(stdout_, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}
