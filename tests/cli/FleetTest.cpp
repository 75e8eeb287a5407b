// The fleet commands against several rq270-sim, one per module, over UDP (each its own LAN
// converter) and over pseudo-terminals (each its own COM port through the port map).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "link/Dekl.h"
#include "tests/cli/CtlFixture.h"
#include "tests/cli/FleetProcesses.h"
#include "tests/cli/PlantedFiles.h"
#include "tests/cli/ReportFiles.h"
#include "tests/support/HostileFiles.h"

namespace {

using namespace ctl_test;

constexpr uint32_t kSpeed = 115200;  // fast, so that the many requests take little time

class Fleet : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }

    // The virtual module `sim` at address 7, logging to SIM.log, its memory in SIM.mem (kept
    // when it is started again), with `extra` options. It also answers the addresses of the
    // further modules it serves, as like modules on one bus.
    void Start(const std::string& sim, std::vector<std::string> extra = {}) {
        std::remove(dir.File(sim + ".log").c_str());
        std::vector<std::string> args = {"--address",   "7",
                                         "--log",       dir.File(sim + ".log"),
                                         "--config",    dir.File(sim + ".mem"),
                                         "--baud-code", std::to_string(BaudRateToCode(kSpeed))};
        for (const std::string& name : names)
            if (SimOf(name) == sim && AddressOf(name) != 7)
                args.insert(args.end(), {"--also-address", std::to_string(AddressOf(name))});
        args.insert(args.end(), extra.begin(), extra.end());
        if (GetParam() == Path::Pty) args.push_back("--pty");
        if (std::find(simOrder.begin(), simOrder.end(), sim) == simOrder.end())
            simOrder.push_back(sim);
        std::unique_ptr<SimProcess>& process = sims[sim];
        process = std::make_unique<SimProcess>();
        ASSERT_TRUE(process->Start(args, GetParam() == Path::Udp)) << process->Error();
        WritePortMap();
    }
    // The virtual module module `name` is served by: its own unless `simOf` says otherwise.
    std::string SimOf(const std::string& name) const {
        const auto found = simOf.find(name);
        return found != simOf.end() ? found->second : name;
    }
    // The bus address of module `name`: 7 for the first module of its virtual module, then
    // 8, 9... for the others it serves, so that no two entries are one module.
    int AddressOf(const std::string& name) const {
        int address = 7;
        for (const std::string& other : names) {
            if (other == name) break;
            if (SimOf(other) == SimOf(name)) ++address;
        }
        return address;
    }
    void StartAll(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> started;
        for (const std::string& name : names) {
            const std::string sim = SimOf(name);
            if (std::find(started.begin(), started.end(), sim) != started.end()) continue;
            started.push_back(sim);
            Start(sim, extra);
        }
    }
    // COM1, COM2...: the virtual modules in the order they were first started.
    std::size_t ComPort(const std::string& sim) const {
        const auto found = std::find(simOrder.begin(), simOrder.end(), sim);
        return found != simOrder.end() ? static_cast<std::size_t>(found - simOrder.begin()) + 1 : 9;
    }
    void WritePortMap() {
        std::string map;
        for (const auto& [sim, process] : sims)
            if (process->Running())
                map += "COM" + std::to_string(ComPort(sim)) + "=" + process->PtyPath() + "\n";
        dir.Write("ports.map", map);
    }
    // The link of module k: the LAN converter or COM port of its virtual module.
    std::vector<std::string> LinkKeys(std::size_t k) const {
        const std::string sim = SimOf(names[k]);
        if (GetParam() == Path::Udp) {
            const auto found = sims.find(sim);
            const uint16_t port = found != sims.end() ? found->second->Port() : deadPort;
            return {"kind = lan", "ip = 127.0.0.1", "udp-port = " + std::to_string(port),
                    "udp-timeout = " + std::to_string(timeoutMs)};
        }
        return {"kind = com", "port = " + std::to_string(ComPort(sim))};
    }
    // The inventory of the modules in `names`, written to plant.ini.
    std::string WriteInventory() {
        std::string text = "; the test's plant\n";
        for (std::size_t k = 0; k < names.size(); ++k) {
            text += "[" + names[k] + "]\n";
            for (const std::string& key : LinkKeys(k)) text += key + "\n";
            text += "address = " + std::to_string(AddressOf(names[k])) +
                    "\nbaud = " + std::to_string(kSpeed) +
                    "\ntimeout = " + std::to_string(timeoutMs) + "\ntags = t" +
                    std::to_string(k % 2) + "\n\n";
        }
        dir.Write("plant.ini", text);
        return dir.File("plant.ini");
    }
    std::vector<std::string> Environment() const {
        return {"RQ270_PORT_MAP=" + dir.File("ports.map"), "XDG_RUNTIME_DIR=" + dir.File("run"),
                "XDG_STATE_HOME=" + dir.File("state")};
    }
    CtlResult RunFleet(std::vector<std::string> words) {
        std::vector<std::string> args = {"fleet"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--inventory", WriteInventory()});
        return CtlProcess::Run(args, Environment());
    }
    // rq270ctl on module k alone, as a technician would run it.
    CtlResult One(std::size_t k, const std::vector<std::string>& command) const {
        std::vector<std::string> args;
        const std::string sim = SimOf(names[k]);
        if (GetParam() == Path::Udp)
            args = {"--lan", "127.0.0.1:" + std::to_string(sims.at(sim)->Port()), "--udp-timeout",
                    "300"};
        else
            args = {"--com", std::to_string(ComPort(sim))};
        args.insert(args.end(), {"--address", std::to_string(AddressOf(names[k])), "--baud",
                                 std::to_string(kSpeed)});
        args.insert(args.end(), command.begin(), command.end());
        return CtlProcess::Run(args, Environment());
    }
    // The requests virtual module `sim` received, "address=7 command=102 channel=0 b=..." each.
    std::vector<std::string> Requests(const std::string& sim) const {
        return test_support::LoggedRequests(dir.Read(sim + ".log"));
    }
    int Writes(const std::string& sim) const {
        int writes = 0;
        for (const std::string& request : Requests(sim))
            if (Contains(request, " command=103 ")) ++writes;
        return writes;
    }
    // Every write virtual module `sim` received was read back next.
    void ExpectEachWriteReadBack(const std::string& sim) const {
        const std::vector<std::string> sent = Requests(sim);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!Contains(sent[i], " command=103 ")) continue;
            const std::string at = sent[i].substr(sent[i].find(" b=") + 3, 8);
            EXPECT_TRUE(i + 1 < sent.size() && Contains(sent[i + 1], " command=102 ") &&
                        Contains(sent[i + 1], " b=" + at))
                << sim << ": the write " << sent[i] << " is read back next";
        }
    }
    // Waits until virtual module `sim` has received `writes` writes (a bound against a hang).
    void AwaitWrites(const std::string& sim, int writes) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Writes(sim) < writes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A module without its virtual module: over UDP a port nobody serves (that of a virtual
    // module stopped again), on a pseudo-terminal a COM port the port map lacks.
    void UseDeadPort() {
        if (GetParam() != Path::Udp) return;
        SimProcess stopped;
        ASSERT_TRUE(stopped.Start({"--address", "7"}, true)) << stopped.Error();
        deadPort = stopped.Port();
        stopped.Stop();
    }
    // The summary's row of module `name`.
    static std::string Row(const CtlResult& r, const std::string& name) {
        for (const std::string& line : Lines(r.Out))
            if (line.rfind(name + " ", 0) == 0) return line;
        return std::string();
    }

    std::vector<std::string> names = {"press-a", "press-b", "oven"};
    std::map<std::string, std::string> simOf;  // module: the virtual module serving it
    std::vector<std::string> simOrder;
    uint32_t timeoutMs = 300;
    uint16_t deadPort = 0;
    TempDir dir;
    std::map<std::string, std::unique_ptr<SimProcess>> sims;
};

