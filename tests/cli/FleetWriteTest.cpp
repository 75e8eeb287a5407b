// fleet restore as a writer among others, against two rq270-sim on both paths: each module is
// written under its own lock (one held by another program fails that module alone, naming the
// holder, while the other is written) and leaves a record under its inventory name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "platform/ModuleLock.h"
#include "service/JsonReader.h"
#include "service/ModuleWrite.h"
#include "tests/cli/CtlFixture.h"

namespace {

using namespace ctl_test;

constexpr uint32_t kSpeed = 115200;
// The index k ties everything together: the simulator, its log file, the inventory section and, on
// the serial path, the port number k + 1.
const std::array<std::string, 2> kNames = {"press-a", "press-b"};

// Each test starts two simulators, describes them in plant.ini and runs the command line program
// as a child process. Results are then read from its output, the simulators' logs and the state
// directory, so the paths in Environment() must match those the test opens.
class FleetWrite : public ::testing::TestWithParam<Path> {
  protected:
    // A fatal failure here makes gtest skip the test body, so a test can rely on both simulators
    // running and both files being written.
    void SetUp() override {
        ASSERT_TRUE(dir.Valid());
        std::string map;
        std::string inventory;
        for (std::size_t k = 0; k < kNames.size(); ++k) {
            const std::string& name = kNames[k];
            // Both simulators answer at address 7; the link alone tells them apart. The baud code
            // comes from the same kSpeed as the inventory's baud, so the two sides agree.
            std::vector<std::string> args = {"--address",   "7",
                                             "--log",       dir.File(name + ".log"),
                                             "--baud-code", std::to_string(BaudRateToCode(kSpeed))};
            if (GetParam() == Path::Pty) args.push_back("--pty");
            sims[k] = std::make_unique<SimProcess>();
            ASSERT_TRUE(sims[k]->Start(args, GetParam() == Path::Udp)) << sims[k]->Error();
            inventory += "[" + name + "]\n";
            // Port() and PtyPath() are asked after Start, as the inventory and the port map must
            // name what the running simulator uses.
            if (GetParam() == Path::Udp) {
                inventory +=
                    "kind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(sims[k]->Port()) +
                    "\nudp-timeout = 300\n";
            } else {
                inventory += "kind = com\nport = " + std::to_string(k + 1) + "\n";
                map += "COM" + std::to_string(k + 1) + "=" + sims[k]->PtyPath() + "\n";
            }
            inventory += "address = 7\nbaud = " + std::to_string(kSpeed) + "\n\n";
        }
        // On the UDP path the map is empty, but it is still written because Environment() names
        // the file on both paths.
        dir.Write("ports.map", map);
        dir.Write("plant.ini", inventory);
    }
    // The test sets this variable in its own process. TearDown also runs after a fatal failure, so
    // a later test does not inherit a path into this test's directory.
    void TearDown() override { ::unsetenv("RQ270_PORT_MAP"); }

