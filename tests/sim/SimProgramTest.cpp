// rq270-sim as a process: its ready line, requests over loopback UDP and the
// pseudo-terminal, fault options, the console, the configuration file across a restart,
// malformed input and signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using simtest::Request;
using simtest::UdpClient;

// Runs rq270-sim as a child process in each test and judges it from outside: by its replies, its
// printed lines, its exit status and the files it leaves. SimProcess starts the program with the
// given options and waits for its ready line; the port or terminal path found there then feeds a
// UdpClient or PtyClient, which sends requests and decodes replies. Where a test expects silence,
// it sends a request that must be answered afterwards and checks that this answer comes first, so
// no timeout has to run out. Files and links are checked after the process has ended when the
// check concerns what it saves or removes at exit.
TEST(SimProgram, ReadyLineAndRequestsOverUdp) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--module-name", "Modul Ř", "--ain", "1=-3.21", "--din", "0x0000FF01"}))
        << sim.Error();
    EXPECT_TRUE(std::regex_match(sim.ReadyLine(), std::regex("ready udp=127\\.0\\.0\\.1:[0-9]+")))
        << sim.ReadyLine();
    ASSERT_NE(sim.Port(), 0);
    EXPECT_TRUE(sim.PtyPath().empty());

    UdpClient client(sim.Port());
    // The last argument picks a group of four characters: "Modul Ř" splits into "Modu" (0) and "l
    // Ř " (1), the final space being padding.
    client.Send(0x0102, Request(1, ReadIdentity, 1), 0xC4);
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::None);
    EXPECT_EQ(reply->Transaction, 0x0102);
    // The reply repeats the request's tag and command.
    EXPECT_EQ(reply->Echo, (drivers::Echo{0xC4, ReadIdentity}));
    // The name comes in UTF-8 and is kept in Windows-1250 ("Ř" is 0xD8).
    EXPECT_EQ(reply->Frame, (drivers::ReplyFrame{1, 0, 1, {'l', ' ', 0xD8, ' '}}));

    client.Send(2, Request(1, ReadChannel, 1));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    const auto& d = reply->Frame.Data;
    EXPECT_DOUBLE_EQ(DecodeValue(d[0], d[1], d[2], d[3]), -3.21);

    client.Send(3, Request(1, ReadChannel, kDigitalChannel));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    // The terminals were set to 0x0000FF01; inverted that is 0xFFFF00FE, sent with the lowest byte
    // first as FE 00 FF FF.
    EXPECT_EQ(reply->Frame.Data, (std::array<uint8_t, 4>{0xFE, 0x00, 0xFF, 0xFF}));

    // Stop returns a wait status, not an exit code, so WIFEXITED has to hold before WEXITSTATUS
    // means anything; a death by signal fails here.
    const int status = sim.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(SimProgram, DroppedReplyNeverArrives) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--drop", "2"})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Transaction, 1);
    // The second reply is dropped: the next datagram is the answer to the third request.
    client.Send(2, Request(1, ReadStatus, 0));
    // Sent without waiting for an answer to request 2. If the drop failed, transaction 2 would be
    // first in the queue and the check below would see it.
    client.Send(3, Request(1, ReadStatus, 0));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Transaction, 3);
    EXPECT_EQ(reply->Frame.Extra, 3);  // the module did answer the second one
}

// Two independent faults on one run: the foreign address applies from the first reply, whose CRC
// still matches, while the corruption hits the second.
TEST(SimProgram, CorruptedAndMisaddressedReplies) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--corrupt", "2", "--foreign-address", "9"})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::None);
    // The frame is intact and only its sender is wrong, so a client has to compare the address
    // itself; the CRC does not reveal it.
    EXPECT_EQ(reply->Frame.Address, 9);
    client.Send(2, Request(1, ReadStatus, 0));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::BadCrc);
    // The transaction number survives the corruption, so the damaged reply can still be matched to
    // its request.
    EXPECT_EQ(reply->Transaction, 2);
}

