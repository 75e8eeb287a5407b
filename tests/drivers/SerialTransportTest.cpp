// The serial transport and the protocol core on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "drivers/PortMap.h"
#include "drivers/Protocol.h"
#include "drivers/ResultCodes.h"
#include "drivers/SerialTransport.h"
#include "tests/drivers/PtyPeer.h"
#include "tests/drivers/ResultPrinting.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using namespace drivers;

namespace {

// Short, so the cases that must wait for nothing do not take long; long enough for a loaded
// machine to answer the others.
constexpr int kReplyTimeoutMs = 1000;

std::vector<uint8_t> Encoded(const ReplyFrame& reply, Echo echo) {
    const ReplyBytes bytes = EncodeReply(reply, echo);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// What the peer sends back, made from the tag and command of the request it saw.
using Answer = std::function<std::vector<uint8_t>(Echo)>;

// The reply frame as the module sends it: with the request's tag and command.
Answer Replying(const ReplyFrame& reply) {
    return [reply](Echo echo) { return Encoded(reply, echo); };
}

Answer Sending(std::vector<uint8_t> bytes) {
    return [bytes](Echo) { return bytes; };
}

class SerialLine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Valid());
        ASSERT_EQ(Result::Ok, transport.Open());
    }

    // Runs one exchange while the peer answers the request with `answer` (nothing when
    // it gives no bytes); the request the peer saw goes to `seen`.
    Result Exchange(const RequestFrame& request, const Answer& answer, ReplyFrame& reply,
                    RequestFrame* seen = nullptr) {
        auto exchange = std::async(std::launch::async, [&] {
            return Transact(transport, request, reply, kReplyTimeoutMs);
        });
        RequestFrame received;
        uint8_t tag = 0;
        EXPECT_TRUE(peer.ReadRequest(received, &tag));
        if (seen != nullptr) *seen = received;
        const std::vector<uint8_t> bytes = answer(Echo{tag, received.Command});
        if (!bytes.empty()) peer.Write(bytes);
        return exchange.get();
    }

    PtyPeer peer;
    SerialTransport transport{peer.Path()};
};

}  // namespace

TEST_F(SerialLine, CarriesARequestAndItsReply) {
    const RequestFrame request{1, 200, 2, {0x33, 0, 0, 0, 0}};
    const ReplyFrame answer{1, 0, 0x34, {'1', '.', '0', '3'}};
    ReplyFrame reply;
    RequestFrame seen;
    ASSERT_EQ(Result::Ok, Exchange(request, Replying(answer), reply, &seen));
    EXPECT_EQ(request, seen);
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, SkipsNoiseBeforeTheReply) {
    const ReplyFrame answer{1, 0, 0, {1, 2, 3, 4}};
    const Answer noisy = [answer](Echo echo) {
        std::vector<uint8_t> bytes = {0x00, 0xFF, 0x13};
        const std::vector<uint8_t> frame = Encoded(answer, echo);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        return bytes;
    };
    ReplyFrame reply;
    ASSERT_EQ(Result::Ok, Exchange({1, 0, 0, {}}, noisy, reply));
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, AReplyThatCameTooLateIsNeverTakenForTheNextOne) {
    // The module answered an earlier request after its timeout: the answer waits as input.
    // It carries the very tag and command the next request will have, so only the flush
    // before sending keeps it out.
    RequestFrame probe;
    uint8_t lastTag = 0;
    auto first = std::async(std::launch::async, [&] {
        ReplyFrame unused;
        return Transact(transport, {1, 0, 0, {}}, unused, 1);
    });
    ASSERT_TRUE(peer.ReadRequest(probe, &lastTag));
    EXPECT_EQ(Result::Timeout, first.get());
    const std::vector<uint8_t> late =
        Encoded({1, 0, 0, {0xEE, 0xEE, 0xEE, 0xEE}}, {static_cast<uint8_t>(lastTag + 1), 0});
    peer.Write(late);
    ASSERT_TRUE(peer.WaitPending(late.size()));
    const ReplyFrame answer{1, 0, 0, {0x11, 0x22, 0x33, 0x44}};
    ReplyFrame reply;
    ASSERT_EQ(Result::Ok, Exchange({1, 0, 0, {}}, Replying(answer), reply));
    EXPECT_EQ(answer, reply);
}