    std::vector<std::string> Environment() const {
        return {"RQ270_PORT_MAP=" + dir.File("ports.map"), "XDG_RUNTIME_DIR=" + dir.File("run"),
                "XDG_STATE_HOME=" + dir.File("state")};
    }
    CtlResult Fleet(std::vector<std::string> words) const {
        std::vector<std::string> args = {"fleet"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--inventory", dir.File("plant.ini")});
        return CtlProcess::Run(args, Environment());
    }
    // Module k's link, as the inventory names it.
    TData Link(std::size_t k) const {
        // The lock name is derived from this data, so kind, address and port must match the
        // inventory entry; otherwise the test would hold a different lock and press-b would be
        // written.
        TData data;
        SetDefaults(&data);
        data.ModuleAddress = 7;
        if (GetParam() == Path::Udp) {
            data.Kind = ikLanConverter;
            data.IpAddress = "127.0.0.1";
            data.UdpPort = sims[k]->Port();
        } else {
            data.Kind = ikStandardCom;
            data.ComPortNumber = static_cast<uint8_t>(k + 1);
        }
        return data;
    }
    // The log grows over the whole test, so the count is cumulative: press-b gives 0 after the
    // first restore and 32 after the second. The blanks around the pattern keep a longer command
    // number from matching.
    int Writes(std::size_t k) const {
        int writes = 0;
        for (const std::string& r : test_support::LoggedRequests(dir.Read(kNames[k] + ".log")))
            writes += Contains(r, " command=103 ") ? 1 : 0;
        return writes;
    }
    // The blank after the name keeps a longer name with the same start from matching. Without a
    // row the result is empty, and the caller's Contains check fails.
    static std::string Row(const CtlResult& r, const std::string& name) {
        for (const std::string& line : Lines(r.Out))
            if (line.rfind(name + " ", 0) == 0) return line;
        return std::string();
    }

    // Declared before sims and therefore destroyed after them: the simulators log into this
    // directory.
    TempDir dir;
    std::array<std::unique_ptr<SimProcess>, 2> sims;
};

TEST_P(FleetWrite, EachModuleIsWrittenUnderItsLockAndRecordedUnderItsName) {
    ASSERT_EQ(Fleet({"backup", dir.File("saved")}).ExitCode, 0);

    // press-b is being written by another program: it fails, naming that program, and
    // receives no write; press-a is written.
    ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
    // Environment() reaches the child alone, while ModuleLockName runs in this process, which is
    // why the port map is set here as well.
    platform::ModuleLock held;
    platform::LockHolder holder;
    std::string error;
    // The directory is the child's XDG_RUNTIME_DIR plus rq270, so both processes meet at one lock.
    // The name given here and this process's id are what the refusal must quote.
    ASSERT_EQ(held.Take({dir.File("run/rq270"), false}, ctl::ModuleLockName(Link(1)),
                        "rq270-studio", std::chrono::milliseconds(0), {}, holder, error),
              platform::ModuleLock::Outcome::Taken)
        << error;
    // One failed module makes the exit code 1 even though the other was written.
    const CtlResult refused = Fleet({"restore", dir.File("saved")});
    EXPECT_EQ(refused.ExitCode, 1) << refused.Out << refused.Err;
    EXPECT_TRUE(Contains(Row(refused, "press-a"), " done ")) << refused.Out;
    EXPECT_TRUE(Contains(Row(refused, "press-b"), "failed  ")) << refused.Out;
    EXPECT_TRUE(
        Contains(Row(refused, "press-b"), "the module is being written by rq270-studio (process " +
                                              std::to_string(::getpid()) + ") since "))
        << refused.Out;
    EXPECT_EQ(Writes(0), 32);
    EXPECT_EQ(Writes(1), 0);

    held.Release();
    // This run writes both modules again, which is why press-a ends with two records and press-b
    // with one.
    const CtlResult done = Fleet({"restore", dir.File("saved"), "--lock-wait", "5"});
    EXPECT_EQ(done.ExitCode, 0) << done.Out << done.Err;
    EXPECT_EQ(Writes(1), 32);

    // One record a module written, under its inventory name with its link beside it.
    std::vector<std::pair<std::string, std::string>> records;  // module, link
    // Each line is a JSON object of its own. The refused attempt on press-b leaves none: 1 record
    // from the first run and 2 from the second make 3.
    for (const std::string& line : Lines(dir.Read("state/rq270/writes.log"))) {
        ctl::JsonValue record;
        ASSERT_TRUE(ctl::ParseJson(line, record, error)) << error;
        EXPECT_EQ(record.StringAt("program"), "rq270ctl");
        EXPECT_EQ(record.StringAt("command"), "fleet restore");
        EXPECT_EQ(record.StringAt("outcome"), "done");
        ASSERT_NE(record.Find("items"), nullptr);
        EXPECT_EQ(record.Find("items")->Items.size(), rqlink::ConfigSettings().size() - 1)
            << "every setting but the address";
        records.emplace_back(record.StringAt("module"), record.StringAt("link"));
    }
    // The modules are written side by side: their records come in either order.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].first, "press-a") << "the first run wrote press-a alone";
    std::map<std::string, int> count;
    for (const auto& [module, link] : records) {
        ++count[module];
        const std::size_t k = module == "press-a" ? 0 : 1;
        const std::string expected = GetParam() == Path::Udp
                                         ? "RQ-1417 127.0.0.1:" + std::to_string(sims[k]->Port())
                                         : "COM" + std::to_string(k + 1);
        EXPECT_EQ(link, expected + ", address 7") << module;
    }
    EXPECT_EQ(count["press-a"], 2);
    EXPECT_EQ(count["press-b"], 1);
    const CtlResult audit = CtlProcess::Run({"audit", "--module", "press-b"}, Environment());
    EXPECT_EQ(Lines(audit.Out).size(), 2u) << audit.Out << audit.Err;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FleetWrite, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
