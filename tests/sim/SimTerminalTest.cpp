// rq270-sim started from a shell on a terminal, as a technician does: as a background job
// ("rq270-sim &"), or in the foreground and then sent to the background. Reading the
// terminal from the background would stop the program (SIGTTIN); it must keep answering.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "link/Txxx417.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kWaitMs = 5000;

// A line from `fd` within the bound, without its newline.
bool ReadLineFrom(int fd, std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    line.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char c = 0;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

// A session with a terminal: a leader (the shell) and rq270-sim in a process group of its
// own, the terminal as its standard input, its standard output a pipe.
class TerminalSession {
  public:
    ~TerminalSession() {
        if (sim_ > 0) kill(sim_, SIGKILL);
        if (leader_ > 0) {
            kill(leader_, SIGKILL);
            waitpid(leader_, nullptr, 0);
        }
        for (int fd : {master_, out_, control_, report_}) {
            if (fd >= 0) close(fd);
        }
    }

    // Starts the session; with `foreground` the program starts as the terminal's
    // foreground job. True once it has printed its ready line.
    bool Start(bool foreground) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            return false;
        }
        int out[2], control[2], report[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 ||
            pipe2(report, O_CLOEXEC) != 0) {
            return false;
        }
        const std::string program = SimProcess::ProgramPath();
        leader_ = fork();
        if (leader_ == 0) RunLeader(name, program, foreground, out[1], control[0], report[1]);
        close(out[1]);
        close(control[0]);
        close(report[1]);
        out_ = out[0];
        control_ = control[1];
        report_ = report[0];
        if (leader_ < 0 || read(report_, &sim_, sizeof sim_) != sizeof sim_) return false;
        std::string line;
        if (!ReadLineFrom(out_, line) || line.rfind("ready udp=", 0) != 0) return false;
        port_ = static_cast<uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
        return true;
    }

    // The shell takes the terminal back: the program is now a background job.
    bool ShellTakesTheTerminal() {
        char c = 1;
        return write(control_, &c, 1) == 1 && read(report_, &c, 1) == 1;
    }

    bool Type(const std::string& text) {
        return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next line the program prints.
    bool ReadLine(std::string& line) { return ReadLineFrom(out_, line); }
    uint16_t Port() const { return port_; }

    // SIGTERM to the program; the leader's exit code: 0 when the program ended cleanly,
    // 2 when it had been stopped.
    int Stop() {
        kill(sim_, SIGTERM);
        sim_ = -1;
        int status = 0;
        waitpid(leader_, &status, 0);
        leader_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    [[noreturn]] static void RunLeader(const char* terminal, const std::string& program,
                                       bool foreground, int out, int control, int report) {
        // Should the test process die, the session goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setsid();
        const int tty = open(terminal, O_RDWR | O_CLOEXEC);  // becomes the controlling terminal
        signal(SIGTTOU, SIG_IGN);                            // a shell may hand the terminal around
        const pid_t sim = fork();
        if (sim == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setpgid(0, 0);
            if (foreground) tcsetpgrp(tty, getpid());
            signal(SIGTTOU, SIG_DFL);
            dup2(tty, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--udp-port"),
                            const_cast<char*>("0"), nullptr};
            execv(argv[0], argv);
            _exit(127);
        }
        if (write(report, &sim, sizeof sim) != sizeof sim) _exit(3);
        char c = 0;
        if (read(control, &c, 1) == 1) {
            tcsetpgrp(tty, getpgrp());
            if (write(report, &c, 1) != 1) _exit(3);
        }
        int status = 0;
        waitpid(sim, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            kill(sim, SIGKILL);
            waitpid(sim, &status, 0);
            _exit(2);
        }
        _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
    }

    int master_ = -1;
    int out_ = -1;
    int control_ = -1;
    int report_ = -1;
    pid_t leader_ = -1;
    pid_t sim_ = -1;
    uint16_t port_ = 0;
};

class SimOnTerminal : public testing::TestWithParam<bool> {};

TEST_P(SimOnTerminal, KeepsAnsweringAsABackgroundJob) {
    TerminalSession session;
    ASSERT_TRUE(session.Start(GetParam()));
    if (GetParam()) {
        // In the foreground the terminal is the program's console.
        ASSERT_TRUE(session.Type("show\n"));
        std::string line;
        ASSERT_TRUE(session.ReadLine(line));
        EXPECT_EQ(line.rfind("address 1, 9600 Bd", 0), 0u) << line;
    }
    ASSERT_TRUE(session.ShellTakesTheTerminal());
    // What the technician types now is meant for the shell.
    ASSERT_TRUE(session.Type("show\n"));
    simtest::UdpClient client(session.Port());
    for (uint16_t transaction = 1; transaction <= 2; ++transaction) {
        client.Send(transaction, simtest::Request(1, ReadStatus, 0));
        const auto reply = client.Receive();
        ASSERT_TRUE(reply) << "request " << transaction;
        EXPECT_EQ(reply->Transaction, transaction);
    }
    EXPECT_EQ(session.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(StartedAs, SimOnTerminal, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ForegroundJob" : "BackgroundJob");
                         });

}  // namespace
