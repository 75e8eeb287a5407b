// rq270-sim as a bus of three modules on one transport, over loopback UDP and over the
// pseudo-terminal: each answers its own address from its own memory and file, an address
// nobody has stays unanswered, and one module silenced leaves the others answering.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/LinkPath.h"
#include "tests/support/RequestLog.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using simtest::Request;
using test_support::Path;
using test_support::PathName;

constexpr uint32_t kRate = 19200;         // the bus's (baud code 5)
constexpr int kNoReplyWaitMs = 300;       // far beyond a reply's time at kRate
const std::vector<int> kBus = {3, 5, 9};  // the first module, then two put beside it

// A client of the bus on the test's path: the LAN converter's datagrams or the serial line.
class BusClient {
  public:
    BusClient(Path path, const SimProcess& sim, uint32_t rate = kRate) {
        if (path == Path::Udp)
            udp_.emplace(sim.Port());
        else
            pty_.emplace(sim.PtyPath(), rate);
    }
    // The reply to `request`, or nothing within `waitMs`. Each request has a tag of its own
    // (and over UDP a transaction number), so a reply is known for the one it answers.
    std::optional<drivers::ReplyFrame> Ask(const drivers::RequestFrame& request,
                                           int waitMs = simtest::kReplyWaitMs) {
        const uint8_t tag = ++tag_;
        if (udp_) {
            udp_->Send(tag, request, tag);
            const auto reply = udp_->Receive(waitMs);
            if (!reply) return std::nullopt;
            EXPECT_EQ(reply->Transaction, tag);
            EXPECT_EQ(reply->Echo.Tag, tag);
            return reply->Frame;
        }
        pty_->Send(request, tag);
        const auto reply = pty_->Receive(waitMs);
        if (reply) {
            EXPECT_EQ(pty_->LastEcho().Tag, tag);
        }
        return reply;
    }

  private:
    std::optional<simtest::UdpClient> udp_;
    std::optional<simtest::PtyClient> pty_;
    uint8_t tag_ = 0x40;
};

class SimBus : public testing::TestWithParam<Path> {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Valid()); }

    // The modules of kBus at kRate, each its memory in its own file, logging the traffic;
    // `own` adds options to the module of an address.
    void Start(std::map<int, std::vector<std::string>> own = {}) {
        std::vector<std::string> args = {"--baud-code", "5", "--log", dir.File("bus.log")};
        for (const int address : kBus) {
            args.insert(args.end(), {address == kBus.front() ? "--address" : "--module",
                                     std::to_string(address), "--config", Memory(address)});
            args.insert(args.end(), own[address].begin(), own[address].end());
        }
        if (GetParam() == Path::Pty) args.push_back("--pty");
        ASSERT_TRUE(sim.Start(args, GetParam() == Path::Udp)) << sim.Error();
    }
    std::string Memory(int address) const {
        return dir.File("module" + std::to_string(address) + ".cfg");
    }
    // Sends console commands, then waits until the console has run them all.
    void Console(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) ASSERT_TRUE(sim.Console(line));
        ASSERT_TRUE(sim.Console("modules"));
        std::string line;
        bool listed = false;
        while (!listed && sim.ReadLine(line)) listed = line.find(" address 9, ") == 1;
        ASSERT_TRUE(listed) << "the console's list of modules";
    }
    std::vector<std::string> Requests() const {
        return test_support::LoggedRequests(dir.Read("bus.log"));
    }
    // Whether the module at `address` answers a status request (under its own address).
    bool Answers(BusClient& client, int address) {
        const auto reply =
            client.Ask(Request(static_cast<uint8_t>(address), ReadStatus, 0), kNoReplyWaitMs);
        if (reply) {
            EXPECT_EQ(reply->Address, address);
        }
        return reply.has_value();
    }

    TempDir dir;
    SimProcess sim;
};

TEST_P(SimBus, EachModuleAnswersItsOwnAddressFromItsOwnMemory) {
    Start({{5, {"--module-name", "Pump-5"}}});
    {
        BusClient client(GetParam(), sim);
        for (const int address : kBus) {
            SCOPED_TRACE(address);
            const auto name = client.Ask(Request(static_cast<uint8_t>(address), ReadIdentity, 0));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->Address, address);
            EXPECT_EQ(name->Data, address == 5 ? (std::array<uint8_t, 4>{'P', 'u', 'm', 'p'})
                                               : (std::array<uint8_t, 4>{'R', 'Q', '-', '2'}));
        }
        const auto written = client.Ask(Request(5, WriteConfig, 0, {0, 20, 20, 0xF5, 0xF5}));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->Data[2], 0xF5);
        for (const int address : kBus) {
            SCOPED_TRACE(address);
            const auto read = client.Ask(
                Request(static_cast<uint8_t>(address), ReadConfig, 0, {0, 20, 20, 0, 0}));
            ASSERT_TRUE(read);
            EXPECT_EQ(read->Data[2], address == 5 ? 0xF5 : 0x00);
            // Each module counts its own replies: the identity, the write, then this one.
            EXPECT_EQ(read->Extra, address == 5 ? 3 : 2);
        }
    }
    sim.Stop();
    // Each module keeps its own file, its own address in it.
    for (const int address : kBus) {
        SCOPED_TRACE(address);
        const std::string text = ReadFileBytes(Memory(address));
        EXPECT_NE(text.find("\n63=" + std::to_string(address) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(address == 5 ? "\n20=245\n" : "\n20=0\n"), std::string::npos) << text;
    }
    // Started again, each module has its memory back from its own file.
    Start();
    BusClient client(GetParam(), sim);
    for (const int address : kBus) {
        const auto read =
            client.Ask(Request(static_cast<uint8_t>(address), ReadConfig, 0, {0, 20, 20, 0, 0}));
        ASSERT_TRUE(read) << address;
        EXPECT_EQ(read->Data[2], address == 5 ? 0xF5 : 0x00) << address;
    }
}