TEST(SimProgram, ConsoleSetsInputs) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({})) << sim.Error();
    ASSERT_TRUE(sim.Console("din 0x80000001"));
    ASSERT_TRUE(sim.Console("status 0x72"));
    ASSERT_TRUE(sim.Console("show"));
    // "show" answers after the commands before it, so the module has them by then.
    std::string line;
    // Skips the other lines that "show" prints before the DIN line; a failed read ends the loop
    // with shown still false.
    bool shown = false;
    while (!shown && sim.ReadLine(line)) shown = line.rfind("DIN ", 0) == 0;
    ASSERT_TRUE(shown);
    // DIN is printed as the terminals were set, without the inversion seen when reading over UDP,
    // while DOUT shows the written 0x00000000 inverted to all ones.
    EXPECT_EQ(line, "DIN 0x80000001, DOUT 0xFFFFFFFF (written 0x00000000), status 0x00000072");
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Data, (std::array<uint8_t, 4>{0x72, 0, 0, 0}));
}

// The inputs move on their own: polled until they have (no fixed wait), each reading is a
// value the signal can take.
TEST(SimProgram, InputsMoveByThemselves) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--ain", "0=ramp:5:2", "--din", "0x00FF0000", "--din-walk", "0.02"}))
        << sim.Error();
    UdpClient client(sim.Port());
    // Sets, so that a repeated reading adds nothing: three entries mean the signal really took
    // three different values.
    std::set<double> analog;
    std::set<uint32_t> walked;
    uint16_t transaction = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline only bounds a failing run: if an input stands still, the loop ends and the size
    // checks after it fail instead of the test hanging.
    while ((analog.size() < 3 || walked.size() < 3) &&
           std::chrono::steady_clock::now() < deadline) {
        client.Send(++transaction, Request(1, ReadChannel, 0));
        auto reply = client.Receive();
        ASSERT_TRUE(reply);
        const auto& a = reply->Frame.Data;
        const double value = DecodeValue(a[0], a[1], a[2], a[3]);
        EXPECT_GE(value, -5.0);
        EXPECT_LE(value, 5.0);
        analog.insert(value);
        client.Send(++transaction, Request(1, ReadChannel, kDigitalChannel));
        reply = client.Receive();
        ASSERT_TRUE(reply);
        const auto& d = reply->Frame.Data;
        // Factory negation inverts every input: undo it to see the terminals.
        const uint32_t terminals = ~SignalWordFromBytes(d[0], d[1], d[2], d[3]);
        // XOR with the starting pattern leaves only the bits that differ. With terminals at
        // 0x00FE0000 the result is 0x00010000, so bit 16 is the one that was flipped.
        const uint32_t bit = terminals ^ 0x00FF0000u;
        // bit & (bit - 1) clears the lowest set bit, so it is zero for a single bit but also for
        // none at all; the next check excludes that second case.
        EXPECT_EQ(bit & (bit - 1), 0u) << std::hex << terminals;  // exactly one bit flipped
        EXPECT_NE(bit, 0u);
        walked.insert(bit);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // pacing, not a wait
    }
    EXPECT_GE(analog.size(), 3u);
    EXPECT_GE(walked.size(), 3u);
}

TEST(SimProgram, ConsoleDropsAnOverLongLineWholeAndGoesOn) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({})) << sim.Error();
    // The end of an over-long line is no command, and a megabyte is one line, reported once.
    ASSERT_TRUE(sim.Console(std::string(4608, 'A') + "din 0xDEAD"));
    // 1 << 20 is 1048576 characters, 256 times the limit, so a reader that complained once per
    // full buffer would print many complaints instead of one.
    ASSERT_TRUE(sim.Console(std::string(1 << 20, 'x')));
    ASSERT_TRUE(sim.Console("status 0x72"));
    ASSERT_TRUE(sim.Console("show"));
    std::vector<std::string> complaints;
    std::string line;
    // Complaints are collected up to the DIN line, which answers the last command, so those for
    // both long lines have been read by then.
    while (sim.ReadLine(line) && line.rfind("DIN ", 0) != 0) {
        if (line.rfind("? ", 0) == 0) complaints.push_back(line);
    }
    // DIN still zero shows the tail was not run; status 0x72 shows that commands after the dropped
    // lines still work.
    EXPECT_EQ(line, "DIN 0x00000000, DOUT 0xFFFFFFFF (written 0x00000000), status 0x00000072");
    EXPECT_EQ(complaints,
              std::vector<std::string>(2, "? line longer than 4096 characters dropped"));
}