TEST_P(Fleet, BackupThenDiffNamesTheChangedModulesAndRestorePutsThemBack) {
    StartAll();
    const std::string backups = dir.File("backups");
    const CtlResult backup = RunFleet({"backup", backups});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Out << backup.Err;
    for (const std::string& name : names) {
        EXPECT_TRUE(Contains(Row(backup, name), " done ")) << backup.Out;
        EXPECT_TRUE(std::filesystem::exists(backups + "/" + name + ".txt"));
    }
    const std::string index = dir.Read("backups/index.ini");
    EXPECT_TRUE(Contains(index, "[press-b]\nfile=press-b.txt\nidentity=RQ-270   v.1.03\n"))
        << index;
    // Each file is the one config diff and config restore read.
    EXPECT_EQ(One(0, {"config", "diff", backups + "/press-a.txt"}).ExitCode, 0);

    ASSERT_EQ(One(1, {"config", "set", "ain.3.range=4-20mA"}).ExitCode, 0);
    ASSERT_EQ(One(2, {"config", "set", "cal.1.voltage=-5", "dout.initial=0x10"}).ExitCode, 0);
    const CtlResult diff = RunFleet({"diff", backups});
    EXPECT_EQ(diff.ExitCode, 1) << diff.Out << diff.Err;
    EXPECT_TRUE(Contains(Row(diff, "press-a"), " done ")) << diff.Out;
    EXPECT_TRUE(Contains(Row(diff, "press-b"), " differs ")) << diff.Out;
    EXPECT_TRUE(Contains(Row(diff, "press-b"), "ain.3.range: module 4-20mA, file 10V")) << diff.Out;
    EXPECT_TRUE(Contains(Row(diff, "oven"), " differs ")) << diff.Out;
    EXPECT_TRUE(Contains(Row(diff, "oven"),
                         "dout.initial: module 0x00000010, file 0x00000000, "
                         "cal.1.voltage: module -5, file 0"))
        << diff.Out;
    EXPECT_TRUE(Contains(diff.Out, "3 modules: 1 done, 2 differ")) << diff.Out;

    const CtlResult json = CtlProcess::Run({"fleet", "diff", backups, "--inventory",
                                            dir.File("plant.ini"), "--only", "oven", "--json"},
                                           Environment());
    EXPECT_EQ(json.ExitCode, 1) << json.Err;
    EXPECT_TRUE(Contains(json.Out, "\"name\": \"oven\", \"link\": ")) << json.Out;
    EXPECT_TRUE(Contains(json.Out, "\"items\": [\"dout.initial\", \"cal.1.voltage\"]")) << json.Out;

    const CtlResult restore = RunFleet({"restore", backups});
    EXPECT_EQ(restore.ExitCode, 0) << restore.Out << restore.Err;
    // Each module keeps its own address: the address byte is not written.
    EXPECT_TRUE(Contains(Row(restore, "oven"), "32 bytes written and verified")) << restore.Out;
    const CtlResult after = RunFleet({"diff", backups});
    EXPECT_EQ(after.ExitCode, 0) << after.Out << after.Err;
    EXPECT_TRUE(Contains(after.Out, "3 modules: 3 done")) << after.Out;
}

TEST_P(Fleet, AnUnreachableModuleIsReportedAndTheOthersAreDone) {
    names = {"press-a", "gone", "oven"};
    Start("press-a");
    Start("oven");
    UseDeadPort();
    const CtlResult info = RunFleet({"info"});
    EXPECT_EQ(info.ExitCode, 1) << info.Out << info.Err;
    EXPECT_TRUE(Contains(Row(info, "press-a"), " done ")) << info.Out;
    EXPECT_TRUE(Contains(Row(info, "press-a"), "RQ-270   v.1.03")) << info.Out;
    EXPECT_TRUE(Contains(Row(info, "oven"), " done ")) << info.Out;
    const std::string gone = Row(info, "gone");
    EXPECT_TRUE(Contains(gone, " failed ")) << info.Out;
    // What failed, with the library's own text after it.
    EXPECT_TRUE(Contains(gone, "no identity from the module at address 7: ") ||
                Contains(gone, "cannot open the link: "))
        << gone;
    EXPECT_TRUE(Contains(info.Out, "3 modules: 2 done, 1 failed")) << info.Out;
    EXPECT_FALSE(Requests("oven").empty());

    const CtlResult json = CtlProcess::Run(
        {"fleet", "info", "--inventory", dir.File("plant.ini"), "--tag", "t1", "--json"},
        Environment());
    EXPECT_EQ(json.ExitCode, 1) << json.Err;
    EXPECT_TRUE(Contains(json.Out, "{\"modules\": [{\"name\": \"gone\", ")) << json.Out;
    EXPECT_TRUE(Contains(json.Out, "\"result\": \"failed\"")) << json.Out;
    EXPECT_TRUE(Contains(json.Out, "\"exit\": 1}")) << json.Out;
}

// One link at a time, in this process: the modules after the interrupted one are not started.
TEST_P(Fleet, CtrlCMidRestoreSaysWhichModulesAreDonePartlyDoneAndNotStarted) {
    StartAll();
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups}).ExitCode, 0);
    // Every reply comes late, so that the signal lands while a byte is in flight.
    timeoutMs = 5000;
    StartAll({"--delay-ms", "60"});
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.Start({"fleet", "restore", backups, "--jobs", "1", "--inventory", WriteInventory()},
                  Environment()));
    AwaitWrites("press-b", 3);
    ctl.Interrupt();
    const CtlResult r = ctl.Wait();
    EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
    EXPECT_TRUE(Contains(Row(r, "press-a"), " done ")) << r.Out;
    const std::string partly = Row(r, "press-b");
    EXPECT_TRUE(Contains(partly, " partly done ")) << r.Out;
    const int written = Writes("press-b");
    EXPECT_TRUE(
        Contains(partly, "interrupted after " + std::to_string(written) +
                             " of 32 bytes, each written and verified; the last written was "))
        << partly << " (" << written << " writes)";
    EXPECT_TRUE(Contains(Row(r, "oven"), " not started ")) << r.Out;
    EXPECT_TRUE(Requests("oven").empty());
    EXPECT_TRUE(Contains(r.Out, "3 modules: 1 done, 1 partly done, 1 not started")) << r.Out;
    ExpectEachWriteReadBack("press-b");
}

// Links served at the same time by worker processes: one link's modules one after another,
// and after an interrupt its next module is not started, while the other link finished.
TEST_P(Fleet, CtrlCStopsEveryWorkerAfterTheByteInFlight) {
    // Three modules on one link (one virtual module answering three addresses), one on another.
    names = {"line-1", "line-2", "line-3", "oven"};
    simOf = {{"line-1", "line"}, {"line-2", "line"}, {"line-3", "line"}};
    StartAll();
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups}).ExitCode, 0);
    timeoutMs = 5000;
    Start("line", {"--delay-ms", "60"});
    Start("oven");
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.Start({"fleet", "restore", backups, "--inventory", WriteInventory()}, Environment()));
    AwaitWrites("line", 32 + 3);  // line-1 whole, then three bytes of line-2
    ctl.Interrupt();
    const CtlResult r = ctl.Wait();
    EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
    EXPECT_TRUE(Contains(Row(r, "line-1"), " done ")) << r.Out;
    const int written = Writes("line") - 32;
    EXPECT_TRUE(Contains(Row(r, "line-2"), " partly done ")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "line-2"),
                         "interrupted after " + std::to_string(written) +
                             " of 32 bytes, each written and verified; the last written was "))
        << r.Out << " (" << written << " writes)";
    EXPECT_TRUE(Contains(Row(r, "line-3"), " not started ")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "oven"), " done ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "4 modules: 2 done, 1 partly done, 1 not started")) << r.Out;
    ExpectEachWriteReadBack("line");
}

// Modules sharing a link never overlap on it. Over UDP each module's link is a socket of its
// own, so the virtual module's log names a peer per module: each peer's requests come as one
// block, never mixed with another's. On a pseudo-terminal the port is locked while one
// module's link is open, so an overlap would fail the second module.
TEST_P(Fleet, ModulesSharingALinkAreServedOneAfterAnother) {
    names = {"a-1", "a-2", "a-3", "b"};
    simOf = {{"a-1", "a"}, {"a-2", "a"}, {"a-3", "a"}};
    StartAll();
    const CtlResult r = RunFleet({"backup", dir.File("backups")});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "4 modules: 4 done")) << r.Out;
    // "SECONDS ORIGIN request ...", the origin "udp PEER #TRANSACTION" or the terminal's.
    std::vector<std::string> blocks;  // the peers in the order their requests came
    std::size_t requests = 0;
    for (const std::string& line : Lines(dir.Read("a.log"))) {
        const std::size_t at = line.find(" request ");
        if (at == std::string::npos) continue;
        ++requests;
        const std::string origin = line.substr(line.find(' ') + 1, at - line.find(' ') - 1);
        const std::string peer = origin.substr(0, origin.find(" #"));
        if (blocks.empty() || blocks.back() != peer) {
            EXPECT_TRUE(std::find(blocks.begin(), blocks.end(), peer) == blocks.end())
                << peer << " came back after another peer's requests";
            blocks.push_back(peer);
        }
    }
    EXPECT_EQ(blocks.size(), GetParam() == Path::Udp ? 3u : 1u);
    // Three whole backups, as many requests as the one of module b.
    EXPECT_EQ(requests, 3 * Requests("b").size());
}

