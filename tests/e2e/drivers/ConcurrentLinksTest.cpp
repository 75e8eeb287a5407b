// Several links of one library open at once, used from several threads, each getting the
// answers to its own requests.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "drivers/ResultCodes.h"
#include "protocol/ParamBlock.h"
#include "tests/drivers/LibraryFile.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/support/SimProcess.h"

using namespace drivers;

namespace {

constexpr int kLinks = 4;
constexpr int kRequestsPerLink = 40;

// ReadConfig of `address` straight through a library's Send.
uint32_t ReadConfigByte(const LibraryFile& library, uint32_t handle, uint8_t address,
                        uint8_t& value) {
    // Word 0 is the module address and word 1 the command; the configuration address goes into
    // both words 4 and 5. Unset words stay zero.
    std::array<uint32_t, kRecordWords> request{};
    request[0] = 1;
    request[1] = ReadConfig;
    request[4] = request[5] = address;
    std::array<uint32_t, kRecordWords> reply{};
    uint32_t extra = 0, result = 0;
    const uint32_t code = library.Send(handle, request.data(), reply.data(), &extra, &result);
    value = static_cast<uint8_t>(reply[2]);
    // A failure of the call itself takes precedence over the result it reports. The value is
    // stored in either case, so it means something only when rcOk is returned.
    return code != rcOk ? code : result;
}

}  // namespace

TEST(ConcurrentLinks, EachThreadGetsTheAnswersToItsOwnRequests) {
    SimProcess sim;
    // Each link reads configuration bytes that hold different values.
    ASSERT_TRUE(sim.Start({"--address", "1"})) << sim.Error();
    LibraryFile library("TRQ1417");
    ASSERT_TRUE(library.Complete());
    const char ip[] = "127.0.0.1";
    std::array<uint32_t, kLinkParamWords> params{};
    // The block refers to the text in ip, which therefore has to exist while the links are opened.
    StoreTextAddress(params, ip);
    params[1] = sim.Port();
    params[2] = 3000;

    std::array<uint32_t, kLinks> handles{};
    // All the links are open together before the first request, each made from the same
    // parameters.
    for (uint32_t& handle : handles) ASSERT_EQ(rcOk, library.InitParams()(&handle, params.data()));

    // The values the module holds at the addresses used, read one link at a time first.
    const uint8_t addresses[kLinks] = {62, 63, 16, 33};
    std::array<uint8_t, kLinks> expected{};
    // With no other request under way, these reads give the baseline that the threads' answers are
    // compared with.
    for (int i = 0; i < kLinks; ++i) {
        ASSERT_EQ(rcOk, ReadConfigByte(library, handles[i], addresses[i], expected[i]));
    }
    // If links 0 and 1 expected the same value, an answer swapped between them would go unnoticed.
    ASSERT_NE(expected[0], expected[1]);

    std::array<int, kLinks> wrong{};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLinks; ++i) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is shared by reference: each thread writes only its own element of wrong and just reads
        // expected, so no lock is needed here.
        threads.emplace_back([&, i] {
            for (int n = 0; n < kRequestsPerLink; ++n) {
                uint8_t value = 0;
                // A failed request and a wrong value each count once, so a link's total lies
                // between 0 and 40.
                if (ReadConfigByte(library, handles[i], addresses[i], value) != rcOk ||
                    value != expected[i]) {
                    ++wrong[i];
                }
            }
        });
    }
    // The joins come before the counts are read and the handles closed, as the threads use both.
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kLinks; ++i) EXPECT_EQ(0, wrong[i]) << "link " << i;
    for (uint32_t& handle : handles) EXPECT_EQ(rcOk, library.Done(&handle));
}

TEST(ConcurrentLinks, ALanLinkAndASerialLinkWorkSideBySide) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--udp-port", "0"}, true)) << sim.Error();
    ASSERT_FALSE(sim.PtyPath().empty());
    // The map is set up before the COM library is opened and, being declared earlier, is destroyed
    // after both libraries.
    SerialPortMap map(sim.PtyPath());
    LibraryFile lan("TRQ1417");
    LibraryFile com("TCOM417");
    ASSERT_TRUE(lan.Complete() && com.Complete());
    const char ip[] = "127.0.0.1";
    std::array<uint32_t, kLinkParamWords> params{};
    StoreTextAddress(params, ip);
    params[1] = sim.Port();
    params[2] = 3000;
    uint32_t lanHandle = 0, comHandle = 0;
    ASSERT_EQ(rcOk, lan.InitParams()(&lanHandle, params.data()));
    // The serial link is opened from a bare COM number, so its speed and time follow in SetConfig;
    // the LAN link had its timeout in the block.
    ASSERT_EQ(rcOk, com.InitValue()(&comHandle, kMappedComPort));
    ASSERT_EQ(rcOk, com.SetConfig(comHandle, 9600, 3000, 2));
    // Both links ask the same module for the same byte in turn while the other stays open.
    // ReadConfigByte zeroes its reply record first, so an unfilled reply would read as 0 and not
    // as the expected 1.
    for (int n = 0; n < 5; ++n) {
        uint8_t viaLan = 0, viaCom = 0;
        EXPECT_EQ(rcOk, ReadConfigByte(lan, lanHandle, 63, viaLan));
        EXPECT_EQ(rcOk, ReadConfigByte(com, comHandle, 63, viaCom));
        EXPECT_EQ(1, viaLan);
        EXPECT_EQ(1, viaCom);
    }
    EXPECT_EQ(rcOk, lan.Done(&lanHandle));
    EXPECT_EQ(rcOk, com.Done(&comHandle));
}
