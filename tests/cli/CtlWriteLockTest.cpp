// One writer per module: against rq270-sim on both paths, two restores started together (one
// refused, the other leaving the module as its file), a writer that waits with --lock-wait and
// then writes after the first, and every writing command refused while another program holds
// the module's lock, naming it and sending nothing, while reads go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CtlFixture.h"

namespace {

using namespace ctl_test;
using Clock = std::chrono::steady_clock;

class CtlWriteLock : public CtlTest {
  protected:
    CtlWriteLock() { speed = 115200; }

    // Starts the module afresh on the memory kept in its file, with an empty traffic log.
    void Restart(std::vector<std::string> extra = {}) {
        sim.Stop();
        std::remove(LogPath().c_str());
        StartModule(std::move(extra));
    }
    // A backup of the module as it is, and one with some settings changed.
    void Files(const std::string& same, const std::string& changed) {
        ASSERT_EQ(Ctl({"config", "backup", dir.File(same)}).ExitCode, 0);
        ASSERT_EQ(Ctl({"config", "set", "ain.0.range=5V", "ain.4.range=1V", "cal.5.current=9",
                       "dout.initial=0x00FF00FF"})
                      .ExitCode,
                  0);
        ASSERT_EQ(Ctl({"config", "backup", dir.File(changed)}).ExitCode, 0);
    }
    // The bytes written among `requests`, "AA AA VV" each, in their order.
    std::vector<std::string> WritesOf(const std::vector<std::string>& requests) const {
        std::vector<std::string> writes;
        for (const std::string& r : requests)
            if (Contains(r, " command=103 ")) writes.push_back(r.substr(r.find(" b=") + 6, 8));
        return writes;
    }
};

// Read first, then written and verified each, then all read once more.
constexpr std::size_t kRestoreRequests = 33 + 2 * 33 + 33;

TEST_P(CtlWriteLock, OfTwoRestoresStartedTogetherOneIsRefusedAndTheOtherLeavesItsFile) {
    StartModule();
    Files("a.txt", "b.txt");
    // Slow replies: the first restore still writes when the second one starts.
    Restart({"--delay-ms", "20"});
    CtlProcess a;
    CtlProcess b;
    ASSERT_TRUE(a.Start(Args({"config", "restore", dir.File("a.txt")}), Environment()));
    ASSERT_TRUE(b.Start(Args({"config", "restore", dir.File("b.txt")}), Environment()));
    const pid_t pidA = a.Pid();
    const pid_t pidB = b.Pid();
    const CtlResult ra = a.Wait();
    const CtlResult rb = b.Wait();
    ASSERT_TRUE((ra.ExitCode == 0 && rb.ExitCode == 1) || (ra.ExitCode == 1 && rb.ExitCode == 0))
        << ra.ExitCode << ": " << ra.Err << "\n"
        << rb.ExitCode << ": " << rb.Err;
    const bool aWon = ra.ExitCode == 0;
    const CtlResult& refused = aWon ? rb : ra;
    const std::string file = aWon ? "a.txt" : "b.txt";
    const std::string other = aWon ? "b.txt" : "a.txt";
    EXPECT_TRUE(Contains(refused.Err, "the module is being written by rq270ctl (process " +
                                          std::to_string(aWon ? pidA : pidB) + ") since "))
        << refused.Err;
    EXPECT_TRUE(Contains(refused.Err, "; nothing was written")) << refused.Err;
    EXPECT_TRUE(refused.Out.empty()) << refused.Out;

    // The module received one restore alone: the winner's reads, then its writes.
    const std::vector<std::string> sent = Requests();
    EXPECT_EQ(sent.size(), kRestoreRequests);
    Restart();
    const std::vector<std::string> diffs = {"config", "diff", dir.File(file)};
    const CtlResult diff = Ctl(diffs);
    EXPECT_EQ(diff.ExitCode, 0) << diff.Out << diff.Err;
    EXPECT_EQ(Ctl({"config", "diff", dir.File(other)}).ExitCode, 1);
}

TEST_P(CtlWriteLock, LockWaitWaitsForTheFirstWriterAndThenWrites) {
    StartModule();
    Files("a.txt", "b.txt");
    Restart({"--delay-ms", "20"});
    CtlProcess first;
    ASSERT_TRUE(first.Start(Args({"config", "restore", dir.File("b.txt")}), Environment()));
    const pid_t firstPid = first.Pid();
    const auto bound = Clock::now() + std::chrono::seconds(20);
    while (Requests().empty() && Clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(Requests().empty());
    const auto start = Clock::now();
    const CtlResult second = Ctl({"config", "restore", dir.File("a.txt"), "--lock-wait", "60"});
    const CtlResult r = first.Wait();
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(500)) << "it waited";
    EXPECT_TRUE(Contains(second.Err, "the module is being written by rq270ctl (process " +
                                         std::to_string(firstPid) + ") since "))
        << second.Err;
    EXPECT_TRUE(Contains(second.Err, "; waiting up to 60 s")) << second.Err;

    // One restore after the other, none of their requests mixed.
    const std::vector<std::string> sent = Requests();
    ASSERT_EQ(sent.size(), 2 * kRestoreRequests);
    const std::vector<std::string> firstHalf(sent.begin(), sent.begin() + kRestoreRequests);
    const std::vector<std::string> secondHalf(sent.begin() + kRestoreRequests, sent.end());
    for (std::size_t k = 0; k < 33; ++k) {
        EXPECT_TRUE(Contains(firstHalf[k], " command=102 ")) << k;
        EXPECT_TRUE(Contains(secondHalf[k], " command=102 ")) << k;
    }
    EXPECT_EQ(WritesOf(firstHalf).size(), 33u);
    EXPECT_EQ(WritesOf(secondHalf).size(), 33u);
    EXPECT_NE(WritesOf(firstHalf), WritesOf(secondHalf)) << "b's bytes, then a's";
    Restart();
    EXPECT_EQ(Ctl({"config", "diff", dir.File("a.txt")}).ExitCode, 0);
}

TEST_P(CtlWriteLock, EveryWriterIsRefusedNamingTheHolderAndSendsNothingWhileReadsGoOn) {
    StartModule({"--ain", "2=9.4", "--status", "0x5"});
    ASSERT_EQ(Ctl({"config", "backup", dir.File("a.txt")}).ExitCode, 0);
    Restart({"--ain", "2=9.4", "--status", "0x5"});
    platform::ModuleLock held;
    HoldModuleLock(held, "rq270-studio");
    const std::string holder = "the module is being written by rq270-studio (process " +
                               std::to_string(::getpid()) + ") since ";
    const std::vector<std::vector<std::string>> writers = {
        {"config", "restore", dir.File("a.txt")},
        {"config", "set", "ain.0.range=5V"},
        {"calibrate", "2", "voltage", "9.5"},
        {"write", "dout", "0x105"},
        {"clear-status"},
    };
    for (const std::vector<std::string>& command : writers) {
        SCOPED_TRACE(command.front());
        const CtlResult r = Ctl(command);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err.rfind("rq270ctl: " + holder, 0), 0u) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "; nothing was written (--lock-wait SECONDS waits for it)\n"))
            << r.Err;
        EXPECT_EQ(Requests(), std::vector<std::string>{}) << "the module received nothing";
    }
    // A bounded wait ends refused, having sent nothing either.
    const auto start = Clock::now();
    const CtlResult waited = Ctl({"config", "set", "ain.0.range=5V", "--lock-wait", "0.5"});
    EXPECT_EQ(waited.ExitCode, 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(Contains(waited.Err, holder)) << waited.Err;
    EXPECT_TRUE(Contains(waited.Err, "; waiting up to 0.5 s")) << waited.Err;
    EXPECT_TRUE(Contains(waited.Err, "; waited 0.5 s, nothing was written")) << waited.Err;
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Ctl({"config", "set", "ain.0.range=5V", "--lock-wait", "x"}).ExitCode, 2);
    EXPECT_EQ(Ctl({"config", "set", "ain.0.range=5V", "--lock-wait", "3601"}).ExitCode, 2);
    // Ctrl+C ends a wait at once, nothing written.
    CtlProcess waiting;
    ASSERT_TRUE(waiting.Start(Args({"write", "dout", "0x1", "--lock-wait", "60"}), Environment()));
    // Once it catches SIGINT (it does before it takes the lock), Ctrl+C is its own to handle.
    const auto catches = [&] {
        std::istringstream status(
            ReadFileBytes("/proc/" + std::to_string(waiting.Pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
        return false;
    };
    const auto bound = Clock::now() + std::chrono::seconds(20);
    while (!catches() && Clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    waiting.Interrupt();
    const CtlResult interrupted = waiting.Wait(20000);
    EXPECT_EQ(interrupted.ExitCode, 130) << interrupted.Err;
    EXPECT_TRUE(Contains(interrupted.Err, "interrupted while waiting: " + holder))
        << interrupted.Err;
    EXPECT_TRUE(Requests().empty());

    // Reads take no lock and wait for none.
    EXPECT_EQ(Ctl({"config", "diff", dir.File("a.txt")}).ExitCode, 0);
    EXPECT_EQ(Ctl({"read", "status"}).ExitCode, 0);
    EXPECT_FALSE(Requests().empty());

    // Let go, the same write goes through.
    held.Release();
    const CtlResult set = Ctl({"config", "set", "ain.0.range=5V"});
    EXPECT_EQ(set.ExitCode, 0) << set.Err;
    EXPECT_EQ(Memory()[0], 1);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlWriteLock, testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
