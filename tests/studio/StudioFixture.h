#pragma once
// rq270-studio's window against rq270-sim over loopback UDP through the real LAN converter
// library: the module logs its traffic, so a test checks the exact requests it received.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTest>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "tests/support/RequestLog.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

// Waits while the event loop runs until `condition` holds; fails the test when it does not
// within `ms` (Qt Test's own waiting macros would return without telling GoogleTest).
#define STUDIO_WAIT_FOR(condition, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition
// The same until the text `actual` is `expected`, showing the text it had.
#define STUDIO_WAIT_EQ(actual, expected, ms)                                 \
    ASSERT_TRUE(QTest::qWaitFor([&] { return (actual) == (expected); }, ms)) \
        << #actual " is " << (actual).toStdString()

namespace studio_test {

using test_support::Lines;

class StudioFixture : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }

    // The virtual module at address 1 with `extra` options, its memory in the test's folder.
    void StartModule(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--log", LogPath(), "--config", dir.File("memory.txt")};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }
    // The link settings of the module: LAN converter at its port, `address`, 115200 Bd (the
    // shortest reply timeout).
    TData Settings(uint8_t address = 1) const {
        return SimLinkSettings(sim.Port(), address, 115200, 300);
    }
    // rq270ctl against the module at address 1, 115200 Bd; returns its exit code, its output in
    // `out`.
    int Ctl(const std::string& command, std::string* out = nullptr) const {
        const std::string ctl =
            SimProcess::ProgramPath().substr(0, SimProcess::ProgramPath().rfind('/')) +
            "/rq270ctl --lan 127.0.0.1:" + std::to_string(sim.Port()) +
            " --address 1 --baud 115200 " + command + " 2>&1";
        std::string output;
        int status = -1;
        if (std::FILE* pipe = ::popen(ctl.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
            status = ::pclose(pipe);
        }
        if (out != nullptr) *out = output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string LogPath() const { return dir.File("traffic.log"); }
    // The requests the module received so far, "address=1 command=200 channel=0 b=..." each.
    std::vector<std::string> Requests() const {
        return test_support::LoggedRequests(dir.Read("traffic.log"));
    }

    TempDir dir;
    SimProcess sim;
};

// The three identity requests at `address`, as the module logs them.
inline std::vector<std::string> IdentityRequests(int address) {
    const std::string a = "address=" + std::to_string(address);
    return {a + " command=200 channel=0 b=00 00 00 00 00",
            a + " command=200 channel=1 b=01 00 00 00 00",
            a + " command=200 channel=2 b=02 00 00 00 00"};
}

}  // namespace studio_test
