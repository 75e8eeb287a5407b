#pragma once
// rq270ctl against rq270-sim, over UDP (the LAN converter library) and over a pseudo-terminal
// (the COM port library through a port map): the fixture every end-to-end test of rq270ctl
// derives from, each case on both paths.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "platform/ModuleLock.h"
#include "service/ModuleWrite.h"
#include "tests/cli/CtlProcess.h"
#include "tests/support/LinkPath.h"
#include "tests/support/RequestLog.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace ctl_test {

using test_support::Lines;
using test_support::Path;
using test_support::PathName;

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class CtlTest : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }
    void TearDown() override { ::unsetenv("RQ270_PORT_MAP"); }

    // The virtual module at address 7 and `speed`, logging its traffic, with `extra` options.
    // Its configuration memory lives in a file of the test's directory, so that a restarted
    // module keeps it and a test can look at it.
    void StartModule(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--address", "7",        "--log",
                                         LogPath(),   "--config", MemoryPath()};
        args.insert(args.end(), {"--baud-code", std::to_string(BaudRateToCode(speed))});
        args.insert(args.end(), extra.begin(), extra.end());
        if (GetParam() == Path::Pty) args.push_back("--pty");
        ASSERT_TRUE(sim.Start(args, GetParam() == Path::Udp)) << sim.Error();
        if (GetParam() == Path::Pty) dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\n");
    }
    // The link options of the path, at the module's address and speed (0: `speed`); over UDP
    // with a UDP timeout of 300 ms unless `udpTimeout` is false.
    std::vector<std::string> LinkArgs(uint32_t baud = 0, bool udpTimeout = true) const {
        if (baud == 0) baud = speed;
        std::vector<std::string> args;
        if (GetParam() == Path::Udp) {
            args = {"--lan", "127.0.0.1:" + std::to_string(sim.Port())};
            if (udpTimeout) args.insert(args.end(), {"--udp-timeout", "300"});
        } else {
            args = {"--com", "1"};
        }
        args.insert(args.end(), {"--address", "7", "--baud", std::to_string(baud)});
        return args;
    }
    // The port map of the test, and its own folders of write locks and of the log of writes.
    std::vector<std::string> Environment() const {
        return {"RQ270_PORT_MAP=" + dir.File("ports.map"), "XDG_RUNTIME_DIR=" + dir.File("run"),
                "XDG_STATE_HOME=" + dir.File("state")};
    }
    // The log of writes of the test's rq270ctl processes.
    std::string WritesLog() const { return dir.Read("state/rq270/writes.log"); }
    // The module's link as LinkArgs name it.
    TData Module() const {
        TData data;
        SetDefaults(&data);
        data.ModuleAddress = 7;
        if (GetParam() == Path::Udp) {
            data.Kind = ikLanConverter;
            data.IpAddress = "127.0.0.1";
            data.UdpPort = sim.Port();
        } else {
            data.Kind = ikStandardCom;
            data.ComPortNumber = 1;
        }
        return data;
    }
    // The module's write lock, taken by the test as `program` would take it (on the
    // pseudo-terminal, named by the device of the test's port map).
    void HoldModuleLock(platform::ModuleLock& lock, const std::string& program) {
        ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
        platform::LockHolder holder;
        std::string error;
        ASSERT_EQ(lock.Take({dir.File("run/rq270"), false}, ctl::ModuleLockName(Module()), program,
                            std::chrono::milliseconds(0), {}, holder, error),
                  platform::ModuleLock::Outcome::Taken)
            << error;
    }
    // LinkArgs, then `command`.
    std::vector<std::string> Args(const std::vector<std::string>& command,
                                  uint32_t baud = 0) const {
        std::vector<std::string> args = LinkArgs(baud);
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    CtlResult Ctl(const std::vector<std::string>& command, uint32_t baud = 0) const {
        return CtlProcess::Run(Args(command, baud), Environment());
    }
    std::string LogPath() const { return dir.File("traffic.log"); }
    std::string MemoryPath() const { return dir.File("memory.txt"); }
    // The requests the module received so far, "address=7 command=102 channel=0 b=..." each.
    std::vector<std::string> Requests() const {
        return test_support::LoggedRequests(dir.Read("traffic.log"));
    }
    // The module's configuration memory as it keeps it in its file ("ADDRESS=VALUE" lines).
    std::array<int, 64> Memory() const {
        std::array<int, 64> memory{};
        memory.fill(-1);
        for (const std::string& line : Lines(dir.Read("memory.txt"))) {
            const std::size_t equals = line.find('=');
            if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
            const int address = std::stoi(line.substr(0, equals));
            if (address >= 0 && address < 64) memory[address] = std::stoi(line.substr(equals + 1));
        }
        return memory;
    }

    uint32_t speed = 19200;  // the module's
    TempDir dir;
    SimProcess sim;
};

}  // namespace ctl_test
