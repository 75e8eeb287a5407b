// The LAN library file's waits and what it says when no reply comes: a silent converter's
// request ends at its deadline, a converter the network reports unreachable ends at once with
// a code of its own.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "drivers/ResultCodes.h"
#include "platform/Cp1250.h"
#include "protocol/ParamBlock.h"
#include "protocol/WaitExport.h"
#include "tests/drivers/LibraryFile.h"

using namespace drivers;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// A UDP socket on loopback that takes the requests and never answers: a converter whose
// module is silent. Closed, its port is one where nothing listens.
class SilentConverter {
  public:
    SilentConverter() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentConverter() { Close(); }
    SilentConverter(const SilentConverter&) = delete;
    SilentConverter& operator=(const SilentConverter&) = delete;

    uint16_t Port() const { return port_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

std::string TextOf(const LibraryFile& library, uint32_t code) {
    std::array<uint32_t, kCharArrayWords> words{};
    library.Error(code, words.data());
    std::string bytes;
    for (int i = 1; i < kCharArrayWords && words[i] != 0; ++i) {
        bytes.push_back(static_cast<char>(words[i] & 0xFF));
    }
    return platform::Cp1250ToUtf8(bytes);
}

// One open link of the LAN library file to 127.0.0.1:port that waits `waitMs` for a reply.
class LanLink {
  public:
    LanLink(LibraryFile& library, uint16_t port, uint32_t waitMs) : library_(library) {
        std::array<uint32_t, kLinkParamWords> params{};
        StoreTextAddress(params, kIp);
        params[1] = port;
        params[2] = 0;  // the wait of SetConfig
        opened_ = library_.InitParams()(&handle_, params.data());
        if (opened_ == rcOk) opened_ = library_.SetConfig(handle_, 115200, waitMs, 2);
    }
    ~LanLink() {
        if (handle_ != 0) library_.Done(&handle_);
    }
    LanLink(const LanLink&) = delete;
    LanLink& operator=(const LanLink&) = delete;

    uint32_t Opened() const { return opened_; }
    uint32_t Handle() const { return handle_; }
    // A request for the identity; the code, and how long the call took.
    uint32_t Send(Ms& took) {
        std::array<uint32_t, kRecordWords> request{};
        request[0] = 1;    // address
        request[1] = 200;  // ReadIdentity
        std::array<uint32_t, kRecordWords> reply{};
        uint32_t extra = 0, result = 0;
        const auto start = Clock::now();
        const uint32_t code = library_.Send(handle_, request.data(), reply.data(), &extra, &result);
        took = Clock::now() - start;
        return code;
    }

  private:
    static constexpr const char* kIp = "127.0.0.1";
    LibraryFile& library_;
    uint32_t handle_ = 0;
    uint32_t opened_ = rcNotAvailable;
};

}  // namespace

// Each requested wait against when the request really ended, with a converter that never
// answers. Never before the deadline; and of three tries the best is within 2 ms of it (a
// wait in the socket's receive timeout ends at a kernel tick, up to 4 ms late at 250 Hz). How
// close every wait keeps to its deadline is the benchmark's to measure.
TEST(LanLibraryWaits, ASilentRequestEndsAtItsDeadline) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    SilentConverter converter;
    ASSERT_NE(0, converter.Port());
    constexpr int kTries = 3;
    for (const uint32_t waitMs : {1u, 5u, 9u, 13u, 33u}) {
        SCOPED_TRACE("wait " + std::to_string(waitMs) + " ms");
        LanLink link(library, converter.Port(), waitMs);
        ASSERT_EQ(rcOk, link.Opened());
        double best = 1e9;
        for (int t = 0; t < kTries; ++t) {
            Ms took{};
            EXPECT_EQ(rcTimeout, link.Send(took));
            EXPECT_GE(took.count(), waitMs) << "ended before its deadline";
            best = std::min(best, took.count());
        }
        EXPECT_LE(best, waitMs + 2.0) << "the best of " << kTries << " tries ended "
                                      << best - waitMs << " ms after its deadline";
    }
}