TEST_F(SerialLine, FaultyRepliesGiveTheirCodes) {
    const RequestFrame request{5, 100, 0, {}};
    const ReplyFrame good{5, 0, 0, {1, 2, 3, 4}};
    const Answer badCrc = [good](Echo echo) {
        std::vector<uint8_t> bytes = Encoded(good, echo);
        bytes[kReplyFrameSize - 2] ^= 0x01;
        return bytes;
    };
    const Answer cutShort = [good](Echo echo) {
        std::vector<uint8_t> bytes = Encoded(good, echo);
        bytes.resize(6);
        return bytes;
    };
    struct Case {
        const char* name;
        Answer answer;
        Result code;
    };
    const Case cases[] = {
        {"no reply", Sending({}), Result::Timeout},
        {"bad CRC", badCrc, Result::CrcError},
        {"reply of another module", Replying({6, 0, 0, {1, 2, 3, 4}}), Result::ForeignAddress},
        {"command refused", Replying({5, 1, 0, {0, 0, 0, 0}}), Result::Refused},
        {"reply cut short", cutShort, Result::MalformedReply},
        {"noise only", Sending({0x01, 0x02, 0x03}), Result::MalformedReply},
        {"only the reply to another request",
         [good](Echo echo) {
             return Encoded(good, {static_cast<uint8_t>(echo.Tag - 1), 100});
         },
         Result::Timeout},
        {"only a reply to another command",
         [good](Echo echo) {
             return Encoded(good, {echo.Tag, 101});
         },
         Result::Timeout},
        // Several faults in one wait: the one that says most about the module is reported.
        {"noise, then a bad CRC",
         [badCrc](Echo echo) {
             std::vector<uint8_t> bytes = {0x01, 0x02};
             const std::vector<uint8_t> bad = badCrc(echo);
             bytes.insert(bytes.end(), bad.begin(), bad.end());
             return bytes;
         },
         Result::CrcError},
        {"a bad CRC, then the reply of another module",
         [badCrc](Echo echo) {
             std::vector<uint8_t> bytes = badCrc(echo);
             const std::vector<uint8_t> other = Encoded({6, 0, 0, {1, 2, 3, 4}}, echo);
             bytes.insert(bytes.end(), other.begin(), other.end());
             return bytes;
         },
         Result::ForeignAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyFrame untouched{9, 9, 9, {9, 9, 9, 9}};
        ReplyFrame reply = untouched;
        EXPECT_EQ(c.code, Exchange(request, c.answer, reply));
        EXPECT_EQ(untouched, reply);
    }
    // The line is still good afterwards.
    ReplyFrame reply;
    EXPECT_EQ(Result::Ok, Exchange(request, Replying(good), reply));
}

// A bus scan asks addresses where no module answers. A wait that heard nothing leaves
// nothing to drain, so a silent probe costs its timeout and not the drain's wait for quiet
// too, also once an earlier exchange on the link was answered.
TEST_F(SerialLine, ASilentProbeCostsItsTimeoutWithoutADrain) {
    const ReplyFrame answer{1, 0, 0, {1, 2, 3, 4}};
    ReplyFrame reply;
    ASSERT_EQ(Result::Ok, Exchange({1, 0, 0, {}}, Replying(answer), reply));

    constexpr int kProbes = 8;
    constexpr int kProbeTimeoutMs = 20;
    // Far above the 20 ms a probe takes, below the 70 ms it takes with the 50 ms drain.
    constexpr auto kBoundPerProbe = std::chrono::milliseconds(45);
    const auto started = std::chrono::steady_clock::now();
    for (int n = 0; n < kProbes; ++n) {
        const auto address = static_cast<uint8_t>(2 + n);
        EXPECT_EQ(Result::Timeout,
                  Transact(transport, {address, 0, 0, {}}, reply, kProbeTimeoutMs));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, kProbes * kBoundPerProbe);

    // The line carried every probe, in order.
    for (int n = 0; n < kProbes; ++n) {
        RequestFrame seen;
        ASSERT_TRUE(peer.ReadRequest(seen)) << n;
        EXPECT_EQ((RequestFrame{static_cast<uint8_t>(2 + n), 0, 0, {}}), seen);
    }
}

TEST_F(SerialLine, RunsAtEveryBusSpeedAndRefusesOthers) {
    for (uint32_t baud : {600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        EXPECT_EQ(Result::Ok, transport.SetSpeed(baud)) << baud;
        EXPECT_GE(transport.InterByteTimeoutMs(), static_cast<int>(40000 / baud)) << baud;
    }
    for (uint32_t baud : {0u, 300u, 14400u, 230400u, 9601u}) {
        EXPECT_EQ(Result::UnsupportedSpeed, transport.SetSpeed(baud)) << baud;
    }
}

TEST_F(SerialLine, ALineThatWentDeadIsAnIoError) {
    peer.HangUp();
    ReplyFrame reply;
    EXPECT_EQ(Result::IoError, Transact(transport, {1, 0, 0, {}}, reply, kReplyTimeoutMs));
}

TEST(SerialPort, IsLockedWhileOpen) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    SerialTransport first(peer.Path());
    SerialTransport second(peer.Path());
    ASSERT_EQ(Result::Ok, first.Open());
    EXPECT_EQ(Result::PortBusy, second.Open());
    first.Close();
    EXPECT_EQ(Result::Ok, second.Open());
}

// What another program that opens `device` without asking for the lock gets: "opened" or
// the reason. It runs without root's rights, which the kernel lets past exclusive mode.
std::optional<std::string> OpenAsAnotherProgram(const std::string& device) {
    return RunUnprivileged([&device] {
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::string(errno == EBUSY ? "EBUSY" : std::strerror(errno));
        close(fd);
        return std::string("opened");
    });
}

TEST(SerialPort, IsOursAloneWhileOpenAlsoForProgramsThatTakeNoLock) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Valid());
    // Open to everyone, so that nothing but the exclusive mode can refuse the other program.
    ASSERT_EQ(0, chmod(peer.Path().c_str(), 0666));
    const std::optional<std::string> before = OpenAsAnotherProgram(peer.Path());
    if (!before) GTEST_SKIP() << "no process without root's rights can be started here";
    ASSERT_EQ("opened", *before);

    SerialTransport link(peer.Path());
    ASSERT_EQ(Result::Ok, link.Open());
    EXPECT_EQ("EBUSY", OpenAsAnotherProgram(peer.Path()).value_or("no answer"));
    // A second link of the library, likewise without root's rights, says the port is in use.
    const std::optional<std::string> second = RunUnprivileged([&peer] {
        SerialTransport other(peer.Path());
        const Result code = NoteDeviceResult(other.Open(), peer.Path());
        return std::to_string(Word(code)) + ": " + CurrentResultText(code);
    });
    EXPECT_EQ(std::to_string(rcPortBusy) + ": port " + peer.Path() + " používá jiný program",
              second.value_or("no answer"));

    link.Close();  // gives the device free again
    EXPECT_EQ("opened", OpenAsAnotherProgram(peer.Path()).value_or("no answer"));
}