// One file into many modules: each keeps its own bus address unless --write-address.
TEST_P(Fleet, OneFileRestoredIntoManyKeepsEachModulesAddress) {
    StartAll();
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups, "--only", "press-a"}).ExitCode, 0);
    // The file edited as a technician would: another address and another range.
    std::string text = dir.Read("backups/press-a.txt");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\naddress = 7\n", "\naddress = 9\n"},
          {"\nain.1.range = 10V\n", "\nain.1.range = 2V\n"}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    dir.Write("one.txt", text);
    const auto addressByte = [&](const std::string& sim) {
        for (const std::string& line : Lines(dir.Read(sim + ".mem")))
            if (line.rfind("63=", 0) == 0) return line.substr(3);
        return std::string("(none)");
    };

    const CtlResult r = RunFleet({"restore", dir.File("one.txt"), "--only", "press-b,oven"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "2 modules: 2 done")) << r.Out;
    const CtlResult diff = RunFleet({"diff", backups, "--only", "press-a"});
    EXPECT_EQ(diff.ExitCode, 0) << "press-a was not selected: " << diff.Out;
    for (const std::size_t k : {1, 2}) {
        const std::string& sim = names[k];
        EXPECT_EQ(addressByte(sim), "7") << sim;
        const CtlResult one = One(k, {"config", "diff", dir.File("one.txt")});
        EXPECT_EQ(one.Out, "address: module 7, file 9\n") << sim << one.Err;
    }

    const CtlResult written =
        RunFleet({"restore", dir.File("one.txt"), "--only", "oven", "--write-address"});
    EXPECT_EQ(written.ExitCode, 0) << written.Out << written.Err;
    EXPECT_TRUE(Contains(Row(written, "oven"), "33 bytes written and verified")) << written.Out;
    EXPECT_EQ(addressByte("oven"), "9");
    EXPECT_EQ(addressByte("press-b"), "7");
}

// One reading of each module in one table, or as JSON rows with each module's name.
TEST_P(Fleet, ReadListsEachModulesReadingUnderItsName) {
    names = {"press-a", "gone", "oven"};
    Start("press-a", {"--din", "0x00000105", "--status", "0x3"});
    Start("oven", {"--din", "0x80000000"});
    UseDeadPort();
    const CtlResult din = RunFleet({"read", "din"});
    EXPECT_EQ(din.ExitCode, 1) << din.Out << din.Err;
    EXPECT_TRUE(Contains(Row(din, "press-a"), " done ")) << din.Out;
    // The factory configuration negates every input (din.negation = 0xFFFFFFFF).
    EXPECT_TRUE(
        Contains(Row(din, "press-a"), "DIN 0xFFFFFEFA  11111111 11111111 11111110 11111010"))
        << din.Out;
    EXPECT_TRUE(Contains(Row(din, "oven"), "DIN 0x7FFFFFFF  01111111 ")) << din.Out;
    EXPECT_TRUE(Contains(Row(din, "gone"), " failed ")) << din.Out;

    const CtlResult status = CtlProcess::Run({"fleet", "read", "status", "--only", "press-a",
                                              "--json", "--inventory", dir.File("plant.ini")},
                                             Environment());
    EXPECT_EQ(status.ExitCode, 0) << status.Err;
    EXPECT_TRUE(Contains(status.Out, "{\"modules\": [{\"name\": \"press-a\", ")) << status.Out;
    EXPECT_TRUE(Contains(status.Out, "\"reading\": {\"time\": \"")) << status.Out;
    EXPECT_TRUE(Contains(status.Out, "\"status\": 3, \"bits\": [1, 1, 0, ")) << status.Out;
    // The status register is read with one request, the last the module received.
    const std::vector<std::string> sent = Requests("press-a");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "address=7 command=100 channel=0 b=00 00 00 00 00");

    const CtlResult bad = CtlProcess::Run(
        {"fleet", "read", "dout", "--inventory", dir.File("plant.ini")}, Environment());
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(Contains(bad.Err, "fleet read: \"dout\" is not ain, din or status")) << bad.Err;
}

// One CSV row per module read; each unit stands beside its value, since modules differ.
TEST_P(Fleet, ReadWritesACsvRowPerModuleWithEachUnitBesideItsValue) {
    names = {"press-a", "gone", "oven"};
    dir.Write("oven.mem", "2=6\n");  // the oven's AIN2 measures 4-20 mA
    Start("press-a", {"--ain", "0=1.25", "--ain", "2=-2.5"});
    Start("oven", {"--ain", "2=0.012"});
    UseDeadPort();
    const std::string csv = dir.File("ain.csv");
    const CtlResult r = RunFleet({"read", "ain", "--csv", csv});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(Contains(Row(r, "gone"), " failed ")) << r.Out;
    const std::vector<std::string> rows = Lines(dir.Read("ain.csv"));
    ASSERT_EQ(rows.size(), 3u) << dir.Read("ain.csv");
    EXPECT_EQ(rows[0],
              "module,time,AIN0,AIN0 unit,AIN1,AIN1 unit,AIN2,AIN2 unit,AIN3,AIN3 unit,AIN4,"
              "AIN4 unit,AIN5,AIN5 unit");
    const std::regex time(",[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+[+-][0-9:]+,");
    EXPECT_TRUE(std::regex_search(rows[1], time)) << rows[1];
    EXPECT_TRUE(std::regex_search(rows[1], std::regex("^press-a,[^,]+,1\\.25[0-9]*,V,0\\.0+,V,"
                                                      "-2\\.50*,V,")))
        << rows[1];
    EXPECT_TRUE(
        std::regex_search(rows[2], std::regex("^oven,[^,]+,0\\.0+,V,0\\.0+,V,12\\.000,mA,")))
        << rows[2];

    // The file is not overwritten without --force, and nothing is sent then.
    const std::size_t before = Requests("oven").size();
    const CtlResult again = RunFleet({"read", "ain", "--csv", csv});
    EXPECT_EQ(again.ExitCode, 2);
    EXPECT_TRUE(Contains(again.Err, "fleet read: --csv " + csv + " exists; give --force"))
        << again.Err;
    EXPECT_EQ(Requests("oven").size(), before);
    // '-': the rows on standard output, the summary on standard error.
    const CtlResult out = RunFleet({"read", "din", "--only", "oven", "--csv", "-"});
    EXPECT_EQ(out.ExitCode, 0) << out.Err;
    ASSERT_EQ(Lines(out.Out).size(), 2u) << out.Out;
    EXPECT_TRUE(Contains(Lines(out.Out)[0], "module,time,DIN word,DIN0,")) << out.Out;
    EXPECT_TRUE(Contains(Lines(out.Out)[1], "oven,")) << out.Out;
    EXPECT_TRUE(Contains(out.Err, "1 module: 1 done")) << out.Err;
}

