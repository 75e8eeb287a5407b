// What becomes of a write to the module when it does not run to its end: a signal at a chosen
// byte, a calibration that fails, a closed standard output, a file that is not a backup.
// Against rq270-sim on both paths; the module's memory is read from its own file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CtlFixture.h"
#include "tests/support/HostileFiles.h"

namespace {

using namespace ctl_test;

class CtlWrite : public CtlTest {
  protected:
    // Fast, so that the many requests of these cases take little time on the pseudo-terminal.
    CtlWrite() { speed = 115200; }

    // Starts the module afresh on the memory kept in its file, with an empty traffic log.
    void Restart(std::vector<std::string> extra) {
        sim.Stop();
        std::remove(LogPath().c_str());
        StartModule(std::move(extra));
    }
    // True once the module has received the k-th write request (k = 0: any request).
    bool Received(int k) const {
        int writes = 0;
        for (const std::string& request : Requests()) {
            if (k == 0) return true;
            if (Contains(request, " command=103 ") && ++writes == k) return true;
        }
        return false;
    }
    // The lines of `config diff FILE`.
    std::vector<std::string> Diff(const std::string& file) const {
        const CtlResult r = Ctl({"config", "diff", file});
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.Err;
        return Lines(r.Out);
    }
};

// Every reply comes this late while a command is interrupted, so that the signal sent when
// the module has received a write lands while that byte is being written or read back.
constexpr const char* kReplyDelayMs = "120";

struct InterruptCase {
    const char* name;
    std::vector<std::string> before;   // config set after the backup (nothing when empty)
    std::vector<std::string> command;  // "FILE" stands for the backup
    int signal;
    int k;  // the signal goes when the module has received the k-th write (0: any request)
    int exit;
    int writes;                     // the writes the module received, each read back at once
    std::vector<std::string> said;  // parts of standard error; "FILE" as above
    std::vector<std::string> diff;  // what config diff FILE shows afterwards
};

const std::vector<std::string> kRestoreBefore = {"ain.0.range=5V", "ain.4.range=1V",
                                                 "cal.5.current=9"};
const std::vector<std::string> kSet = {"config", "set", "ain.2.unit=%", "dout.initial=0x80000001",
                                       "mem.45=9"};
const std::vector<std::string> kCalibrateBefore = {"ain.2.range=4-20mA", "cal.2.voltage=11"};
const std::vector<std::string> kCalibrate = {"calibrate", "2", "voltage", "9.5"};
const std::vector<std::string> kCalibratePutBack = {"ain.2.range: module 4-20mA, file 10V",
                                                    "cal.2.voltage: module 11, file 0"};
const char kPutBack[] =
    "the input's previous settings are put back, written and verified: ain.2.range = 4-20mA, "
    "ain.2.unit = V,mA, cal.2.voltage = 11";

// Restore writes 63, 62, 0-5, 16, the signal words and the constants, in that order; set
// the shared byte 2 (read first), dout.initial at 32, 35, 38, 41, then 45; calibrate reads
// 2 and 22, writes 2 and a zero at 22, measures and writes 22.
// clang-format off
const InterruptCase kInterrupts[] = {
    {"RestoreAfterTheAddress", kRestoreBefore, {"config", "restore", "FILE"}, SIGINT, 1, 130, 1,
     {"interrupted after 1 of 33 bytes, each written and verified; the last written was address "
      "(configuration address 63), nothing after it; rq270ctl config diff FILE shows what still "
      "differs from the file"},
     {"ain.0.range: module 5V, file 10V", "ain.4.range: module 1V, file 10V",
      "cal.5.current: module 9, file 0"}},
    {"RestoreAfterAin2", kRestoreBefore, {"config", "restore", "FILE"}, SIGTERM, 5, 130, 5,
     {"interrupted after 5 of 33 bytes", "ain.2.range/ain.2.unit (configuration address 2)"},
     {"ain.4.range: module 1V, file 10V", "cal.5.current: module 9, file 0"}},
    {"RestoreAfterAin4", kRestoreBefore, {"config", "restore", "FILE"}, SIGHUP, 7, 130, 7,
     {"interrupted after 7 of 33 bytes", "ain.4.range/ain.4.unit (configuration address 4)"},
     {"cal.5.current: module 9, file 0"}},
    {"SetWhileReadingTheSharedByte", {}, kSet, SIGINT, 0, 130, 0,
     {"interrupted before anything was written to the module"},
     {}},
    {"SetAfterTheSecondByte", {}, kSet, SIGINT, 2, 130, 2,
     {"interrupted after 2 of 6 bytes, each written and verified; the last written was "
      "dout.initial (configuration address 32), nothing after it; dout.initial is half written: "
      "the module holds 0x00000001 instead of 0x80000001; rq270ctl config show"},
     {"ain.2.unit: module %, file V,mA", "dout.initial: module 0x00000001, file 0x00000000"}},
    {"SetGoesOnThroughABrokenPipe", {}, kSet, SIGPIPE, 2, 0, 6,
     {},
     {"ain.2.unit: module %, file V,mA", "dout.initial: module 0x80000001, file 0x00000000"}},
    {"CalibrateBeforeItWrites", kCalibrateBefore, kCalibrate, SIGINT, 0, 130, 0,
     {"interrupted before anything was written; AIN2 is unchanged"},
     kCalibratePutBack},
    {"CalibrateAfterTheRange", kCalibrateBefore, kCalibrate, SIGINT, 1, 130, 3,
     {"interrupted while AIN2 was being calibrated", kPutBack},
     kCalibratePutBack},
    {"CalibrateAfterTheZeroConstant", kCalibrateBefore, kCalibrate, SIGTERM, 2, 130, 4,
     {"interrupted while AIN2 was being calibrated", kPutBack},
     kCalibratePutBack},
    {"CalibrateAfterTheConstant", kCalibrateBefore, kCalibrate, SIGINT, 3, 130, 3,
     {"interrupted, but the calibration had finished: cal.2.voltage = 22 is written and verified"},
     {"cal.2.voltage: module 22, file 0"}},
    {"WriteDout", {}, {"write", "dout", "0x105"}, SIGHUP, 0, 130, 0,
     {"interrupted, but DOUT 0x00000105 was written first"},
     {}},
    // The signal comes while the register is read, before it is cleared.
    {"ClearStatus", {}, {"clear-status"}, SIGINT, 0, 130, 0,
     {"interrupted before anything was written"},
     {}},
};
// clang-format on

std::string WithFile(std::string text, const std::string& file) {
    for (std::size_t at; (at = text.find("FILE")) != std::string::npos;) text.replace(at, 4, file);
    return text;
}

TEST_P(CtlWrite, ASignalStopsAWriteAfterTheByteBeingWrittenAndSaysHowFarItGot) {
    // Each case starts from the factory configuration, the one the backup holds.
    StartModule();
    const std::string file = dir.File("factory.txt");
    ASSERT_EQ(Ctl({"config", "backup", file}).ExitCode, 0);
    for (const InterruptCase& c : kInterrupts) {
        SCOPED_TRACE(c.name);
        std::remove(MemoryPath().c_str());
        Restart({"--ain", "2=9.3"});
        if (!c.before.empty()) {
            std::vector<std::string> set = {"config", "set"};
            set.insert(set.end(), c.before.begin(), c.before.end());
            ASSERT_EQ(Ctl(set).ExitCode, 0);
        }

        Restart({"--ain", "2=9.3", "--delay-ms", kReplyDelayMs});
        std::vector<std::string> command = {"--timeout", "5000", "--udp-timeout", "5000"};
        for (const std::string& word : c.command) command.push_back(WithFile(word, file));
        CtlProcess ctl;
        ASSERT_TRUE(ctl.Start(Args(command), Environment()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Received(c.k) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ctl.Signal(c.signal);
        const CtlResult r = ctl.Wait();
        EXPECT_EQ(r.ExitCode, c.exit) << r.Err;
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(r.Err, WithFile(part, file))) << r.Err;
        if (c.said.empty()) {
            EXPECT_TRUE(r.Err.empty()) << r.Err;
        }
        const std::vector<std::string> sent = Requests();
        int writes = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!Contains(sent[i], " command=103 ")) continue;
            ++writes;
            const std::string at = sent[i].substr(sent[i].find(" b=") + 3, 8);
            EXPECT_TRUE(i + 1 < sent.size() && Contains(sent[i + 1], " command=102 ") &&
                        Contains(sent[i + 1], " b=" + at))
                << "the write " << sent[i] << " is read back next";
        }
        EXPECT_EQ(writes, c.writes);

        Restart({});
        EXPECT_EQ(Diff(file), c.diff);
    }
}