TEST(SimProgram, ConfigFileKeepsANewAddressForTheNextStart) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string config = dir.File("module.cfg");
    {
        // Lives only in this block, so the first instance is gone before the file is inspected and
        // the second one starts on it.
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--config", config})) << sim.Error();
        UdpClient client(sim.Port());
        // Parameter 63 is the module's address. The request carries both the parameter number and
        // the new value twice.
        client.Send(1, Request(1, WriteConfig, 0, {0, 63, 63, 7, 7}));
        auto reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Frame.Status, 0);
        // Still address 1 until the next start.
        client.Send(2, Request(1, ReadConfig, 0, {0, 63, 63, 0, 0}));
        reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Frame.Address, 1);
        // The stored address already reads back as 7 while the reply itself still comes from 1:
        // the stored and the active address differ until a restart.
        EXPECT_EQ(reply->Frame.Data[2], 7);
    }
    const std::string text = ReadFileBytes(config);
    // The newlines on both sides pin the whole line, so neither "163=7" nor "63=70" would match.
    EXPECT_NE(text.find("\n63=7\n"), std::string::npos) << text;

    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--config", config})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));  // the old address: no answer
    client.Send(2, Request(7, ReadStatus, 0));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Transaction, 2);
    EXPECT_EQ(reply->Frame.Address, 7);
}

TEST(SimProgram, AddressOptionOverridesTheFile) {
    TempDir dir;
    const std::string config = dir.File("module.cfg");
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before the program opens it.
    std::ofstream(config) << "63=7\n62=6\n";
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--config", config, "--address", "12"})) << sim.Error();
    UdpClient client(sim.Port());
    // Addressed to 12, so any reply at all proves the option won over the file's 63=7; parameter
    // 62 then shows that the file was read too.
    client.Send(1, Request(12, ReadConfig, 0, {0, 62, 62, 0, 0}));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Data[2], 6);  // the rest of the file is kept
    sim.Stop();
    const std::string text = ReadFileBytes(config);
    // The option is not just for this run: its address replaces the 7 in the saved file.
    EXPECT_NE(text.find("\n63=12\n"), std::string::npos) << text;
}

TEST(SimProgram, RequestsOverThePseudoTerminal) {
    TempDir dir;
    const std::string link = dir.File("ttyRQ");
    SimProcess sim;
    // The second argument turns UDP off, hence the port of 0 checked next.
    ASSERT_TRUE(sim.Start({"--pty-link", link, "--baud-code", "5"}, false)) << sim.Error();
    EXPECT_EQ(sim.Port(), 0);
    ASSERT_FALSE(sim.PtyPath().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.PtyPath());
    {
        // The client's speed has to agree with baud code 5, which is 19200 Bd; at another speed
        // the module does not answer.
        simtest::PtyClient port(link, 19200);
        ASSERT_TRUE(port.Open());
        port.Send(Request(1, ReadIdentity, 2), 0x5A);
        const auto reply = port.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, (drivers::ReplyFrame{1, 0, 1, {'1', '.', '0', '3'}}));
        EXPECT_EQ(port.LastEcho(), (drivers::Echo{0x5A, ReadIdentity}));
    }
    sim.Stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));  // removed at exit
}