// On a terminal each link has a line that says how far it is, gone again before the summary;
// a log or a pipe gets none of it.
TEST_P(Fleet, ATerminalShowsALineForEachLinkAndAPipeNone) {
    names = {"press-a", "press-b", "oven"};
    simOf = {{"press-b", "press-a"}};
    // Slow enough that each module's line is seen between two redraws.
    StartAll({"--delay-ms", "150"});
    timeoutMs = 1000;
    WriteInventory();
    std::string command = "exec '" + CtlProcess::ProgramPath() + "' fleet info --inventory '" +
                          dir.File("plant.ini") + "'";
    const CtlResult shown =
        CtlProcess::RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, Environment());
    ASSERT_EQ(shown.ExitCode, 0) << shown.Out << shown.Err;
    const std::string& t = shown.Out;
    EXPECT_TRUE(Contains(t, ": waiting (2 modules)\x1b[K")) << t;
    EXPECT_TRUE(Contains(t, ": 0 of 2 done, now press-a\x1b[K")) << t;
    EXPECT_TRUE(Contains(t, ": 1 of 2 done, now press-b\x1b[K")) << t;
    // The oven's link is done first; the other's line still shows how far it is.
    EXPECT_TRUE(Contains(t, ": finished: 1 done\x1b[K")) << t;
    // Cleared, two lines, before the table.
    const std::size_t cleared = t.rfind("\x1b[2F\x1b[J");
    ASSERT_NE(cleared, std::string::npos) << t;
    EXPECT_LT(cleared, t.find("MODULE ")) << t;
    EXPECT_TRUE(Contains(t, "3 modules: 3 done")) << t;

    const CtlResult piped = RunFleet({"info"});
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_FALSE(Contains(piped.Err + piped.Out, "\x1b[")) << piped.Err;
}

// A report of each module, each against its own file of a fleet backup.
TEST_P(Fleet, ReportWritesOneReportAModuleAgainstItsOwnBackup) {
    names = {"press-a", "gone", "oven"};
    Start("press-a");
    Start("oven");
    UseDeadPort();
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups}).ExitCode, 1);
    ASSERT_EQ(One(2, {"config", "set", "cal.1.voltage=-5"}).ExitCode, 0);

    const std::string reports = dir.File("reports");
    const CtlResult r = RunFleet({"report", reports, "--trend", "0", "--lang", "en", "--reference",
                                  backups, "--site", "Hall 2"});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(Contains(Row(r, "press-a"), " done ")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "press-a"), "wrote " + reports + "/press-a.pdf (")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "oven"), " done ")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "gone"), " failed ")) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(reports + "/gone.pdf"));
    const std::string oven = PdfText(reports + "/oven.pdf");
    EXPECT_TRUE(Contains(oven, "RQ-270 commissioning report")) << oven;
    EXPECT_TRUE(Contains(oven, "Hall 2")) << oven;
    EXPECT_TRUE(Contains(oven, "cal.1.voltage differs from the reference: module -5, reference 0"))
        << oven;
    const std::string pressA = PdfText(reports + "/press-a.pdf");
    EXPECT_TRUE(Contains(pressA, "RQ-270 v.1.03")) << pressA;
    EXPECT_FALSE(Contains(pressA, " differs from the reference: module ")) << pressA;

    const CtlResult html =
        RunFleet({"report", reports, "--html", "--trend", "0.3", "--only", "oven"});
    EXPECT_EQ(html.ExitCode, 0) << html.Out << html.Err;
    const HtmlCheck page = CheckHtml(dir.Read("reports/oven.html"));
    EXPECT_EQ(page.Error, "") << html.Out;
    EXPECT_EQ(page.Elements.count("svg") ? page.Elements.at("svg") : 0, 1u);

    // A reference that is no folder is refused before anything is sent.
    const std::size_t before = Requests("oven").size();
    const CtlResult bad = RunFleet({"report", reports, "--reference", backups + "/oven.txt"});
    EXPECT_EQ(bad.ExitCode, 2) << bad.Err;
    EXPECT_TRUE(Contains(bad.Err, "is no folder")) << bad.Err;
    EXPECT_EQ(Requests("oven").size(), before);
}

// What someone who may write into the backup folder planted there: a link out of it, a link
// to nothing, a FIFO. Each such module fails naming what it found, the others are saved (an
// earlier backup replaced), and nothing outside the folder changes. index.ini is the fleet's
// own matter and not planted here.
TEST_P(Fleet, BackupNeverWritesThroughWhatIsPlantedInItsFolder) {
    names = {"m01", "m02", "m03", "m04"};
    StartAll();
    const std::string hold = dir.File("hold");
    ASSERT_EQ(::mkdir(hold.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("outside").c_str(), 0755), 0);
    dir.Write("outside/victimA", "someone else's file\n");
    ASSERT_TRUE(PlantLink("../outside/victimA", hold + "/m01.txt"));
    ASSERT_TRUE(PlantLink("../outside/created", hold + "/m02.txt"));
    ASSERT_TRUE(PlantFifo(hold + "/m03.txt"));
    dir.Write("hold/m04.txt", "an earlier backup\n");
    const auto outside = FolderState(dir.File("outside"));

    const CtlResult r = RunFleet({"backup", hold});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    const std::string linked = " is a symbolic link (to ../outside/";
    const std::string never = "), and rq270ctl writes none of its own files through a link";
    EXPECT_TRUE(Contains(Row(r, "m01"), " failed ")) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "m01"), hold + "/m01.txt" + linked + "victimA" + never)) << r.Out;
    EXPECT_TRUE(Contains(Row(r, "m02"), hold + "/m02.txt" + linked + "created" + never)) << r.Out;
    EXPECT_TRUE(
        Contains(Row(r, "m03"), hold + "/m03.txt is a FIFO (named pipe), not a regular file"))
        << r.Out;
    EXPECT_TRUE(Contains(Row(r, "m04"), " done ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "4 modules: 1 done, 3 failed")) << r.Out;
    EXPECT_EQ(dir.Read("hold/m04.txt").rfind("# RQ-270 configuration", 0), 0u);

    EXPECT_EQ(FolderState(dir.File("outside")), outside);
    // What was planted stays as it was; no temporary file is left.
    std::map<std::string, std::string> planted = FolderState(hold);
    EXPECT_EQ(planted["m01.txt"], "-> ../outside/victimA");
    EXPECT_EQ(planted["m02.txt"], "-> ../outside/created");
    EXPECT_EQ(planted["m03.txt"], "(FIFO)");
    for (const auto& [name, what] : planted) EXPECT_NE(name.front(), '.') << name;
}

// The same in a report folder, for the PDF and the HTML names.
TEST_P(Fleet, ReportNeverWritesThroughALinkPlantedInItsFolder) {
    names = {"m01", "m02"};
    StartAll();
    const std::string reports = dir.File("reports");
    ASSERT_EQ(::mkdir(reports.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("outside").c_str(), 0755), 0);
    dir.Write("outside/victimA", "someone else's file\n");
    ASSERT_TRUE(PlantLink("../outside/victimA", reports + "/m01.pdf"));
    ASSERT_TRUE(PlantLink(dir.File("outside/victimA"), reports + "/m02.html"));
    const auto outside = FolderState(dir.File("outside"));

    const CtlResult pdf = RunFleet({"report", reports, "--trend", "0", "--lang", "en"});
    EXPECT_EQ(pdf.ExitCode, 1) << pdf.Out << pdf.Err;
    EXPECT_TRUE(Contains(Row(pdf, "m01"), " failed ")) << pdf.Out;
    EXPECT_TRUE(Contains(Row(pdf, "m01"), reports + "/m01.pdf is a symbolic link (to "
                                                    "../outside/victimA), and rq270ctl writes"))
        << pdf.Out;
    EXPECT_TRUE(Contains(Row(pdf, "m02"), "wrote " + reports + "/m02.pdf (")) << pdf.Out;
    const CtlResult html = RunFleet({"report", reports, "--html", "--trend", "0", "--lang", "en"});
    EXPECT_EQ(html.ExitCode, 1) << html.Out << html.Err;
    EXPECT_TRUE(Contains(Row(html, "m01"), "wrote " + reports + "/m01.html (")) << html.Out;
    EXPECT_TRUE(Contains(Row(html, "m02"), reports + "/m02.html is a symbolic link (to " +
                                               dir.File("outside/victimA") + "), and rq270ctl"))
        << html.Out;
    // A report made before is replaced: no --force for the fleet's own names.
    const CtlResult again = RunFleet({"report", reports, "--trend", "0", "--only", "m02"});
    EXPECT_EQ(again.ExitCode, 0) << again.Out << again.Err;
    EXPECT_EQ(dir.Read("reports/m02.pdf").rfind("%PDF-", 0), 0u);

    EXPECT_EQ(FolderState(dir.File("outside")), outside);
    EXPECT_TRUE(IsSymlink(reports + "/m01.pdf"));
    EXPECT_TRUE(IsSymlink(reports + "/m02.html"));
}

// fleet read's --csv FILE is a file the user named: the user's own link only, to a file.
TEST_P(Fleet, ReadCsvIsWrittenThroughTheUsersOwnLinkOnly) {
    names = {"oven"};
    StartAll();
    ASSERT_EQ(::mkdir(dir.File("outside").c_str(), 0755), 0);
    dir.Write("outside/victimA", "someone else's file\n");
    ASSERT_TRUE(PlantLink("outside/created.csv", dir.File("dangling.csv")));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(PlantLink("outside/victimA", dir.File("theirs.csv")));
        ASSERT_TRUE(GiveLinkAway(dir.File("theirs.csv")));
    }
    dir.Write("mine.csv", "kept\n");
    ASSERT_TRUE(PlantLink("mine.csv", dir.File("own.csv")));
    const auto outside = FolderState(dir.File("outside"));
    const std::size_t before = Requests("oven").size();

    const CtlResult dangling =
        RunFleet({"read", "ain", "--csv", dir.File("dangling.csv"), "--force"});
    EXPECT_EQ(dangling.ExitCode, 2) << dangling.Err;
    EXPECT_TRUE(Contains(dangling.Err, "fleet read: " + dir.File("dangling.csv") +
                                           " is a symbolic link to outside/created.csv, which "
                                           "does not exist"))
        << dangling.Err;
    if (root) {
        const CtlResult theirs =
            RunFleet({"read", "ain", "--csv", dir.File("theirs.csv"), "--force"});
        EXPECT_EQ(theirs.ExitCode, 2) << theirs.Err;
        EXPECT_TRUE(Contains(theirs.Err, dir.File("theirs.csv") + " is a symbolic link owned by "))
            << theirs.Err;
    }
    const CtlResult kept = RunFleet({"read", "ain", "--csv", dir.File("own.csv")});
    EXPECT_EQ(kept.ExitCode, 2) << kept.Err;
    EXPECT_EQ(Requests("oven").size(), before) << "nothing is sent";
    EXPECT_EQ(dir.Read("mine.csv"), "kept\n");

    const CtlResult own = RunFleet({"read", "ain", "--csv", dir.File("own.csv"), "--force"});
    EXPECT_EQ(own.ExitCode, 0) << own.Err;
    EXPECT_EQ(dir.Read("mine.csv").rfind("module,time,AIN0", 0), 0u) << dir.Read("mine.csv");
    EXPECT_TRUE(IsSymlink(dir.File("own.csv")));
    EXPECT_EQ(FolderState(dir.File("outside")), outside);
}

