// A request that timed out asked once more: only reads, only on a timeout, only when the
// link's owner asked for it, with the bytes it first went out with; and the transfers and the
// identity through a LinkTarget that carries the opt-in.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "drivers/ResultCodes.h"
#include "link/ConfigTransfer.h"
#include "link/LinkSetup.h"
#include "link/ReadRetry.h"
#include "tests/support/InProcessLinkTest.h"

namespace {

using test_support::ReadConfigRecord;
using test_support::Record;
using test_support::WriteConfigRecord;

static_assert(rqlink::kResultTimeout == drivers::rcTimeout, "the libraries' timeout");

class ReadRetryTest : public InProcessLinkTest {
  protected:
    // One request through the retry; its Result.
    uint8_t Request(rqlink::ReadRetry* retry, uint8_t command, uint8_t channel,
                    std::array<uint8_t, 5>& b) {
        uint8_t result = 0xEE;
        ReplyBuffer reply{};
        rqlink::ModuleRequestRetried(retry, data.Kind, data.LinkHandle, data.ModuleAddress, command,
                                     channel, b[0], b[1], b[2], b[3], b[4], result, reply);
        return result;
    }
    rqlink::LinkTarget Target(rqlink::ReadRetry* retry) const {
        return {data.Kind, data.LinkHandle, data.ModuleAddress, retry};
    }
    // The n-th request from now (1: the next) fails with `code`. The module keeps its faults
    // for the whole test, so they are placed after what was sent so far.
    void FailNext(std::size_t n, uint32_t code) {
        module.FailRequestAt(static_cast<int>(module.Requests().size() + n), code);
    }
    // The requests sent since `before` of them had been.
    std::vector<sim::Request> SentSince(std::size_t before) const {
        return {module.Requests().begin() + static_cast<long>(before), module.Requests().end()};
    }
    rqlink::ReadRetry retry;
};

TEST_F(ReadRetryTest, ATimedOutReadIsAskedOnceMoreAndAWriteOrAClearNever) {
    const struct {
        const char* name;
        uint8_t command;
        uint8_t channel;
        std::array<uint8_t, 5> sent;
        bool repeatable;
    } cases[] = {
        {"AnalogInput", ReadChannel, 2, {0x11, 0, 0, 0, 0}, true},
        {"DigitalInputs", ReadChannel, kDigitalChannel, {0, 0, 0, 0, 0}, true},
        {"StatusRegister", ReadStatus, 0, {0, 0, 0, 0, 0}, true},
        {"ConfigurationByte", ReadConfig, 0, {0, 16, 16, 0, 0}, true},
        {"Identity", ReadIdentity, 1, {0x05, 0, 0, 0, 0}, true},
        {"DigitalOutputs", WriteChannel, kDigitalChannel, {0, 0x0F, 0, 0, 0x80}, false},
        {"ClearStatus", ClearStatus, 0, {0, 0, 0, 0, 0}, false},
        {"ConfigurationWrite", WriteConfig, 0, {0, 20, 20, 0xF5, 0xF5}, false},
    };
    OpenLink();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rqlink::Repeatable(c.command), c.repeatable);
        retry.Retries = 0;
        const std::size_t before = module.Requests().size();
        FailNext(1, drivers::rcTimeout);
        std::array<uint8_t, 5> b = c.sent;
        const uint8_t result = Request(&retry, c.command, c.channel, b);
        const sim::Request sent = Record(c.command, c.channel, c.sent);
        if (c.repeatable) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(retry.Retries, 1u);
            // The second goes out with the bytes of the first, not those its failure cleared.
            EXPECT_EQ(SentSince(before), (std::vector<sim::Request>{sent, sent}));
        } else {
            EXPECT_EQ(result, drivers::rcTimeout);
            EXPECT_EQ(b, (std::array<uint8_t, 5>{}));
            EXPECT_EQ(retry.Retries, 0u);
            EXPECT_EQ(SentSince(before), std::vector<sim::Request>{sent});
        }
    }
}

