// Faults that rq270-sim injects into its replies reach the program as the library's codes,
// and the link goes on working after each of them.
#include <gtest/gtest.h>

#include <memory>

#include "drivers/ResultCodes.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/e2e/drivers/SimLinkTest.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

using namespace drivers;

namespace {

// Long enough for a loaded machine; the faults that end in a timeout wait for it once.
constexpr uint32_t kTimeoutMs = 1000;

class Faults : public SimLinkTest {
  protected:
    // Starts rq270-sim with `faults` and opens a link to it.
    void Connect(const std::vector<std::string>& faults, uint32_t timeoutMs = kTimeoutMs) {
        SimLinkTest::Connect(faults, timeoutMs);
    }

    // ReadIdentity of one part; B0 (the module's reply counter) is left out.
    ModuleAnswer Identity(uint8_t channel) const {
        ModuleAnswer answer = link_->Ask(ReadIdentity, channel);
        answer.B[0] = 0;
        return answer;
    }

    // The identity part `channel` as ModuleRequest gives it back on success, B0 aside.
    static ModuleAnswer IdentityPart(uint8_t channel) {
        static const char kIdentity[] = "RQ-270  1.03";
        ModuleAnswer answer;
        for (int i = 0; i < 4; ++i)
            answer.B[1 + i] = static_cast<uint8_t>(kIdentity[channel * 4 + i]);
        return answer;
    }
};

}  // namespace

TEST_P(Faults, EachFaultyReplyGivesItsCodeAndTheNextRequestItsOwnAnswer) {
    struct Case {
        const char* option;
        uint32_t code;
    };
    const Case cases[] = {
        {"--drop", rcTimeout},
        {"--corrupt", rcCrcError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        link_.reset();
        map_.reset();
        sim_.Stop();
        Connect({c.option, "3"});  // every third reply
        EXPECT_EQ(IdentityPart(0), Identity(0));
        EXPECT_EQ(IdentityPart(1), Identity(1));
        EXPECT_EQ((ModuleAnswer{static_cast<uint8_t>(c.code), {}}), Identity(2));
        EXPECT_EQ(IdentityPart(0), Identity(0));
        EXPECT_EQ(IdentityPart(2), Identity(2));
    }
}

TEST_P(Faults, AReplyUnderAnotherAddressIsNotTakenForTheModules) {
    Connect({"--foreign-address", "9"});
    for (uint8_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ((ModuleAnswer{rcForeignAddress, {}}), Identity(channel));
    }
}

TEST_P(Faults, ASlowModuleNeverAnswersTheNextRequestWithTheLateReply) {
    // Every reply comes 300 ms after its request; the link waits 200 ms. Each late reply
    // arrives while the link waits for the next request, which asks for another address.
    Connect({"--delay-ms", "300"}, 200);
    int wrong = 0;
    for (uint8_t address = 0; address < 10; ++address) {
        const ModuleAnswer answer = link_->Ask(ReadConfig, 0, {0, address, address, 0, 0});
        if (answer.Result == 0 && (answer.B[1] != address || answer.B[2] != address)) ++wrong;
        EXPECT_EQ(rcTimeout, answer.Result) << int(address);
    }
    EXPECT_EQ(0, wrong);
}

INSTANTIATE_TEST_SUITE_P(Media, Faults,
                         ::testing::Values(Medium{"Udp", true}, Medium{"Terminal", false}),
                         MediumName);

TEST(UsbFaults, AConverterPluggedBackAnswersAgainWithoutANewInit) {
    // The virtual module's pseudo-terminal stands in for the converter's device: it goes
    // away when the module stops and comes back, at the same path, when it starts again.
    TempDir directory;
    const std::string device = directory.File("ttyUSB0");
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();
    SerialPortMap map(device);
    AdapterLink link(ikUsbConverter);
    ASSERT_EQ(0u, link.Open(9600, kTimeoutMs));
    EXPECT_EQ(0, link.Ask(ReadIdentity, 2).Result);

    sim.Stop();  // unplugged
    EXPECT_EQ(rcIoError, link.Ask(ReadIdentity, 2).Result);
    EXPECT_EQ(rcIoError, link.Ask(ReadIdentity, 2).Result);  // still away

    ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();  // plugged back
    uint8_t result = 0xFF;
    EXPECT_EQ("RQ-270  1.03", link.Identity(result));
    EXPECT_EQ(0, result);
}

// Unplugged and plugged back while the link was idle: the library still holds the old
// device, and the first request afterwards must reach the module all the same, on every
// serial kind (each opens the device the port map names).
TEST(SerialFaults, ADevicePluggedBackWhileIdleAnswersTheVeryNextRequest) {
    struct Kind {
        const char* name;
        uint8_t kind;
    };
    const Kind kinds[] = {{"COM port", ikStandardCom},
                          {"ISA card", ikIsaCard},
                          {"PCI card", ikPciCard},
                          {"USB converter", ikUsbConverter}};
    const ModuleAnswer version{0, {0, '1', '.', '0', '3'}};  // identity part 2, B0 aside
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        TempDir directory;
        const std::string device = directory.File("ttyRQ");
        SimProcess sim;
        ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();
        SerialPortMap map(device);
        AdapterLink link(k.kind);
        ASSERT_EQ(0u, link.Open(9600, kTimeoutMs));
        ASSERT_EQ(0, link.Ask(ReadIdentity, 2).Result);

        int failures = 0;
        for (int replug = 0; replug < 3; ++replug) {
            // Unplugged and plugged back, with no request in between.
            sim.Stop();
            ASSERT_TRUE(sim.Start({"--pty-link", device}, false)) << sim.Error();
            ModuleAnswer answer = link.Ask(ReadIdentity, 2);
            answer.B[0] = 0;  // the module's reply counter
            EXPECT_EQ(version, answer) << "replug " << replug;
            if (answer.Result != 0) ++failures;
        }
        EXPECT_EQ(0, failures);
    }
}