TEST(SimProgram, PtyLinkNeverReplacesAFileThatIsNoLink) {
    TempDir dir;
    const std::string notes = dir.File("notes.txt");
    WriteFileBytes(notes, "my notes\n");
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
    // A regular file and a directory both occupy the link's path; the start has to fail with both
    // left as they were.
    for (const std::string& path : {notes, dir.File("folder")}) {
        SCOPED_TRACE(path);
        SimProcess sim;
        EXPECT_FALSE(sim.Start({"--pty-link", path}, false));
        // Exit code 1 marks a start that failed on what it found; a bad command line gives 2
        // instead.
        EXPECT_NE(sim.Error().find("(exit code 1)"), std::string::npos) << sim.Error();
    }
    EXPECT_EQ(ReadFileBytes(notes), "my notes\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST(SimProgram, PtyLinkTakenOverByASecondInstanceStaysItsLink) {
    TempDir dir;
    const std::string link = dir.File("ttyRQ");
    // An existing symbolic link may be replaced, even one pointing elsewhere, unlike the file and
    // the folder in the test above.
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);  // a link left by an earlier run
    SimProcess first;
    ASSERT_TRUE(first.Start({"--pty-link", link}, false)) << first.Error();
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.PtyPath());
    SimProcess second;
    ASSERT_TRUE(second.Start({"--pty-link", link}, false)) << second.Error();
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), second.PtyPath());
    // At exit the program may remove the link only while it still points to its own terminal;
    // removing it by name alone would cut off the second instance.
    first.Stop();  // the link is no longer its own
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), second.PtyPath());
    second.Stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(SimProgram, ConfigFileIsNeverWrittenThroughAPlantedLink) {
    TempDir dir;
    const std::string config = dir.File("sim.cfg");
    WriteFileBytes(dir.File("target"), "precious\n");
    // Occupies the configuration's name plus ".tmp", where a save through a temporary file might
    // write. Following the link would overwrite the target.
    ASSERT_EQ(::symlink(dir.File("target").c_str(), (config + ".tmp").c_str()), 0);
    SimProcess sim;
    // No configuration file exists yet, and the address option gives the program a value to save.
    ASSERT_TRUE(sim.Start({"--config", config, "--address", "9"})) << sim.Error();
    sim.Stop();
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "precious\n");
    // The save has to succeed without using or removing the link that was already there.
    EXPECT_TRUE(std::filesystem::is_symlink(config + ".tmp"));
    EXPECT_NE(ReadFileBytes(config).find("\n63=9\n"), std::string::npos);
}

// --config through a symbolic link: the module's writes reach the link's target, the link
// stays, and the next start reads them from there.
TEST(SimProgram, ConfigFileBehindALinkIsSavedToItsTarget) {
    TempDir dir;
    const std::string target = dir.File("module.cfg");
    const std::string link = dir.File("current.cfg");
    WriteFileBytes(target, "63=7\n");
    // A relative target is resolved from the link's own directory, not from the working directory
    // of the program.
    ASSERT_EQ(::symlink("module.cfg", link.c_str()), 0);
    {
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--config", link})) << sim.Error();
        UdpClient client(sim.Port());
        client.Send(1, Request(7, WriteConfig, 0, {0, 63, 63, 9, 9}));
        const auto reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Frame.Status, 0);
    }
    // Renaming a new file over the link's path would turn it into a regular file and leave the
    // target stale; this and the target's content rule that out.
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "module.cfg");
    EXPECT_NE(ReadFileBytes(target).find("\n63=9\n"), std::string::npos) << ReadFileBytes(target);

    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--config", link})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(9, ReadStatus, 0));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Address, 9);
}

// The parameter is the number of the signal to send.
class SimSignal : public testing::TestWithParam<int> {};

