// rq270-sim as a process: its ready line, requests over loopback UDP and the
// pseudo-terminal, fault options, the console and the configuration file across a restart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using simtest::Request;
using simtest::UdpClient;

TEST(SimProgram, ReadyLineAndRequestsOverUdp) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--name", "Modul Ř", "--ain", "1=-3.21", "--din", "0x0000FF01"}))
        << sim.Error();
    EXPECT_TRUE(std::regex_match(sim.ReadyLine(), std::regex("ready udp=127\\.0\\.0\\.1:[0-9]+")))
        << sim.ReadyLine();
    ASSERT_NE(sim.Port(), 0);
    EXPECT_TRUE(sim.PtyPath().empty());

    UdpClient client(sim.Port());
    client.Send(0x0102, Request(1, ReadIdentity, 1));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::None);
    EXPECT_EQ(reply->Transaction, 0x0102);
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
    EXPECT_EQ(reply->Frame.Data, (std::array<uint8_t, 4>{0xFE, 0x00, 0xFF, 0xFF}));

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
    client.Send(3, Request(1, ReadStatus, 0));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Transaction, 3);
    EXPECT_EQ(reply->Frame.Extra, 3);  // the module did answer the second one
}

TEST(SimProgram, CorruptedAndMisaddressedReplies) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--corrupt", "2", "--foreign-address", "9"})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::None);
    EXPECT_EQ(reply->Frame.Address, 9);
    client.Send(2, Request(1, ReadStatus, 0));
    reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Error, drivers::FrameError::BadCrc);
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
    bool shown = false;
    while (!shown && sim.ReadLine(line)) shown = line.rfind("DIN ", 0) == 0;
    ASSERT_TRUE(shown);
    EXPECT_EQ(line, "DIN 0x80000001, DOUT 0xFFFFFFFF (written 0x00000000), status 0x00000072");
    UdpClient client(sim.Port());
    client.Send(1, Request(1, ReadStatus, 0));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Data, (std::array<uint8_t, 4>{0x72, 0, 0, 0}));
}

TEST(SimProgram, ConfigFileKeepsANewAddressForTheNextStart) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    const std::string config = dir.File("module.cfg");
    {
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--config", config})) << sim.Error();
        UdpClient client(sim.Port());
        client.Send(1, Request(1, WriteConfig, 0, {0, 63, 63, 7, 7}));
        auto reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Frame.Status, 0);
        // Still address 1 until the next start.
        client.Send(2, Request(1, ReadConfig, 0, {0, 63, 63, 0, 0}));
        reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Frame.Address, 1);
        EXPECT_EQ(reply->Frame.Data[2], 7);
    }
    const std::string text = ReadFileBytes(config);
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
    std::ofstream(config) << "63=7\n62=6\n";
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--config", config, "--address", "12"})) << sim.Error();
    UdpClient client(sim.Port());
    client.Send(1, Request(12, ReadConfig, 0, {0, 62, 62, 0, 0}));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Frame.Data[2], 6);  // the rest of the file is kept
    sim.Stop();
    const std::string text = ReadFileBytes(config);
    EXPECT_NE(text.find("\n63=12\n"), std::string::npos) << text;
}

TEST(SimProgram, RequestsOverThePseudoTerminal) {
    TempDir dir;
    const std::string link = dir.File("ttyRQ");
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty-link", link, "--baud-code", "5"}, false)) << sim.Error();
    EXPECT_EQ(sim.Port(), 0);
    ASSERT_FALSE(sim.PtyPath().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.PtyPath());
    {
        simtest::PtyClient port(link, 19200);
        ASSERT_TRUE(port.Open());
        port.Send(Request(1, ReadIdentity, 2));
        const auto reply = port.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, (drivers::ReplyFrame{1, 0, 1, {'1', '.', '0', '3'}}));
    }
    sim.Stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));  // removed at exit
}

TEST(SimProgram, BadCommandLineExitsWithUsage) {
    SimProcess sim;
    EXPECT_FALSE(sim.Start({"--address", "300"}));
    EXPECT_FALSE(sim.Running());
}

}  // namespace