TEST_P(SimBus, AnAddressNobodyHasGetsNoReply) {
    Start();
    BusClient client(GetParam(), sim);
    EXPECT_FALSE(client.Ask(Request(4, ReadStatus, 0), kNoReplyWaitMs));
    EXPECT_FALSE(client.Ask(Request(1, ReadStatus, 0), kNoReplyWaitMs));  // the factory's
    // The next reply is the next request's: nothing came late for the others.
    const auto reply = client.Ask(Request(9, ReadStatus, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Address, 9);
    EXPECT_EQ(Requests(), (std::vector<std::string>{
                              "address=4 command=100 channel=0 b=00 00 00 00 00",
                              "address=1 command=100 channel=0 b=00 00 00 00 00",
                              "address=9 command=100 channel=0 b=00 00 00 00 00",
                          }));
    EXPECT_NE(dir.Read("bus.log").find(" no reply: no module has address 4\n"), std::string::npos)
        << dir.Read("bus.log");
}

// A silent module is as one switched off: it takes nothing (a write to it is not kept) and
// answers nothing, and the others answer as before; the console silences and wakes any one.
TEST_P(SimBus, OneSilentModuleLeavesTheOthersAnswering) {
    Start({{5, {"--silent"}}});
    BusClient client(GetParam(), sim);
    EXPECT_TRUE(Answers(client, 3));
    EXPECT_FALSE(Answers(client, 5));
    EXPECT_TRUE(Answers(client, 9));
    EXPECT_FALSE(client.Ask(Request(5, WriteConfig, 0, {0, 20, 20, 0xF5, 0xF5}), kNoReplyWaitMs));

    Console({"module 5", "answer", "module 3", "silent"});
    EXPECT_FALSE(Answers(client, 3));
    EXPECT_TRUE(Answers(client, 5));
    EXPECT_TRUE(Answers(client, 9));
    const auto read = client.Ask(Request(5, ReadConfig, 0, {0, 20, 20, 0, 0}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Data[2], 0x00);  // the write while it was silent never reached it
    // The console's other commands act on the module chosen.
    Console({"status 0x72"});
    Console({"module 9", "status 0x09"});
    const auto status = client.Ask(Request(9, ReadStatus, 0));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Data[0], 0x09);
    Console({"module 3", "answer"});
    const auto first = client.Ask(Request(3, ReadStatus, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Data[0], 0x72);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, SimBus, testing::Values(Path::Udp, Path::Pty), PathName);

// On the serial line a module hears only what comes at its own speed, as on a real bus;
// a module put on the bus takes the first module's speed unless it is given its own.
TEST(SimBusLine, AModuleHearsOnlyItsOwnSpeed) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(
        {"--pty", "--baud-code", "5", "--module", "5", "--module", "9", "--baud-code", "3"}, false))
        << sim.Error();
    simtest::PtyClient fast(sim.PtyPath(), 19200);
    ASSERT_TRUE(fast.Open());
    const auto heard = [](simtest::PtyClient& line, uint8_t address) {
        line.Send(Request(address, ReadStatus, 0));
        const auto reply = line.Receive(kNoReplyWaitMs);
        return reply.has_value() && reply->Address == address;
    };
    EXPECT_TRUE(heard(fast, 1));
    EXPECT_TRUE(heard(fast, 5));
    EXPECT_FALSE(heard(fast, 9));
    simtest::PtyClient slow(sim.PtyPath(), 4800);
    ASSERT_TRUE(slow.Open());
    EXPECT_TRUE(heard(slow, 9));
    EXPECT_FALSE(heard(slow, 1));
    EXPECT_FALSE(heard(slow, 5));
}

TEST(SimBusLine, TwoModulesAtOneAddressDoNotStart) {
    TempDir dir;
    dir.Write("m.cfg", "63=3\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--address", "3", "--module", "3"},
        {"--module", "1"},  // the factory's address
        {"--address", "3", "--module", "5", "--also-address", "3"},
        {"--config", dir.File("m.cfg"), "--module", "3"},  // the first's address from its file
    };
    for (const auto& args : cases) {
        SimProcess sim;
        EXPECT_FALSE(sim.Start(args)) << args.back();
        EXPECT_NE(sim.Error().find("(exit code 1)"), std::string::npos) << sim.Error();
    }
}

}  // namespace