// One discover scans every link the line names and adds the modules it finds to the
// inventory, once; a link that cannot be opened is reported and the others are scanned.
TEST_P(Fleet, DiscoverAddsTheModulesAScanOfEachLinkFindsToTheInventory) {
    names = {"press-a", "oven"};
    StartAll();
    const auto discover = [&](const std::vector<std::string>& on,
                              const std::vector<std::string>& more = {}) {
        std::vector<std::string> args;
        for (const std::string& sim : on) {
            if (GetParam() == Path::Udp)
                args.insert(args.end(),
                            {"--lan", "127.0.0.1:" + std::to_string(sims.at(sim)->Port())});
            else
                args.insert(args.end(), {"--com", std::to_string(ComPort(sim))});
        }
        args.insert(args.end(), more.begin(), more.end());
        if (GetParam() == Path::Udp) args.insert(args.end(), {"--udp-timeout", "300"});
        args.insert(args.end(), {"--baud", std::to_string(kSpeed), "fleet", "discover",
                                 "--addresses", "6-8", "--inventory", dir.File("found.ini")});
        // A serial scan tries every speed unless told; the module's alone is enough here.
        // Its waits are the line's own, a few milliseconds: a loaded machine may answer later.
        if (GetParam() == Path::Pty)
            args.insert(args.end(), {"--bauds", std::to_string(kSpeed), "--timeout", "300"});
        return CtlProcess::Run(args, Environment());
    };
    const auto nameOf = [&](const std::string& sim) {
        return GetParam() == Path::Udp
                   ? "lan-127.0.0.1-" + std::to_string(sims.at(sim)->Port()) + "-a7"
                   : "com" + std::to_string(ComPort(sim)) + "-a7";
    };
    const std::string speed = std::to_string(kSpeed);
    const CtlResult first = discover({"press-a", "oven"});
    EXPECT_EQ(first.ExitCode, 0) << first.Out << first.Err;
    EXPECT_EQ(first.Out, "added [" + nameOf("press-a") + "] address 7, " + speed + " Bd\nadded [" +
                             nameOf("oven") + "] address 7, " + speed +
                             " Bd\n2 found, 2 added to " + dir.File("found.ini") + "\n");
    for (const std::string& sim : names) EXPECT_FALSE(Requests(sim).empty()) << sim;
    const std::string written = dir.Read("found.ini");
    EXPECT_EQ(Count(written, "# found by rq270ctl fleet discover on "), 2u) << written;
    EXPECT_TRUE(Contains(written, "[" + nameOf("press-a") + "]\nkind=")) << written;
    EXPECT_TRUE(Contains(written, "[" + nameOf("oven") + "]\nkind=")) << written;

    // What it wrote is an inventory the fleet commands take.
    const CtlResult info =
        CtlProcess::Run({"fleet", "info", "--inventory", dir.File("found.ini")}, Environment());
    EXPECT_EQ(info.ExitCode, 0) << info.Out << info.Err;
    EXPECT_TRUE(Contains(info.Out, "2 modules: 2 done")) << info.Out;

    // A module listed already, under any name, is left as it is; a COM port with no device
    // behind it fails alone.
    const CtlResult again = discover({"press-a"}, {"--com", "200"});
    EXPECT_EQ(again.ExitCode, 1) << again.Err;
    EXPECT_EQ(again.Out, "1 found, 0 added to " + dir.File("found.ini") + "\n");
    EXPECT_TRUE(Contains(again.Err, "fleet discover: COM200: ")) << again.Err;
    EXPECT_EQ(dir.Read("found.ini"), written);
    const CtlResult json = discover({"press-a"}, {"--com", "200", "--json"});
    EXPECT_EQ(json.ExitCode, 1) << json.Err;
    EXPECT_TRUE(
        Contains(json.Out, "\"added\": [], \"found\": 1, \"failed_links\": [{\"link\": \"COM200\""))
        << json.Out;
}

TEST_P(Fleet, AnInventoryWithABadLineIsAUsageErrorNamingIt) {
    dir.Write("bad.ini", "[m1]\nkind = lan\nip = 127.0.0.1\nudp-port = 5000\nadress = 7\n");
    const CtlResult r =
        CtlProcess::Run({"fleet", "info", "--inventory", dir.File("bad.ini")}, Environment());
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(Contains(r.Err, "fleet info: " + dir.File("bad.ini") +
                                    ":5: [m1] adress = 7: unknown key, did you mean \"address\"?"))
        << r.Err;
    const CtlResult none = CtlProcess::Run({"fleet", "backup", dir.File("b")}, Environment());
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_TRUE(Contains(none.Err, "--inventory FILE is needed")) << none.Err;
}

// One lost reply does not fail a module: the read is asked once more and the backup is
// whole. A restore whose write loses its reply fails that module, the write sent once.
TEST_P(Fleet, ALostReplyIsAskedOnceMoreButALostWriteIsNot) {
    // A reply that comes late on a busy machine would be asked again too and put the lost one
    // off its place.
    timeoutMs = 1000;
    StartAll();
    Start("press-b", {"--drop-reply", "5"});  // the second configuration byte's
    const std::string backups = dir.File("backups");
    const CtlResult backup = RunFleet({"backup", backups});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Out << backup.Err;
    EXPECT_TRUE(Contains(backup.Out, "3 modules: 3 done")) << backup.Out;
    std::vector<std::string> expected = Requests("press-a");
    ASSERT_GT(expected.size(), 4u);
    expected.insert(expected.begin() + 4, expected[4]);
    EXPECT_EQ(Requests("press-b"), expected);
    EXPECT_EQ(One(1, {"config", "diff", backups + "/press-b.txt"}).ExitCode, 0);

    // Where the first write of a restore stands, from one without faults.
    Start("press-a");
    ASSERT_EQ(RunFleet({"restore", backups, "--only", "press-a"}).ExitCode, 0);
    const std::vector<std::string> clean = Requests("press-a");
    const auto write = std::find_if(clean.begin(), clean.end(), [](const std::string& s) {
        return Contains(s, " command=103 ");
    });
    ASSERT_NE(write, clean.end());
    const std::size_t reply = static_cast<std::size_t>(write - clean.begin()) + 1;
    Start("press-b", {"--drop-reply", std::to_string(reply)});
    const CtlResult restore = RunFleet({"restore", backups, "--only", "press-b,oven"});
    EXPECT_EQ(restore.ExitCode, 1) << restore.Out << restore.Err;
    EXPECT_TRUE(Contains(Row(restore, "press-b"), " failed ")) << restore.Out;
    EXPECT_TRUE(Contains(Row(restore, "oven"), " done ")) << restore.Out;
    const std::vector<std::string> sent = Requests("press-b");
    ASSERT_GE(sent.size(), reply);
    EXPECT_EQ(sent[reply - 1], *write);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), *write), 1);
}

