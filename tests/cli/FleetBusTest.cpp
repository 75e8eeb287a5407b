// The fleet against modules that share one bus: two modules of one inventory on one rq270-sim
// (one LAN converter, or one COM port), each asked at its own address and saved from its own
// memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CtlFixture.h"

namespace {

using namespace ctl_test;

class FleetBus : public CtlTest {};

TEST_P(FleetBus, BackupOfTwoModulesOnOneBusAsksEachAtItsOwnAddress) {
    // The oven's input 0 on the 4-20 mA range, its name its own; the press as it came.
    dir.Write("memory-8.txt", "0=6\n");
    StartBus({{8, {"--module-name", "Oven"}}});
    // The gateway's unit is nothing to a fleet command.
    dir.Write("plant.ini", InventoryEntry("press", 7) + InventoryEntry("oven", 8) + "unit = 20\n");
    const CtlResult r = CtlProcess::Run(
        {"fleet", "backup", dir.File("backups"), "--inventory", dir.File("plant.ini")},
        Environment());
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "2 modules: 2 done")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "RQ-270   v.1.03 into ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "Oven     v.1.03 into ")) << r.Out;

    // Each module got the whole backup's requests, at its own address, and nobody else any.
    const std::vector<std::string> press = RequestsTo(7);
    const std::vector<std::string> oven = RequestsTo(8);
    ASSERT_GE(press.size(), 3u);
    EXPECT_EQ(press.front(), "address=7 command=200 channel=0 b=00 00 00 00 00");
    std::vector<std::string> asAtEight;
    for (const std::string& request : press) asAtEight.push_back("address=8" + request.substr(9));
    EXPECT_EQ(oven, asAtEight);
    EXPECT_EQ(Requests().size(), press.size() + oven.size());

    // Each file holds its own module's memory.
    const std::string pressFile = dir.Read("backups/press.txt");
    const std::string ovenFile = dir.Read("backups/oven.txt");
    EXPECT_TRUE(Contains(pressFile, "\naddress = 7\n")) << pressFile;
    EXPECT_TRUE(Contains(pressFile, "\nain.0.range = 10V\n")) << pressFile;
    EXPECT_TRUE(Contains(ovenFile, "\naddress = 8\n")) << ovenFile;
    EXPECT_TRUE(Contains(ovenFile, "\nain.0.range = 4-20mA\n")) << ovenFile;
    EXPECT_EQ(Memory(8)[0], 6);
    EXPECT_EQ(Memory(7)[0], 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FleetBus, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