// A calibration that fails puts back the input's range and constant, checked in the module's
// memory, and names what it could not put back.
TEST_P(CtlWrite, ACalibrationThatFailsPutsTheInputBack) {
    // Before: AIN2 4-20mA with unit V,mA (6), its voltage constant 11.
    const std::vector<std::string> putBack = {
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
        "address=7 command=103 channel=0 b=00 02 02 00 00",
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=103 channel=0 b=00 16 16 00 00",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
        "address=7 command=0 channel=2 b=00 00 00 00 00",
        "address=7 command=103 channel=0 b=00 02 02 06 06",
        "address=7 command=102 channel=0 b=00 02 02 00 00",
        "address=7 command=103 channel=0 b=00 16 16 0b 0b",
        "address=7 command=102 channel=0 b=00 16 16 00 00",
    };
    const struct {
        const char* name;
        std::vector<std::string> module;
        std::vector<std::string> said;
        std::vector<std::string> requests;
    } cases[] = {
        {"InputAtZeroVolts",
         {"--ain", "2=0"},
         {"AIN2 measures 0 V against the entered 9.5 V: more than 12 % apart", kPutBack},
         putBack},
        // The measurement's reply is lost, and again when it is asked once more.
        {"MeasurementUnanswered",
         {"--ain", "2=9.3", "--drop-reply", "7", "--drop-reply", "8"},
         {"cannot measure AIN2: the module did not answer within the time set", kPutBack},
         {putBack[0], putBack[1], putBack[2], putBack[3], putBack[4], putBack[5], putBack[6],
          putBack[6], putBack[7], putBack[8], putBack[9], putBack[10]}},
        // The range's read-back is lost twice (the 4th and 5th replies), and so is the
        // constant's read-back as it is put back (the 9th and 10th).
        {"PutBackUnanswered",
         {"--ain", "2=9.3", "--drop-reply", "4", "--drop-reply", "5", "--drop-reply", "9",
          "--drop-reply", "10"},
         {"writing ain.2.range/ain.2.unit (configuration address 2) failed: the module did not "
          "answer",
          "put back ain.2.range = 4-20mA, ain.2.unit = V,mA; could not put back cal.2.voltage "
          "(configuration address 22) = 11 (writing cal.2.voltage (configuration address 22) "
          "failed: the module did not answer within the time set",
          "); set by hand: rq270ctl config set mem.22=11"},
         {putBack[0], putBack[1], putBack[2], putBack[3], putBack[3], putBack[7], putBack[8],
          putBack[9], putBack[10], putBack[10]}},
        // The range's write is taken but its reply lost: a write is never asked again, the
        // calibration fails there and puts the range back.
        {"RangeWriteUnanswered",
         {"--ain", "2=9.3", "--drop-reply", "3"},
         {"writing ain.2.range/ain.2.unit (configuration address 2) failed: the module did not "
          "answer",
          kPutBack},
         {putBack[0], putBack[1], putBack[2], putBack[7], putBack[8], putBack[9], putBack[10]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("memory.txt", "2=6\n22=11\n");
        Restart(c.module);
        const CtlResult r = Ctl(kCalibrate);
        EXPECT_EQ(r.ExitCode, 1);
        for (const std::string& part : c.said) EXPECT_TRUE(Contains(r.Err, part)) << r.Err;
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(Memory()[2], 6);
        EXPECT_EQ(Memory()[22], 11);
    }
}

// --keep-address writes every byte but the address; a new address or speed is said to take
// effect at the module's next start.
TEST_P(CtlWrite, KeepAddressLeavesTheAddressAndSpeedChangesWaitForTheNextStart) {
    StartModule();
    const std::string file = dir.File("other.txt");
    ASSERT_EQ(Ctl({"config", "backup", file}).ExitCode, 0);
    std::string text = dir.Read("other.txt");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\naddress = 7\n", "\naddress = 9\n"},
          {"\nbaud = 115200\n", "\nbaud = 9600\n"}}) {
        ASSERT_TRUE(Contains(text, from));
        text.replace(text.find(from), from.size(), to);
    }
    dir.Write("other.txt", text);
    const std::size_t before = Requests().size();
    const CtlResult r = Ctl({"config", "restore", file, "--keep-address"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out,
                         "32 bytes written and verified; a new address or speed takes "
                         "effect at the module's next start"))
        << r.Out;
    const std::vector<std::string> all = Requests();
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    // The 32 bytes are read first (the log of writes' old values), then written and read back
    // each, then all 32 read once more.
    ASSERT_EQ(sent.size(), 32u + 64u + 32u);
    EXPECT_EQ(sent[0], "address=7 command=102 channel=0 b=00 3e 3e 00 00");
    EXPECT_EQ(sent[32], "address=7 command=103 channel=0 b=00 3e 3e 04 04") << "the speed first";
    for (std::size_t k = 96; k < sent.size(); ++k)
        EXPECT_TRUE(Contains(sent[k], " command=102 ")) << sent[k];
    for (const std::string& request : sent)
        EXPECT_FALSE(Contains(request, "b=00 3f 3f")) << request;
    EXPECT_EQ(Memory()[63], 7);
    EXPECT_EQ(Memory()[62], 4);

    const struct {
        std::string set;
        bool said;
    } sets[] = {
        {"baud=19200", true}, {"address=7", true}, {"mem.63=7", true}, {"ain.count=6", false}};
    for (const auto& s : sets) {
        const CtlResult set = Ctl({"config", "set", s.set});
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
        EXPECT_EQ(
            Contains(set.Out, "a new address or speed takes effect at the module's next start"),
            s.said)
            << s.set << ": " << set.Out;
    }
}