TEST_P(SimSignal, EndsCleanlyAndRemovesTheLink) {
    TempDir dir;
    const std::string link = dir.File("ttyRQ");
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty-link", link})) << sim.Error();
    // Without this check the final one would also pass if the link had never been made.
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_EQ(kill(sim.Pid(), GetParam()), 0);
    std::string line;
    EXPECT_FALSE(sim.ReadLine(line));  // its output ends with the program
    const int status = sim.Stop();
    // The default action of these signals kills the process, which would make WIFEXITED false;
    // exit code 0 therefore shows that the program handled the signal and shut down itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             // Gives the name without its prefix, such as "TERM", which is valid
                             // as part of a test name.
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(SimProgram, MalformedDatagramsGetNoReply) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({})) << sim.Error();
    const drivers::RequestDatagram good =
        drivers::EncodeRequestDatagram(5, Request(1, ReadStatus, 0));
    const std::vector<uint8_t> whole(good.begin(), good.end());
    // Entries 0 to 3 are too short, from an empty datagram to one lacking its last byte; 4 to 6
    // start as good copies and are spoilt one way each below; 7 is far too long.
    std::vector<std::vector<uint8_t>> bad = {
        {},    {0x05}, {0x05, 0x00}, {whole.begin(), whole.end() - 1},
        whole, whole,  whole,        std::vector<uint8_t>(600, 0xA5)};
    bad[4].push_back(0);  // one byte too many
    // Index 2 because the two bytes of the transaction number come before the frame.
    bad[5][2] = 0x5A;     // the start byte of a reply
    bad[6][7] ^= 0x01;    // a bit flipped under the CRC
    UdpClient client(sim.Port());
    for (const std::vector<uint8_t>& datagram : bad) client.SendBytes(datagram);
    client.Send(6, Request(1, ReadStatus, 0));
    // The first datagram back answers the good request, and the module answered nothing
    // before it.
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::None);
    EXPECT_EQ(reply->Transaction, 6);
    // Extra counts the module's answers, so 1 shows that no earlier datagram was answered, not
    // even with a reply that got lost.
    EXPECT_EQ(reply->Frame.Extra, 1);
}

TEST(SimProgram, GarbageBeforeAFrameOnThePseudoTerminal) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty"}, false)) << sim.Error();
    simtest::PtyClient port(sim.PtyPath(), 9600);
    ASSERT_TRUE(port.Open());
    const drivers::RequestBytes frame = drivers::EncodeRequest(Request(1, ReadIdentity, 2));
    // The last three bytes begin a frame that never completes, so the first bytes of the good
    // frame may be taken as its continuation; the module has to find the real start again among
    // them.
    const uint8_t noise[] = {0x00, 0xFF, 0xA5, 0x01, 0xC8};  // noise and a broken frame
    // Sized once and filled, rather than grown by an insert that GCC 12 at -O2 takes for a
    // write past the end.
    std::vector<uint8_t> bytes(sizeof noise + frame.size());
    // The inner copy returns the position just after the five noise bytes, and the outer one puts
    // the frame there.
    std::copy(frame.begin(), frame.end(),
              std::copy(std::begin(noise), std::end(noise), bytes.begin()));
    // One send keeps noise and frame back to back, with no pause that could help the module
    // separate them.
    port.SendBytes(bytes);
    const auto reply = port.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (drivers::ReplyFrame{1, 0, 1, {'1', '.', '0', '3'}}));
}

TEST(SimProgram, ConfigFileWithGarbageIsRefusedAndKept) {
    TempDir dir;
    const std::string config = dir.File("module.cfg");
    // The NUL is appended as a character because a string built from a literal would stop at it.
    // The lines around the garbage are valid, so the file has to be refused as a whole, not read
    // in part.
    const std::string garbage = std::string("63=7\n\x01\xFF\xFE garbage\n") + '\0' + "62=1\n";
    WriteFileBytes(config, garbage);
    SimProcess sim;
    EXPECT_FALSE(sim.Start({"--config", config}));
    EXPECT_FALSE(sim.Running());
    EXPECT_NE(sim.Error().find("(exit code 1)"), std::string::npos) << sim.Error();
    EXPECT_EQ(ReadFileBytes(config), garbage);  // not replaced by a factory configuration
}

TEST(SimProgram, BadCommandLineExitsWithUsage) {
    SimProcess sim;
    // 300 does not fit in one byte. The error is in the options themselves, hence exit code 2
    // rather than 1.
    EXPECT_FALSE(sim.Start({"--address", "300"}));
    EXPECT_FALSE(sim.Running());
    EXPECT_NE(sim.Error().find("(exit code 2)"), std::string::npos) << sim.Error();
}

}  // namespace