// Two entries of one module (the same link and address under two names) would have one
// entry's settings written into the other's module: every fleet command refuses the file,
// naming both entries, before anything is sent.
TEST_P(Fleet, TwoEntriesOfOneModuleAreRefusedBeforeAnythingIsSent) {
    names = {"spare"};
    StartAll();
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups}).ExitCode, 0);
    names = {"m01", "m02"};
    simOf = {{"m02", "m01"}};
    StartAll();
    std::string plant = "; one module under two names\n";
    std::vector<std::size_t> lines;
    for (std::size_t k = 0; k < names.size(); ++k) {
        lines.push_back(Lines(plant).size() + 1);
        plant += "[" + names[k] + "]\n";
        for (const std::string& key : LinkKeys(k)) plant += key + "\n";
        plant += "address = 7\nbaud = " + std::to_string(kSpeed) + "\n\n";
    }
    dir.Write("plant.ini", plant);
    const std::string link = GetParam() == Path::Udp
                                 ? "RQ-1417 127.0.0.1:" + std::to_string(sims.at("m01")->Port())
                                 : "COM" + std::to_string(ComPort("m01"));
    const std::string refusal = dir.File("plant.ini") + ":" + std::to_string(lines[1]) +
                                ": [m02] is the same module as [m01] (line " +
                                std::to_string(lines[0]) + "): address 7 on " + link;
    std::vector<std::string> discover = {"fleet", "discover", "--addresses", "7"};
    if (GetParam() == Path::Udp)
        discover.insert(discover.begin(),
                        {"--lan", "127.0.0.1:" + std::to_string(sims.at("m01")->Port())});
    else
        discover.insert(discover.begin(), {"--com", std::to_string(ComPort("m01"))});
    const struct {
        const char* command;
        std::vector<std::string> args;
    } cases[] = {
        {"fleet info", {"fleet", "info"}},
        {"fleet backup", {"fleet", "backup", dir.File("again")}},
        {"fleet diff", {"fleet", "diff", backups}},
        {"fleet restore", {"fleet", "restore", backups + "/spare.txt"}},
        {"fleet read", {"fleet", "read", "ain"}},
        {"fleet report", {"fleet", "report", dir.File("reports")}},
        {"fleet discover", discover},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--inventory", dir.File("plant.ini")});
        const CtlResult r = CtlProcess::Run(args, Environment());
        EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
        EXPECT_TRUE(Contains(r.Err, std::string(c.command) + ": " + refusal)) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        EXPECT_EQ(Requests("m01"), std::vector<std::string>{});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("again")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("reports")));
    EXPECT_EQ(dir.Read("plant.ini"), plant) << "discover adds nothing to a file at fault";
}

// The index of a backup that cannot be written is a failure of its own after the table: the
// summary still names every file saved whole. Nothing is written through a link at the
// index's place (or at its lock's); a FIFO there stays a FIFO; a full disk leaves no half
// index.
TEST_P(Fleet, AnIndexThatCannotBeWrittenFailsOnItsOwnAfterTheTable) {
    StartAll();
    TempDir outside;
    ASSERT_TRUE(outside.Valid());
    outside.Write("victim", "someone else's file\n");
    const std::string victim = outside.File("victim");
    struct Case {
        const char* name;
        const char* planted;  // the file put in the folder, or nothing
        std::function<void(const std::string& path)> plant;
        std::string reason;
        bool fullDisk;
    };
    const std::vector<Case> cases = {
        {"a link at the index", "index.ini",
         [&](const std::string& path) { ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); },
         "is a symbolic link; the index is never written through one", false},
        {"a FIFO at the index", "index.ini",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "is no regular file", false},
        {"a link at the index's lock", "index.ini.lock",
         [&](const std::string& path) { ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); },
         "is a symbolic link; the index's lock is never taken through one", false},
        {"a full disk", nullptr, nullptr, "cannot write ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string backups = dir.File("backups-" + std::to_string(&c - cases.data()));
        ASSERT_TRUE(std::filesystem::create_directory(backups));
        const std::string place = backups + "/" + (c.planted != nullptr ? c.planted : "index.ini");
        if (c.plant) c.plant(place);
        const std::string before = hostile::Fingerprint(place);
        const std::vector<std::string> args = {"fleet", "backup", backups, "--inventory",
                                               WriteInventory()};
        CtlResult r;
        if (c.fullDisk) {
            // A tmpfs with room for the three backup files and not a page more.
            const std::vector<std::string> argv = fleet_test::InMountNamespace(
                backups,
                "page=$(getconf PAGESIZE)\n"
                "mount -t tmpfs -o size=$((256 * page)) tmpfs \"$dir\" || exit 97\n"
                "dd if=/dev/zero of=\"$dir/filler\" bs=$page count=253 2>/dev/null",
                CtlProcess::ProgramPath(), args);
            if (argv.empty()) {
                std::printf("no mount namespace here: the full disk is not tried\n");
                continue;
            }
            r = CtlProcess::RunProgram(argv, Environment());
        } else {
            r = CtlProcess::Run(args, Environment());
        }
        EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
        for (const std::string& name : names) {
            EXPECT_TRUE(Contains(Row(r, name), " done ")) << r.Out;
            EXPECT_TRUE(Contains(Row(r, name), " into " + backups + "/" + name + ".txt")) << r.Out;
        }
        const std::size_t table = r.Out.find("3 modules: 3 done\n");
        const std::size_t failed = r.Out.find("failed: the index was not updated (");
        ASSERT_NE(table, std::string::npos) << r.Out;
        ASSERT_NE(failed, std::string::npos) << r.Out;
        EXPECT_LT(table, failed) << r.Out;
        const std::string line = r.Out.substr(failed, r.Out.find('\n', failed) - failed);
        EXPECT_TRUE(Contains(line, c.fullDisk ? backups + "/index.ini" : place)) << line;
        EXPECT_TRUE(Contains(line, c.reason)) << line;
        EXPECT_TRUE(Contains(line, "; each file the table lists as saved is whole")) << line;
        if (c.fullDisk) {
            // What the folder held at the end, listed inside the namespace.
            const std::string files = r.Out.substr(r.Out.find("--- files:"));
            for (const std::string& name : names) EXPECT_TRUE(Contains(files, name + ".txt"));
            EXPECT_FALSE(Contains(files, "index.ini\n")) << files;
            EXPECT_FALSE(Contains(files, ".index.ini.")) << files;
        } else {
            for (const std::string& name : names)
                EXPECT_TRUE(Contains(ReadFileBytes(backups + "/" + name + ".txt"),
                                     "\n# module:  RQ-270   v.1.03\n"))
                    << name;
            EXPECT_EQ(hostile::Fingerprint(place), before);
        }
        EXPECT_EQ(outside.Read("victim"), "someone else's file\n");
    }

    // As JSON: the failure among "failures", the modules done.
    const std::string linked = dir.File("backups-json");
    ASSERT_TRUE(std::filesystem::create_directory(linked));
    ASSERT_EQ(::symlink(victim.c_str(), (linked + "/index.ini").c_str()), 0);
    const CtlResult json = CtlProcess::Run(
        {"fleet", "backup", linked, "--inventory", dir.File("plant.ini"), "--json"}, Environment());
    EXPECT_EQ(json.ExitCode, 1) << json.Out << json.Err;
    EXPECT_EQ(Count(json.Out, "\"result\": \"done\""), 3u) << json.Out;
    EXPECT_TRUE(Contains(json.Out, "\"failures\": [\"the index was not updated (" + linked +
                                       "/index.ini is a symbolic link"))
        << json.Out;
    EXPECT_TRUE(Contains(json.Out, "\"interrupted\": false, \"exit\": 1}")) << json.Out;
    EXPECT_EQ(outside.Read("victim"), "someone else's file\n");
}

