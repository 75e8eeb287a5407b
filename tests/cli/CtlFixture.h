#pragma once
// rq270ctl against rq270-sim, over UDP (the LAN converter library) and over a pseudo-terminal
// (the COM port library through a port map): the fixture every end-to-end test of rq270ctl
// derives from, each case on both paths.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
    // Further modules on the module's transport, as on one bus: one module of its own at each
    // address of `further` (its memory in MemoryPath(address), its options after it, e.g.
    // {8, {"--silent"}}), beside the module at 7, which takes `extra` as StartModule does.
    // Every module logs into the one traffic log; RequestsTo(address) picks a module's out.
    struct BusModule {
        int Address = 0;
        std::vector<std::string> Options;  // its own options of the Module and Faults groups
    };
    void StartBus(const std::vector<BusModule>& further, std::vector<std::string> extra = {}) {
        for (const BusModule& module : further) {
            extra.insert(extra.end(), {"--module", std::to_string(module.Address), "--config",
                                       MemoryPath(module.Address)});
            extra.insert(extra.end(), module.Options.begin(), module.Options.end());
        }
        StartModule(extra);
    }
    // An inventory entry [name] for the module at `address` on the path's link at `speed`.
    std::string InventoryEntry(const std::string& name, int address) const {
        return InventoryEntryOf(sim, 1, name, address);
    }
    // The same for the module of `module`, which the port map names COM`com` on the
    // pseudo-terminal's path.
    std::string InventoryEntryOf(const SimProcess& module, int com, const std::string& name,
                                 int address) const {
        std::string entry = "[" + name + "]\n";
        entry += GetParam() == Path::Udp
                     ? "kind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(module.Port()) +
                           "\nudp-timeout = 300\n"
                     : "kind = com\nport = " + std::to_string(com) + "\n";
        return entry + "address = " + std::to_string(address) +
               "\nbaud = " + std::to_string(speed) + "\n";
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
    // Ctl, at the module of `address` on a bus (StartBus).
    CtlResult CtlAt(int address, const std::vector<std::string>& command) const {
        std::vector<std::string> args = Args(command);
        *(std::find(args.begin(), args.end(), "--address") + 1) = std::to_string(address);
        return CtlProcess::Run(args, Environment());
    }
    std::string LogPath() const { return dir.File("traffic.log"); }
    std::string MemoryPath() const { return dir.File("memory.txt"); }
    // The file of the memory of the module at `address` on a bus (StartBus).
    std::string MemoryPath(int address) const {
        return address == 7 ? MemoryPath() : dir.File("memory-" + std::to_string(address) + ".txt");
    }
    // The requests the module received so far, "address=7 command=102 channel=0 b=..." each.
    std::vector<std::string> Requests() const {
        return test_support::LoggedRequests(dir.Read("traffic.log"));
    }
    // The requests to bus address `address` alone.
    std::vector<std::string> RequestsTo(int address) const {
        std::vector<std::string> to;
        for (const std::string& request : Requests())
            if (request.rfind("address=" + std::to_string(address) + " ", 0) == 0)
                to.push_back(request);
        return to;
    }
    // The module's configuration memory as it keeps it in its file ("ADDRESS=VALUE" lines).
    std::array<int, 64> Memory() const { return Memory(7); }
    // That of the module at `address` on a bus.
    std::array<int, 64> Memory(int address) const {
        std::array<int, 64> memory{};
        memory.fill(-1);
        for (const std::string& line : Lines(ReadFileBytes(MemoryPath(address)))) {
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
