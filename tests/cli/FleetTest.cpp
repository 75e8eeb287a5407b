// The fleet commands against several rq270-sim, one per module, over UDP (each its own LAN
// converter) and over pseudo-terminals (each its own COM port through the port map).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "link/Dekl.h"
#include "tests/cli/CtlFixture.h"
#include "tests/cli/ReportFiles.h"

namespace {

using namespace ctl_test;

constexpr uint32_t kSpeed = 115200;  // fast, so that the many requests take little time

class Fleet : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }

    // The virtual module `sim` at address 7, logging to SIM.log, its memory in SIM.mem (kept
    // when it is started again), with `extra` options.
    void Start(const std::string& sim, std::vector<std::string> extra = {}) {
        std::remove(dir.File(sim + ".log").c_str());
        std::vector<std::string> args = {"--address",   "7",
                                         "--log",       dir.File(sim + ".log"),
                                         "--config",    dir.File(sim + ".mem"),
                                         "--baud-code", std::to_string(BaudRateToCode(kSpeed))};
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
            text += "address = 7\nbaud = " + std::to_string(kSpeed) +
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
        args.insert(args.end(), {"--address", "7", "--baud", std::to_string(kSpeed)});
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
    EXPECT_TRUE(Contains(gone, "no identity from address 7: ") ||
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
    EXPECT_TRUE(Contains(partly, "interrupted after " + std::to_string(written) +
                                     " of 32 bytes; the last written was "))
        << partly << " (" << written << " writes)";
    EXPECT_TRUE(Contains(Row(r, "oven"), " not started ")) << r.Out;
    EXPECT_TRUE(Requests("oven").empty());
    EXPECT_TRUE(Contains(r.Out, "3 modules: 1 done, 1 partly done, 1 not started")) << r.Out;
    ExpectEachWriteReadBack("press-b");
}

// Links served at the same time by worker processes: one link's modules one after another,
// and after an interrupt its next module is not started, while the other link finished.
TEST_P(Fleet, CtrlCStopsEveryWorkerAfterTheByteInFlight) {
    // Three entries on one link (the same virtual module under three names), one on another.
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
    EXPECT_TRUE(Contains(Row(r, "line-2"), "interrupted after " + std::to_string(written) +
                                               " of 32 bytes; the last written was "))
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
        if (GetParam() == Path::Pty) args.insert(args.end(), {"--bauds", std::to_string(kSpeed)});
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

INSTANTIATE_TEST_SUITE_P(BothPaths, Fleet, ::testing::Values(Path::Udp, Path::Pty), PathName);

// Two names of one serial device in the port map (a COM port and the USB converter, one of
// them through a link) are one link: its modules are served one after another, where two
// workers at once would find the device held by the other.
using FleetSerial = Fleet;

TEST_P(FleetSerial, OneDeviceUnderTwoNamesIsServedOneModuleAfterAnother) {
    names = {"a"};
    StartAll();
    const std::string pty = sims.at("a")->PtyPath();
    std::filesystem::create_symlink(pty, dir.File("by-id"));
    dir.Write("ports.map", "COM1=" + pty + "\nUSB=" + dir.File("by-id") + "\n");
    std::string plant;
    for (int k = 0; k < 3; ++k)
        plant += "[com-" + std::to_string(k) +
                 "]\nkind = com\nport = 1\naddress = 7\nbaud = " + std::to_string(kSpeed) +
                 "\n[usb-" + std::to_string(k) +
                 "]\nkind = usb\naddress = 7\nbaud = " + std::to_string(kSpeed) + "\n";
    dir.Write("plant.ini", plant);
    const CtlResult r = CtlProcess::Run(
        {"fleet", "backup", dir.File("backups"), "--inventory", dir.File("plant.ini")},
        Environment());
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "6 modules: 6 done")) << r.Out;
}

INSTANTIATE_TEST_SUITE_P(Serial, FleetSerial, ::testing::Values(Path::Pty), PathName);

}  // namespace