// Two backups of different modules into one folder at the same time: each merges its
// modules into the index as it is when it writes, so both runs' entries are kept, and the
// entry of an earlier run too.
TEST_P(Fleet, TwoBackupsIntoOneFolderAtOnceKeepBothRunsEntries) {
    // Slow enough that the two runs overlap from start to end.
    StartAll({"--delay-ms", "20"});
    const std::string backups = dir.File("backups");
    ASSERT_EQ(RunFleet({"backup", backups, "--only", "oven"}).ExitCode, 0);
    const std::string inventory = WriteInventory();
    CtlProcess first;
    CtlProcess second;
    ASSERT_TRUE(
        first.Start({"fleet", "backup", backups, "--only", "press-a", "--inventory", inventory},
                    Environment()));
    ASSERT_TRUE(
        second.Start({"fleet", "backup", backups, "--only", "press-b", "--inventory", inventory},
                     Environment()));
    const CtlResult a = first.Wait();
    const CtlResult b = second.Wait();
    EXPECT_EQ(a.ExitCode, 0) << a.Out << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << b.Out << b.Err;
    const std::string index = dir.Read("backups/index.ini");
    for (const std::string& name : names) {
        EXPECT_EQ(Count(index, "[" + name + "]\nfile=" + name + ".txt\nidentity=RQ-270   v.1.03\n"),
                  1u)
            << name << " in\n"
            << index;
    }
}

// Ctrl+C during a backup stops each module being read after the request under way: the module
// is interrupted (no file saved), its link's next module not started, and the exit code is
// 130; in this process (--jobs 1) and in worker processes alike.
TEST_P(Fleet, CtrlCMidBackupStopsEachReadAfterTheRequestUnderWay) {
    names = {"line-1", "line-2", "oven"};
    simOf = {{"line-1", "line"}, {"line-2", "line"}};
    timeoutMs = 5000;
    // Every reply comes late, so that the signal lands while a request is in flight.
    StartAll({"--delay-ms", "60"});
    const auto configReads = [&](const std::string& sim) {
        int reads = 0;
        for (const std::string& request : Requests(sim))
            if (Contains(request, " command=102 ")) ++reads;
        return reads;
    };
    const auto awaitRequests = [&](const std::string& sim, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Requests(sim).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "worker processes" : "--jobs 1");
        StartAll({"--delay-ms", "60"});  // fresh logs
        const std::string backups = dir.File(workers ? "by-workers" : "by-one");
        std::vector<std::string> args = {"fleet", "backup", backups, "--inventory",
                                         WriteInventory()};
        if (!workers) args.insert(args.end(), {"--jobs", "1"});
        CtlProcess ctl;
        ASSERT_TRUE(ctl.Start(args, Environment()));
        // The identity and two bytes of the configuration, of each module being read.
        awaitRequests("line", 5);
        if (workers) awaitRequests("oven", 5);
        const std::size_t sentLine = Requests("line").size();
        const std::size_t sentOven = Requests("oven").size();
        ctl.Interrupt();
        const CtlResult r = ctl.Wait();
        EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
        // At most the request that was under way when the signal came.
        EXPECT_LE(Requests("line").size(), sentLine + 1);
        EXPECT_LE(Requests("oven").size(), sentOven + 1);
        std::vector<std::string> stopped = {"line-1"};
        if (workers) stopped.push_back("oven");
        for (const std::string& name : stopped) {
            const std::string row = Row(r, name);
            EXPECT_TRUE(Contains(row, " interrupted ")) << r.Out;
            const std::string sim = SimOf(name);
            EXPECT_TRUE(Contains(row, "interrupted after reading " +
                                          std::to_string(configReads(sim)) +
                                          " of the 33 configuration bytes"))
                << row;
            EXPECT_FALSE(std::filesystem::exists(backups + "/" + name + ".txt")) << name;
        }
        EXPECT_TRUE(Contains(Row(r, "line-2"), " not started ")) << r.Out;
        if (!workers) {
            EXPECT_TRUE(Contains(Row(r, "oven"), " not started ")) << r.Out;
            EXPECT_TRUE(Requests("oven").empty());
        }
        EXPECT_TRUE(Contains(r.Out, workers ? "3 modules: 0 done, 2 interrupted, 1 not started"
                                            : "3 modules: 0 done, 1 interrupted, 2 not started"))
            << r.Out;
        // No module was done: the index is not even begun.
        EXPECT_FALSE(std::filesystem::exists(backups + "/index.ini"));
    }
}

// An interrupt that comes when every module has finished still ends the command with 130,
// and the summary says so: during the last request of the last module, and while the backup
// waits for the lock of an index another run holds.
TEST_P(Fleet, AnInterruptAfterTheLastModuleStillEndsWith130) {
    names = {"oven"};
    timeoutMs = 5000;
    StartAll({"--delay-ms", "300"});
    {
        CtlProcess ctl;
        ASSERT_TRUE(ctl.Start({"fleet", "info", "--inventory", WriteInventory()}, Environment()));
        // The identity is three requests: the signal comes while the last one is answered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Requests("oven").size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ctl.Interrupt();
        const CtlResult r = ctl.Wait();
        EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
        EXPECT_TRUE(Contains(Row(r, "oven"), " done ")) << r.Out;
        EXPECT_TRUE(Contains(r.Out,
                             "1 module: 1 done\ninterrupted after the last module had "
                             "finished; each module is as the table says\n"))
            << r.Out;
    }

    names = {"press-a", "press-b", "oven"};
    StartAll();
    const std::string backups = dir.File("backups");
    ASSERT_TRUE(std::filesystem::create_directory(backups));
    const int held = ::open((backups + "/index.ini.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.Start({"fleet", "backup", backups, "--inventory", WriteInventory()}, Environment()));
    const auto saved = [&] {
        for (const std::string& name : names)
            if (!std::filesystem::exists(backups + "/" + name + ".txt")) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!saved() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Every file is saved; the backup goes on to the index and waits for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctl.Interrupt();
    const CtlResult r = ctl.Wait();
    ::close(held);
    EXPECT_EQ(r.ExitCode, 130) << r.Out << r.Err;
    for (const std::string& name : names) EXPECT_TRUE(Contains(Row(r, name), " done ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out,
                         "3 modules: 3 done\nfailed: the index was not updated "
                         "(interrupted while another backup held " +
                             backups + "/index.ini.lock)"))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\ninterrupted after the last module had finished")) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(backups + "/index.ini"));
}

// Under a limit of processes a worker that cannot start waits for another to end, and when
// none can start at all this process serves the links itself: every module is tried, none
// is failed for want of a worker.
TEST_P(Fleet, EveryModuleIsTriedUnderAProcessLimit) {
    names = {"m1", "m2", "m3", "m4", "m5", "m6"};
    // Each worker lives long enough that the others find the limit reached.
    StartAll({"--delay-ms", "20"});
    WriteInventory();
    // The command may run as nobody: it reads the test's files and opens the terminals.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const auto& [sim, process] : sims)
        if (!process->PtyPath().empty()) {
            ASSERT_EQ(::chmod(process->PtyPath().c_str(), 0666), 0);
        }
    struct Case {
        unsigned limit;  // processes, the command's own among them
        bool servedHere;
    };
    for (const Case& c : {Case{3, false}, Case{1, true}}) {
        SCOPED_TRACE("a limit of " + std::to_string(c.limit) + " processes");
        const std::vector<std::string> argv =
            fleet_test::UnderProcessLimit(c.limit, CtlProcess::ProgramPath(),
                                          {"fleet", "info", "--inventory", dir.File("plant.ini")});
        if (argv.empty()) GTEST_SKIP() << "no way to bind this user by a limit of processes";
        const std::size_t before = Requests("m6").size();
        const CtlResult r = CtlProcess::RunProgram(argv, Environment());
        EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
        EXPECT_TRUE(Contains(r.Out, "6 modules: 6 done")) << r.Out << r.Err;
        EXPECT_FALSE(Contains(r.Out, "cannot start a worker")) << r.Out;
        EXPECT_GT(Requests("m6").size(), before);
        EXPECT_EQ(Contains(r.Err, "no worker process could be started ("), c.servedHere) << r.Err;
        if (c.servedHere) {
            EXPECT_TRUE(Contains(r.Err, "this process served 6 of the 6 links itself")) << r.Err;
        }
    }
}

// --jobs caps the workers: the other links wait for one to end.
TEST_P(Fleet, FurtherLinksWaitForAFreeWorker) {
    names = {"m1", "m2", "m3", "m4"};
    StartAll({"--delay-ms", "20"});
    CtlProcess ctl;
    ASSERT_TRUE(ctl.Start(
        {"fleet", "backup", dir.File("backups"), "--jobs", "2", "--inventory", WriteInventory()},
        Environment()));
    const std::vector<pid_t> command = fleet_test::ChildrenOf(::getpid(), "rq270ctl");
    ASSERT_EQ(command.size(), 1u);
    const std::size_t most = fleet_test::MostChildrenWhileRunning(command.front());
    const CtlResult r = ctl.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "4 modules: 4 done")) << r.Out;
    EXPECT_EQ(most, 2u);
}

// --stats: each module's block under its name, in the inventory's order, though the first
// module's link, slowed down, ends last; as lines and as JSON objects.
TEST_P(Fleet, StatsNameEachModulesBlockInTheInventorysOrder) {
    names = {"oven", "press-a", "press-b", "dryer"};
    Start("oven", {"--delay-ms", "30"});
    for (const char* sim : {"press-a", "press-b", "dryer"}) Start(sim);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "lines");
        std::vector<std::string> args = {"--stats", "fleet", "info", "--inventory",
                                         WriteInventory()};
        if (json) args.push_back("--json");
        const CtlResult r = CtlProcess::Run(args, Environment());
        EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
        std::vector<std::string> named;
        std::size_t blocks = 0;
        for (const std::string& line : Lines(r.Err)) {
            const std::regex head(
                json ? "^\\{\"module\": \"([a-z-]+)\", \"link_stats\": \\{.*\\}\\}$"
                     : "^\\[([a-z-]+)\\] link statistics \\(.*\\):$");
            std::smatch m;
            if (std::regex_match(line, m, head)) named.push_back(m[1]);
            if (Contains(line, json ? "\"link_stats\"" : "link statistics (")) ++blocks;
        }
        EXPECT_EQ(named, names) << r.Err;
        EXPECT_EQ(blocks, names.size()) << r.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Fleet, ::testing::Values(Path::Udp, Path::Pty), PathName);