// A restore that the module does not take whole says what the module holds: a cell that
// loses its byte after the read-back fails the final read of every byte; a write whose reply
// is lost leaves that byte unknown and the word it belongs to half written, read back.
TEST_P(CtlWrite, ARestoreThatTheModuleDoesNotTakeWholeSaysWhatItHolds) {
    const struct {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> said;
        std::vector<std::string> diff;
    } cases[] = {
        {"ACellThatLosesItsByte",
         {"--fading-config", "22=5"},
         {"all 33 bytes were written and verified, but the final read found them otherwise; "
          "cal.2.voltage: the module holds 5, written was 0; rq270ctl config diff"},
         {"cal.2.voltage: module 5, file 0"}},
        // The 33 bytes read first for the log of writes; then address, speed, six inputs,
        // their number and the first byte of din.negation: the 54th reply is that of the write
        // of din.negation's second byte.
        {"AWriteWhoseReplyIsLost",
         {"--drop-reply", "54"},
         {"writing din.negation (configuration address 36) failed (",
          "10 of 33 bytes before it are written and verified, none after it; the module may or "
          "may not have taken that byte (86); din.negation is half written: the module holds "
          "0xAABB5678 instead of 0x12345678; rq270ctl config diff"},
         {"din.negation: module 0xAABB5678, file 0x12345678"}},
    };
    StartModule();
    const std::string file = dir.File("file.txt");
    ASSERT_EQ(Ctl({"config", "set", "din.negation=0x12345678"}).ExitCode, 0);
    ASSERT_EQ(Ctl({"config", "backup", file}).ExitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({});
        ASSERT_EQ(Ctl({"config", "set", "din.negation=0xAABBCCDD", "cal.2.voltage=0"}).ExitCode, 0);
        Restart(c.faults);
        const CtlResult r =
            Ctl({"--timeout", "300", "--udp-timeout", "300", "config", "restore", file});
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        for (const std::string& part : c.said) EXPECT_TRUE(Contains(r.Err, part)) << r.Err;
        Restart({});
        EXPECT_EQ(Diff(file), c.diff);
    }
}