// Once: a read that times out twice fails with the timeout. Another failure is no lost reply
// and is not asked again; nor is anything when the owner did not ask for the retry.
TEST_F(ReadRetryTest, OnceOnlyOnATimeoutAndOnlyWhenAskedFor) {
    const struct {
        const char* name;
        std::vector<uint32_t> failures;  // of the first sends
        bool asked;
        uint8_t result;
        std::size_t requests;
    } cases[] = {
        {"TimedOutTwice", {drivers::rcTimeout, drivers::rcTimeout}, true, drivers::rcTimeout, 2},
        {"BadCrc", {drivers::rcCrcError}, true, drivers::rcCrcError, 1},
        {"Refused", {drivers::rcRefused}, true, drivers::rcRefused, 1},
        {"NotAskedFor", {drivers::rcTimeout}, false, drivers::rcTimeout, 1},
    };
    OpenLink();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        retry.Retries = 0;
        const std::size_t before = module.Requests().size();
        for (std::size_t k = 0; k < c.failures.size(); ++k) FailNext(k + 1, c.failures[k]);
        std::array<uint8_t, 5> b = {0, 63, 63, 0, 0};
        EXPECT_EQ(Request(c.asked ? &retry : nullptr, ReadConfig, 0, b), c.result);
        EXPECT_EQ(SentSince(before).size(), c.requests);
        EXPECT_EQ(retry.Retries, c.result == drivers::rcTimeout && c.asked ? 1u : 0u);
    }
}

// Through a LinkTarget: a read of a transfer and a write's read-back are asked again, the write
// itself never; a LinkTarget without the opt-in (the program's windows) sends as before.
TEST_F(ReadRetryTest, TransfersThroughATargetAskTheirReadsAgain) {
    OpenLink();
    module.Model().SetConfigByte(16, 4);
    FailNext(2, drivers::rcTimeout);
    std::vector<rqlink::ConfigByte> bytes = {{63, 0}, {16, 0}, {62, 0}};
    rqlink::TransferObserver quiet;
    EXPECT_EQ(rqlink::ReadConfigBytes(Target(&retry), bytes, quiet).Outcome,
              rqlink::TransferEnd::Done);
    EXPECT_EQ(bytes[1].Value, 4);
    EXPECT_EQ(module.Requests(),
              (std::vector<sim::Request>{ReadConfigRecord(63), ReadConfigRecord(16),
                                         ReadConfigRecord(16), ReadConfigRecord(62)}));
    EXPECT_EQ(retry.Retries, 1u);

    std::size_t before = module.Requests().size();
    FailNext(2, drivers::rcTimeout);  // the read-back
    EXPECT_EQ(rqlink::WriteConfigBytes(Target(&retry), {{20, 0xF5}}, quiet).Outcome,
              rqlink::TransferEnd::Done);
    EXPECT_EQ(SentSince(before),
              (std::vector<sim::Request>{WriteConfigRecord(20, 0xF5), ReadConfigRecord(20),
                                         ReadConfigRecord(20)}));
    EXPECT_EQ(retry.Retries, 2u);

    before = module.Requests().size();
    FailNext(1, drivers::rcTimeout);  // the write
    const rqlink::TransferEnd written = rqlink::WriteConfigBytes(Target(&retry), {{21, 3}}, quiet);
    EXPECT_EQ(written.Outcome, rqlink::TransferEnd::Failed);
    EXPECT_EQ(written.Result, drivers::rcTimeout);
    EXPECT_EQ(SentSince(before), std::vector<sim::Request>{WriteConfigRecord(21, 3)});
    EXPECT_EQ(retry.Retries, 2u);

    before = module.Requests().size();
    FailNext(1, drivers::rcTimeout);
    uint8_t value = 0;
    EXPECT_EQ(rqlink::ReadConfigByte(Target(nullptr), 16, value), drivers::rcTimeout);
    EXPECT_EQ(SentSince(before), std::vector<sim::Request>{ReadConfigRecord(16)});
}

// The identity's second part asked again with the extra byte of the first part's reply, as the
// module had it; each part's outcome heard once.
TEST_F(ReadRetryTest, TheIdentityAsksAPartAgainWithTheByteItWentOutWith) {
    OpenLink();
    FailNext(2, drivers::rcTimeout);
    std::vector<uint8_t> heard;
    const rqlink::ModuleIdentity identity = rqlink::ReadModuleIdentity(
        data.Kind, data.LinkHandle, data.ModuleAddress,
        [&](uint8_t result) { heard.push_back(result); }, &retry);
    EXPECT_EQ(identity.Result, kResultOk);
    EXPECT_EQ(identity.Text(), "RQ-270   v.1.03");
    EXPECT_EQ(heard, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(retry.Retries, 1u);
    const std::vector<sim::Request>& sent = module.Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], sent[2]);
    EXPECT_EQ(sent[1].Channel, 1);
    EXPECT_EQ(sent[1].B[0], 1) << "the extra byte of the first reply";
    EXPECT_EQ(sent[3].Channel, 2);
}

}  // namespace
