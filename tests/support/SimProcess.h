#pragma once
// rq270-sim as a child process of a test: started with the test's arguments, on a free UDP
// port, ready once it has printed its "ready" line; stopped by its process id (SIGTERM,
// then SIGKILL after a bound). The destructor stops it.
//
// The child always gets --console with a pipe on its standard input: Console() sends it
// commands, and should the test process die, the pipe's end makes the child quit. Its
// standard output stays a pipe too; ReadLine() reads what the console prints. A test that
// logs much traffic should log to a file, not to standard output.
#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
  public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts rq270-sim with `args`; "--udp-port 0" is added unless `args` name a port or
    // ask for --pty alone (udp = false). False, with the cause in Error(), when the program
    // cannot be started or prints no ready line within the bound.
    bool Start(const std::vector<std::string>& args, bool udp = true);
    // SIGTERM, wait, SIGKILL after the bound. Returns the exit status as waitpid gives it
    // (-1 when nothing was running).
    int Stop();

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    uint16_t Port() const { return port_; }              // 0 when UDP is not served
    const std::string& PtyPath() const { return pty_; }  // empty when not served
    const std::string& ReadyLine() const { return ready_; }
    const std::string& Error() const { return error_; }

    // One console command (a newline is added).
    bool Console(const std::string& line);
    // The next line of the child's standard output, without its newline; false when none
    // comes within `timeoutMs`.
    bool ReadLine(std::string& line, int timeoutMs = 5000);

    // The program file: rq270-sim beside the test executable.
    static std::string ProgramPath();

  private:
    bool Fail(const std::string& error);

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffered_;
    uint16_t port_ = 0;
    std::string pty_;
    std::string ready_;
    std::string error_;
};