TEST(SerialPort, SaysWhyADeviceCannotBeOpened) {
    TempDir directory;
    directory.Write("plain", "not a terminal");
    struct Case {
        std::string device;
        Result code;
    };
    const Case cases[] = {
        {directory.File("missing"), Result::PortMissing},
        {directory.File("plain"), Result::PortSetupFailed},
        {directory.Path(), Result::PortOpenFailed},  // a directory
    };
    for (const Case& c : cases) {
        SerialTransport transport(c.device);
        EXPECT_EQ(c.code, transport.Open()) << c.device;
    }
}

TEST(SerialPort, MapsOpenErrorsToTheirCodes) {
    const std::pair<int, Result> cases[] = {
        {ENOENT, Result::PortMissing},    {ENODEV, Result::PortMissing},
        {ENXIO, Result::PortMissing},     {EACCES, Result::PortPermission},
        {EPERM, Result::PortPermission},  {EBUSY, Result::PortBusy},
        {EWOULDBLOCK, Result::PortBusy},  {EIO, Result::PortOpenFailed},
        {EISDIR, Result::PortOpenFailed},
    };
    for (const auto& [error, code] : cases) EXPECT_EQ(code, OpenErrorCode(error)) << error;
}

TEST(SerialPort, ADeviceWithoutPermissionIsReportedSo) {
    if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
    TempDir directory;
    directory.Write("locked", "");
    ASSERT_EQ(0, chmod(directory.File("locked").c_str(), 0));
    SerialTransport transport(directory.File("locked"));
    EXPECT_EQ(Result::PortPermission, transport.Open());
}

