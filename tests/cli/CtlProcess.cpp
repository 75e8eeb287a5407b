/*
 * Runs a program as a child with its output in two pipes and collects what it prints until both
 * pipes close. A caller starts the child, may signal it or close its output meanwhile, then calls
 * Wait, which reaps it; the static runners do both in one call. The process id and the two read
 * ends carry the state between calls, with -1 for nothing held, and the destructor releases
 * whatever is left.
 */
#include "tests/cli/CtlProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/ProgramDirectory.h"

extern char** environ;

CtlProcess::~CtlProcess() {
    // The guard matters: kill with -1 would signal every process the test may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::string CtlProcess::ProgramPath() {
    return platform::ProgramDirectory() + "rq270ctl";
}

bool CtlProcess::Start(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> all = {ProgramPath()};
    all.insert(all.end(), args.begin(), args.end());
    return StartProgram(all, environment);
}

bool CtlProcess::StartProgram(std::vector<std::string> all,
                              const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    // posix_spawn takes mutable, null-terminated pointer arrays. These point into `all` and `env`,
    // so neither may change before the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the child; dup2 clears the flag on its
    // copies. A read end kept by the child would prevent EPIPE after CloseOutput.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open here, Wait would never see the end of the stream.
    close(out[1]);
    close(err[1]);
    // Stored before the spawn result is checked, so the destructor closes them after a failure
    // too.
    out_ = out[0];
    err_ = err[0];
    if (spawned != 0) return false;
    pid_ = pid;
    return true;
}

void CtlProcess::Interrupt() {
    Signal(SIGINT);
}

void CtlProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

void CtlProcess::CloseOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

CtlResult CtlProcess::Wait(int timeoutMs) {
    CtlResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    while (out_ >= 0 || err_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Past the bound the child is killed once, and the loop goes on to drain what it had
        // already written.
        if (left <= 0 && !killed && pid_ > 0) {
            kill(pid_, SIGKILL);
            killed = true;
        }
        // poll skips a negative descriptor, so a closed stream needs no special case.
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const int ready = poll(p, 2, left > 0 ? static_cast<int>(left) : 100);
        if (ready < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = read(p[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                (i == 0 ? result.Out : result.Err).append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(p[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by a signal or by the bound keeps ExitCode -1.
        if (!killed && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

CtlResult CtlProcess::Run(const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, int timeoutMs) {
    CtlProcess process;
    if (!process.Start(args, environment)) return CtlResult{};
    return process.Wait(timeoutMs);
}

CtlResult CtlProcess::RunProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environment, int timeoutMs) {
    CtlProcess process;
    if (!process.StartProgram(argv, environment)) return CtlResult{};
    return process.Wait(timeoutMs);
}
