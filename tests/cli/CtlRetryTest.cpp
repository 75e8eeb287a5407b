// A read whose reply is lost is asked once more before the module is failed, and counted in
// the link's health; a write or a clear never is, since the module may have taken it. Against
// rq270-sim dropping chosen replies, on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "tests/cli/CtlFixture.h"

namespace {

using namespace ctl_test;

class CtlRetry : public CtlTest {
  protected:
    CtlRetry() { speed = 115200; }

    // Starts the module afresh (its replies counted from 1 again) with an empty traffic log.
    void Restart(std::vector<std::string> extra) {
        sim.Stop();
        std::remove(LogPath().c_str());
        StartModule(std::move(extra));
    }
    // `command` waiting a second for each reply: a reply that comes late on a busy machine
    // would be asked again too and put the lost one off its place.
    CtlResult Patient(const std::vector<std::string>& command) const {
        std::vector<std::string> words = {"--timeout", "1000", "--udp-timeout", "1000"};
        words.insert(words.end(), command.begin(), command.end());
        return Ctl(words);
    }
};

std::string ReadConfigRequest(uint8_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "address=7 command=102 channel=0 b=00 %02x %02x 00 00",
                  address, address);
    return text;
}

TEST_P(CtlRetry, ABackupWhoseReplyIsLostAsksThatByteOnceMoreAndSucceeds) {
    // The fifth reply is lost: that of the second configuration byte, after the three identity
    // requests.
    StartModule({"--drop-reply", "5"});
    const std::string file = dir.File("backup.txt");
    const CtlResult r = Patient({"--stats", "config", "backup", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> sent = Requests();
    ASSERT_GE(sent.size(), 3u);
    std::vector<std::string> expected(sent.begin(), sent.begin() + 3);  // the identity
    const std::vector<uint8_t> addresses = rqlink::AllSettingAddresses();
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        expected.push_back(ReadConfigRequest(addresses[k]));
        if (k == 1) expected.push_back(ReadConfigRequest(addresses[k]));
    }
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(Contains(r.Err, ", timeouts 1, ")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "  retries 1 (reads asked once more after a timeout)\n")) << r.Err;
    EXPECT_EQ(Ctl({"config", "diff", file}).ExitCode, 0) << "the file holds what the module does";
}

// Each write finds its request in a run without faults; then the module, started afresh,
// loses that request's reply: the command fails, and the module received it once.
TEST_P(CtlRetry, AWriteOrAClearWhoseReplyIsLostIsNeverAskedAgain) {
    const struct {
        const char* name;
        std::vector<std::string> clean;
        std::vector<std::string> lost;
        const char* command;  // of the request whose reply is lost
    } cases[] = {
        {"ConfigSet",
         {"config", "set", "ain.0.range=2V"},
         {"config", "set", "ain.0.range=5V"},
         " command=103 "},
        {"WriteDout",
         {"write", "dout", "0x00000105"},
         {"write", "dout", "0x00000106"},
         " command=1 "},
        {"ClearStatus", {"clear-status"}, {"clear-status"}, " command=101 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({});
        ASSERT_EQ(Patient(c.clean).ExitCode, 0);
        const std::vector<std::string> clean = Requests();
        const auto write = std::find_if(clean.begin(), clean.end(), [&](const std::string& s) {
            return Contains(" " + s, c.command);
        });
        ASSERT_NE(write, clean.end());
        const std::size_t reply = static_cast<std::size_t>(write - clean.begin()) + 1;

        Restart({"--drop-reply", std::to_string(reply)});
        const CtlResult r = Patient(c.lost);
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "the module did not answer within the time set")) << r.Err;
        const std::vector<std::string> sent = Requests();
        ASSERT_GE(sent.size(), reply);
        EXPECT_TRUE(Contains(" " + sent[reply - 1], c.command)) << sent[reply - 1];
        EXPECT_EQ(std::count(sent.begin(), sent.end(), sent[reply - 1]), 1) << sent[reply - 1];
    }
}

// A scan's probe that goes unanswered is the scan's answer: it is asked once.
TEST_P(CtlRetry, AScanAsksAnUnansweredAddressOnce) {
    StartModule();
    // A wait of its own, so that a busy machine cannot make a probe miss the module's reply.
    const CtlResult r = Ctl({"--timeout", "300", "scan", "--addresses", "6-8", "--bauds",
                             std::to_string(speed), "--json"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "\"address\": 7")) << r.Out;
    std::vector<std::string> probed;
    for (const std::string& request : Requests())
        probed.push_back(request.substr(0, request.find(" channel=")));
    EXPECT_EQ(probed, (std::vector<std::string>{"address=6 command=200", "address=7 command=200",
                                                "address=7 command=200", "address=7 command=200",
                                                "address=8 command=200"}));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlRetry, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