// A pseudo-terminal never blocks a write by itself; one whose other end stops reading does,
// once its buffer is full, like a port whose output is held up.
TEST_F(SerialLine, AWriteWaitsWhileTheOutputIsBlocked) {
    ASSERT_TRUE(peer.BlockOutput());
    const RequestBytes frame = EncodeRequest({1, 0, 0, {}}, 1);
    auto send =
        std::async(std::launch::async, [&] { return transport.Send(frame.data(), frame.size()); });
    // Blocked for a good while, then the other end reads again and the frame goes through.
    EXPECT_EQ(std::future_status::timeout, send.wait_for(std::chrono::milliseconds(400)));
    while (send.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        peer.ReadAll();
    }
    EXPECT_EQ(Result::Ok, send.get());
}

TEST_F(SerialLine, AnOutputBlockedForGoodFailsAtTheWriteDeadline) {
    ASSERT_TRUE(peer.BlockOutput());
    const RequestBytes frame = EncodeRequest({1, 0, 0, {}}, 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Result::IoError, transport.Send(frame.data(), frame.size()));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_LE(took.count(), SerialTransport::kWriteDeadlineMs + kSendSlackMs);
}

// A USB converter unplugged and plugged back: its device node goes away with the line and
// comes back (here: a new pseudo-terminal behind the same path).
class PluggedConverter : public ::testing::Test {
  protected:
    void SetUp() override {
        PlugIn();
        ASSERT_EQ(Result::Ok, transport.Open());
        ASSERT_EQ(Result::Ok, transport.SetSpeed(115200));
    }

    void PlugIn() {
        peer = std::make_unique<PtyPeer>();
        ASSERT_TRUE(peer->Valid());
        unlink(path.c_str());
        ASSERT_EQ(0, symlink(peer->Path().c_str(), path.c_str()));
    }

    // One request that the module answers when the request reaches it.
    Result Exchange() {
        ReplyFrame reply;
        auto sent = std::async(std::launch::async,
                               [&] { return Transact(transport, kRequest, reply, 2000); });
        RequestFrame seen;
        uint8_t tag = 0;
        if (peer->ReadRequest(seen, &tag, 2000)) {
            peer->Write(Encoded(kAnswer, {tag, seen.Command}));
        }
        const Result code = sent.get();
        EXPECT_EQ(kRequest, seen);
        if (code == Result::Ok) {
            EXPECT_EQ(kAnswer, reply);
        }
        return code;
    }

    static constexpr RequestFrame kRequest{1, 200, 2, {}};  // the version of the identity
    static constexpr ReplyFrame kAnswer{1, 0, 7, {'1', '.', '0', '3'}};
    TempDir directory;
    const std::string path = directory.File("ttyUSB0");
    std::unique_ptr<PtyPeer> peer;
    SerialTransport transport{path};
};

TEST_F(PluggedConverter, IsAnIoErrorWhileAwayAndOpenedAgainAtTheSameSpeed) {
    ASSERT_EQ(Result::Ok, Exchange());

    peer.reset();  // unplugged
    for (int attempt = 0; attempt < 2; ++attempt) {
        ReplyFrame reply;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Result::IoError, Transact(transport, kRequest, reply, 2000)) << attempt;
        // Said at once, not after waiting out the reply timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    }

    PlugIn();
    EXPECT_EQ(Result::Ok, Exchange());
    EXPECT_EQ(115200u, peer->LineRate());
    EXPECT_EQ(Result::Ok, Exchange());
}

// Unplugged and plugged back while the link had nothing to say: the descriptor it holds is
// stale, and the first request after it must still reach the module.
TEST_F(PluggedConverter, PluggedBackWhileIdleTheNextRequestSucceeds) {
    ASSERT_EQ(Result::Ok, Exchange());
    int failures = 0;
    for (int replug = 0; replug < 5; ++replug) {
        SCOPED_TRACE(replug);
        PlugIn();  // the old pseudo-terminal goes with its peer
        const Result code = Exchange();
        EXPECT_EQ(Result::Ok, code);
        if (code != Result::Ok) ++failures;
        EXPECT_EQ(115200u, peer->LineRate());
    }
    EXPECT_EQ(0, failures);

    // A new speed, too, goes to the device that is there now.
    PlugIn();
    EXPECT_EQ(Result::Ok, transport.SetSpeed(19200));
    EXPECT_EQ(19200u, peer->LineRate());
    EXPECT_EQ(Result::Ok, Exchange());
}