// Nothing listens at the converter's address and port: the network refuses the datagram, and
// the request ends with the code for an unreachable converter long before its wait of 5 s,
// with a text that names the address and the port; the next request too.
TEST(LanLibraryWaits, NothingListeningAtTheConvertersPortIsToldAtOnce) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    SilentConverter gone;
    const uint16_t port = gone.Port();
    ASSERT_NE(0, port);
    gone.Close();
    LanLink link(library, port, 5000);
    ASSERT_EQ(rcOk, link.Opened());
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE("request " + std::to_string(request + 1));
        Ms took{};
        EXPECT_EQ(rcUnreachable, link.Send(took));
        EXPECT_LT(took.count(), 1000.0);
    }
    const std::string text = TextOf(library, rcUnreachable);
    EXPECT_NE(std::string::npos, text.find("LAN konvertor je nedostupný")) << text;
    EXPECT_NE(std::string::npos, text.find("127.0.0.1")) << text;
    EXPECT_NE(std::string::npos, text.find("UDP port " + std::to_string(port))) << text;
}

// A converter that takes the request and a module that does not answer look the same as a
// converter that passes nothing on: code 1, whose text says that either may be silent.
TEST(LanLibraryWaits, ASilentModuleOrConverterIsCodeOneWithATextNamingBoth) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    SilentConverter converter;
    ASSERT_NE(0, converter.Port());
    LanLink link(library, converter.Port(), 20);
    ASSERT_EQ(rcOk, link.Opened());
    Ms took{};
    ASSERT_EQ(rcTimeout, link.Send(took));
    const std::string text = TextOf(library, rcTimeout);
    EXPECT_NE(std::string::npos, text.find("modul neodpověděl v nastaveném čase")) << text;
    EXPECT_NE(std::string::npos, text.find("LAN konvertor")) << text;
}

// The serial libraries have no converter to blame: their code 1 keeps the module's text.
TEST(LanLibraryWaits, ASerialLibrarysTimeoutTextNamesTheModuleOnly) {
    LibraryFile library("TCOM417");
    ASSERT_TRUE(library.Complete());
    EXPECT_EQ(ResultText(Result::Timeout), TextOf(library, rcTimeout));
}

// The optional SetWait: a wait to the microsecond, until the next SetConfig sets whole
// milliseconds again; a wait of 0 or above 600 s and an unknown handle are refused.
TEST(LanLibraryWaits, SetWaitWaitsToTheMicrosecondUntilTheNextSetConfig) {
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const auto setWait = reinterpret_cast<TSetWaitFn>(dlsym(library.module, "TRQ1417_SetWait"));
    ASSERT_NE(setWait, nullptr);
    SilentConverter converter;
    ASSERT_NE(0, converter.Port());
    LanLink link(library, converter.Port(), 40);
    ASSERT_EQ(rcOk, link.Opened());
    const struct {
        uint32_t us;
        double waitMs;
    } cases[] = {{1500, 1.5}, {5200, 5.2}, {12345, 12.345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.us) + " us");
        ASSERT_EQ(rcOk, setWait(link.Handle(), c.us));
        double best = 1e9;
        for (int t = 0; t < 3; ++t) {
            Ms took{};
            EXPECT_EQ(rcTimeout, link.Send(took));
            EXPECT_GE(took.count(), c.waitMs) << "ended before its deadline";
            best = std::min(best, took.count());
        }
        EXPECT_LE(best, c.waitMs + 2.0);
    }
    // SetConfig's 40 ms again.
    ASSERT_EQ(rcOk, library.SetConfig(link.Handle(), 115200, 40, 2));
    Ms took{};
    EXPECT_EQ(rcTimeout, link.Send(took));
    EXPECT_GE(took.count(), 40.0);

    EXPECT_EQ(rcInvalidArgument, setWait(link.Handle(), 0));
    EXPECT_EQ(rcInvalidArgument, setWait(link.Handle(), 600000001));
    EXPECT_EQ(rcInvalidHandle, setWait(link.Handle() + 1, 1000));
}
