#pragma once
// rq270ctl as a child process of a test: run to its end with the given arguments and extra
// environment, its standard output and error captured; killed by its process id after a
// bound. Start/Signal/Wait run one in the background, for a watch ended by Ctrl+C or a write
// interrupted at a chosen point.
#include <sys/types.h>

#include <string>
#include <vector>

struct CtlResult {
    int ExitCode = -1;  // -1: did not end by itself within the bound, or could not start
    std::string Out;
    std::string Err;
};

class CtlProcess {
  public:
    CtlProcess() = default;
    ~CtlProcess();  // kills a child still running
    CtlProcess(const CtlProcess&) = delete;
    CtlProcess& operator=(const CtlProcess&) = delete;

    // `environment`: "NAME=VALUE" entries added to the test's own.
    bool Start(const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
    // SIGINT, as Ctrl+C sends it.
    void Interrupt();
    void Signal(int signal);
    // Closes the reading end of the child's standard output, as a reader that went away
    // (`rq270ctl ... | head -0`): the child's output then fails with EPIPE or SIGPIPE.
    void CloseOutput();
    // Waits for the end (SIGKILL after `timeoutMs`), collecting both outputs.
    CtlResult Wait(int timeoutMs = 60000);

    static CtlResult Run(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {}, int timeoutMs = 60000);
    // The same with another program file: `argv` starts with its path.
    bool StartProgram(std::vector<std::string> argv,
                      const std::vector<std::string>& environment = {});
    static CtlResult RunProgram(const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment = {},
                                int timeoutMs = 60000);
    // The program file: rq270ctl beside the test executable.
    static std::string ProgramPath();
    // The child's process id while it runs (-1 before Start and after Wait).
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};