// A reader of the output that went away neither stops a write nor goes unmentioned.
TEST_P(CtlWrite, AClosedStandardOutputIsReportedAfterTheWrite) {
    StartModule();
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.Start(Args({"config", "set", "ain.count=5", "cal.0.current=-3"}), Environment()));
    ctl.CloseOutput();
    const CtlResult r = ctl.Wait();
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "standard output could not be written")) << r.Err;
    EXPECT_EQ(Memory()[16], 5);
    EXPECT_EQ(Memory()[26], 253);
}

// A file named for reading that is no backup is refused as what it is, at once, before
// anything is sent; a backup behind a link, with a byte order mark or of exactly 1 MiB is read.
TEST_P(CtlWrite, HostileFilesAreRefusedAsWhatTheyAre) {
    constexpr int kBoundMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(hostile::kBound).count();
    StartModule();
    ASSERT_EQ(Ctl({"config", "backup", dir.File("good.txt")}).ExitCode, 0);
    const std::string good = dir.Read("good.txt");
    const int lines = static_cast<int>(Lines(good).size());
    std::vector<hostile::File> files(std::begin(hostile::kFiles), std::end(hostile::kFiles));
    files.push_back({"ByteOrderMark",
                     [](const std::string& path, const std::string& text) {
                         WriteFileBytes(path, "\xEF\xBB\xBF" + text);
                     },
                     true, "", false});
    files.push_back({"BinaryBytes",
                     [](const std::string& path, const std::string& text) {
                         WriteFileBytes(path, text + "ain.1\x01\x02\xFF\x1B[2J\n");
                     },
                     true, "", false});
    const std::map<std::string, std::string> said = {
        {"BadLine",
         "line " + std::to_string(lines + 1) + ": \"USB: /dev/ttyUSB0\" is not \"key = value\""},
        {"BinaryBytes",
         "line " + std::to_string(lines + 1) + ": \"ain.1\\x01\\x02\\xFF\\x1B[2J\" is not"},
        {"Fifo", "is a FIFO (named pipe), not a regular file"},
        {"LinkToDevZero", "is a device, not a regular file"},
        {"LinkToTerminal", "is a device, not a regular file"},
        {"Folder", "is a folder, not a file"},
        {"OverTheCap", "is larger than 1 MiB"},
    };
    for (const hostile::File& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.File(std::string("hostile-") + f.name);
        f.make(path, good);
        // Both commands read through one function: a file that is read is compared only.
        for (const char* command : {"diff", "restore"}) {
            if (said.count(f.name) == 0 && command == std::string("restore")) continue;
            const std::size_t before = Requests().size();
            // The child is killed at the bound (exit code -1), so a hang leaves nothing behind.
            const auto start = std::chrono::steady_clock::now();
            const CtlResult r =
                CtlProcess::Run(Args({"config", command, path}), Environment(), kBoundMs);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            hostile::Report(command, f, r.Err.empty() ? "read" : r.Err.substr(0, 60), ms);
            const auto found = said.find(f.name);
            if (found == said.end()) {
                EXPECT_EQ(r.ExitCode, 0) << r.Err;
                continue;
            }
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_TRUE(Contains(r.Err, path)) << r.Err;
            EXPECT_TRUE(Contains(r.Err, found->second)) << r.Err;
            EXPECT_EQ(r.Err.find_first_of("\x01\x02\x1B"), std::string::npos) << "no raw bytes";
            EXPECT_EQ(Requests().size(), before) << "nothing was sent";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlWrite, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