// Two names of one serial device in the port map (a COM port and the USB converter, one of
// them through a link) are one link: its modules are served one after another, where two
// workers at once would find the device held by the other.
using FleetSerial = Fleet;

TEST_P(FleetSerial, OneDeviceUnderTwoNamesIsServedOneModuleAfterAnother) {
    // Six modules at addresses 7-12 on one bus, half of them named through each name.
    names = {"a"};
    StartAll({"--also-address", "8", "--also-address", "9", "--also-address", "10",
              "--also-address", "11", "--also-address", "12"});
    const std::string pty = sims.at("a")->PtyPath();
    std::filesystem::create_symlink(pty, dir.File("by-id"));
    dir.Write("ports.map", "COM1=" + pty + "\nUSB=" + dir.File("by-id") + "\n");
    std::string plant;
    for (int k = 0; k < 3; ++k)
        plant += "[com-" + std::to_string(k) +
                 "]\nkind = com\nport = 1\naddress = " + std::to_string(7 + 2 * k) +
                 "\nbaud = " + std::to_string(kSpeed) + "\n[usb-" + std::to_string(k) +
                 "]\nkind = usb\naddress = " + std::to_string(8 + 2 * k) +
                 "\nbaud = " + std::to_string(kSpeed) + "\n";
    dir.Write("plant.ini", plant);
    const CtlResult r = CtlProcess::Run(
        {"fleet", "backup", dir.File("backups"), "--inventory", dir.File("plant.ini")},
        Environment());
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "6 modules: 6 done")) << r.Out;
}

// The same address on the COM port and on the USB converter of one device is one module: the
// fleet refuses the inventory before it opens the device.
TEST_P(FleetSerial, OneAddressOnOneDeviceUnderTwoNamesIsRefusedBeforeAnythingIsSent) {
    names = {"a"};
    StartAll();
    const std::string pty = sims.at("a")->PtyPath();
    std::filesystem::create_symlink(pty, dir.File("by-id"));
    dir.Write("ports.map", "COM1=" + pty + "\nUSB=" + dir.File("by-id") + "\n");
    const std::string speed = std::to_string(kSpeed);
    dir.Write("plant.ini", "[com]\nkind = com\nport = 1\naddress = 7\nbaud = " + speed +
                               "\n[usb]\nkind = usb\naddress = 7\nbaud = " + speed + "\n");
    const CtlResult r = CtlProcess::Run(
        {"fleet", "backup", dir.File("backups"), "--inventory", dir.File("plant.ini")},
        Environment());
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    std::error_code ignored;
    EXPECT_TRUE(Contains(r.Err, "fleet backup: " + dir.File("plant.ini") +
                                    ":6: [usb] is the same module as [com] (line 1): address 7 "
                                    "on serial " +
                                    std::filesystem::canonical(pty, ignored).string()))
        << r.Err;
    EXPECT_TRUE(Requests("a").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("backups")));
}

// A module the inventory lists under the USB converter is known when a scan of the COM port
// of the same device finds it: nothing is added.
TEST_P(FleetSerial, DiscoverKnowsAModuleListedUnderAnotherNameOfItsDevice) {
    names = {"a"};
    StartAll();
    const std::string pty = sims.at("a")->PtyPath();
    std::filesystem::create_symlink(pty, dir.File("by-id"));
    dir.Write("ports.map", "COM1=" + pty + "\nUSB=" + dir.File("by-id") + "\n");
    const std::string plant =
        "[usb]\nkind = usb\naddress = 7\nbaud = " + std::to_string(kSpeed) + "\n";
    dir.Write("plant.ini", plant);
    // A wait of its own, so that a busy machine cannot make the probe miss the reply.
    const CtlResult r = CtlProcess::Run(
        {"--com", "1", "--timeout", "300", "--json", "fleet", "discover", "--addresses", "7",
         "--bauds", std::to_string(kSpeed), "--inventory", dir.File("plant.ini")},
        Environment());
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "\"added\": [], \"found\": 1")) << r.Out;
    EXPECT_EQ(dir.Read("plant.ini"), plant);
}

INSTANTIATE_TEST_SUITE_P(Serial, FleetSerial, ::testing::Values(Path::Pty), PathName);

// Without --jobs one worker serves each link, up to 32 at once, and the other links wait for
// one to end: 40 LAN converters that never answer (one socket on every loopback address takes
// their datagrams and passes nothing on), each waited for to its timeout, each tried.
TEST(FleetWorkers, OneALinkUpTo32AtOnceAndEveryLinkTried) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof any;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&any), size), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&any), &size), 0);
    const uint16_t port = ntohs(any.sin_port);
    constexpr int kLinks = 40;
    std::string plant;
    for (int k = 0; k < kLinks; ++k)
        plant += "[m" + std::to_string(k) + "]\nkind = lan\nip = 127.0.0." + std::to_string(k + 2) +
                 "\nudp-port = " + std::to_string(port) +
                 "\nudp-timeout = 1000\naddress = 7\nbaud = 115200\ntimeout = 1000\n\n";
    dir.Write("plant.ini", plant);
    CtlProcess ctl;
    ASSERT_TRUE(ctl.Start({"fleet", "info", "--inventory", dir.File("plant.ini")}));
    const std::vector<pid_t> command = fleet_test::ChildrenOf(::getpid(), "rq270ctl");
    ASSERT_EQ(command.size(), 1u);
    const std::size_t most = fleet_test::MostChildrenWhileRunning(command.front());
    const CtlResult r = ctl.Wait();
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "40 modules: 0 done, 40 failed")) << r.Out;
    for (int k = 0; k < kLinks; ++k) {
        const std::string name = "m" + std::to_string(k) + " ";
        std::string row;
        for (const std::string& line : Lines(r.Out))
            if (line.rfind(name, 0) == 0) row = line;
        EXPECT_TRUE(Contains(row, "no identity from the module at address 7")) << name << r.Out;
    }
    EXPECT_EQ(most, 32u);
    close(silent);
}

}  // namespace
