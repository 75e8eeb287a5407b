// What a configuration write that does not end well leaves behind, as facts: the write of a
// single byte and of a 32-bit word (dout.initial at 32, 35, 38, 41), each way it can end,
// with the exact requests the module received, the final read included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/WriteAccount.h"
#include "tests/support/InProcessLinkTest.h"

namespace {

using test_support::ReadConfigRecord;
using test_support::WriteConfigRecord;

// ain.0 = 5V, then dout.initial = 0x80000001 over a module whose word holds 0x11111111.
const std::vector<rqlink::ConfigByte> kBytes = {{0, 1}, {32, 0x01}, {35, 0}, {38, 0}, {41, 0x80}};

rqlink::ConfigImage Intended() {
    rqlink::ConfigImage image{};
    for (const rqlink::ConfigByte& b : kBytes) image.at(b.Address) = b.Value;
    return image;
}

std::vector<sim::Request> WritesUpTo(std::size_t items) {
    std::vector<sim::Request> requests;
    for (std::size_t k = 0; k < items; ++k) {
        requests.push_back(WriteConfigRecord(kBytes[k].Address, kBytes[k].Value));
        requests.push_back(ReadConfigRecord(kBytes[k].Address));
    }
    return requests;
}

std::vector<sim::Request> Then(std::vector<sim::Request> requests,
                               const std::vector<uint8_t>& reads) {
    for (const uint8_t a : reads) requests.push_back(ReadConfigRecord(a));
    return requests;
}

struct AccountCase {
    const char* name;
    int lostReply = 0;         // the Send whose reply is lost (the module took it)
    std::vector<int> failing;  // Sends that fail without reaching the module
    std::optional<std::pair<int, uint8_t>> readBack;  // a Send that reads back this value
    int stopAtPause = -1;
    rqlink::TransferEnd::Kind outcome;
    std::size_t verified;
    std::optional<rqlink::ConfigByte> inFlight;
    std::optional<uint8_t> checkFailedAt;
    std::vector<std::pair<std::string, std::optional<std::string>>> halfWritten;  // key, held
    std::vector<std::pair<std::string, std::string>> changed;                     // key, held
    std::vector<sim::Request> requests;
};

void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << c.name;
}

// Two items written and verified, then the write of the third.
std::vector<sim::Request> WrittenThenLost() {
    std::vector<sim::Request> r = WritesUpTo(2);
    r.push_back(WriteConfigRecord(35, 0));
    return r;
}

const std::vector<uint8_t> kAll = {0, 32, 35, 38, 41};
const std::vector<uint8_t> kWord = {32, 35, 38, 41};

// Sends are counted from 1: item k is written by Send 2k+1 and read back by 2k+2; the final
// read of item k is Send 11+k.
const AccountCase kCases[] = {
    {"EveryByteHeldAtTheEnd",
     0,
     {},
     {},
     -1,
     rqlink::TransferEnd::Done,
     5,
     {},
     {},
     {},
     {},
     Then(WritesUpTo(5), kAll)},
    {"AByteLostAfterItsVerification",
     0,
     {},
     {{13, 0x7F}},
     -1,
     rqlink::TransferEnd::Changed,
     5,
     {},
     {},
     {},
     {{"dout.initial", "0x80007F01"}},
     Then(WritesUpTo(5), kAll)},
    {"TheFinalReadFails",
     0,
     {12},
     {},
     -1,
     rqlink::TransferEnd::Failed,
     5,
     {},
     {32},
     {},
     {},
     Then(WritesUpTo(5), {0, 32})},
    {"AWriteWhoseReplyIsLost",
     5,
     {},
     {},
     -1,
     rqlink::TransferEnd::Failed,
     2,
     {rqlink::ConfigByte{35, 0}},
     {},
     {{"dout.initial", "0x11110001"}},
     {},
     Then(WrittenThenLost(), kWord)},
    {"TheLinkGoneInsideTheWord",
     0,
     {5, 6, 7, 8},
     {},
     -1,
     rqlink::TransferEnd::Failed,
     2,
     {rqlink::ConfigByte{35, 0}},
     {},
     {{"dout.initial", std::nullopt}},
     {},
     // One try: the word's other bytes are not asked.
     Then(WrittenThenLost(), {32})},
    {"StoppedInsideTheWord",
     0,
     {},
     {},
     4,
     rqlink::TransferEnd::Stopped,
     2,
     {},
     {},
     {{"dout.initial", "0x11111101"}},
     {},
     Then(WritesUpTo(2), kWord)},
    {"AReadBackThatDiffersInsideTheWord",
     0,
     {},
     {{6, 0x55}},
     -1,
     rqlink::TransferEnd::Mismatch,
     2,
     {},
     {},
     {{"dout.initial", "0x11110001"}},
     {},
     Then(WritesUpTo(3), kWord)},
    {"StoppedBeforeTheWordLeavesNoneHalf",
     0,
     {},
     {},
     2,
     rqlink::TransferEnd::Stopped,
     1,
     {},
     {},
     {},
     {},
     WritesUpTo(1)},
};

// Stops at the pause counted from 1 (between a write and its read-back, then before the next).
class StopAt : public rqlink::TransferObserver {
  public:
    explicit StopAt(int pause) : pause_(pause) {}
    bool Pause() override { return ++pauses_ != pause_; }

  private:
    int pause_;
    int pauses_ = 0;
};

class WriteAccountTest : public InProcessLinkTest,
                         public ::testing::WithParamInterface<AccountCase> {};

TEST_P(WriteAccountTest, SaysWhatTheModuleHoldsAfterTheWrite) {
    const AccountCase& c = GetParam();
    OpenLink();
    for (const uint8_t a : kWord) module.Model().SetConfigByte(a, 0x11);
    if (c.lostReply != 0) module.LoseReplyAt(c.lostReply);
    for (const int k : c.failing) module.FailRequestAt(k, 1);
    if (c.readBack) module.ReadBackAt(c.readBack->first, c.readBack->second);
    const rqlink::LinkTarget link{data.Kind, data.LinkHandle, data.ModuleAddress};
    StopAt observer(c.stopAtPause);
    const rqlink::TransferEnd end = rqlink::WriteConfigBytesAndCheck(link, kBytes, observer);
    const rqlink::WriteAccount a =
        rqlink::AccountOfWrite(Intended(), kBytes, end, rqlink::ReaderOf(link));

    EXPECT_EQ(a.Outcome, c.outcome);
    EXPECT_EQ(a.Count, kBytes.size());
    EXPECT_EQ(a.Verified, c.verified);
    EXPECT_EQ(a.InFlight, c.inFlight);
    EXPECT_EQ(a.CheckFailedAt, c.checkFailedAt);
    std::vector<std::pair<std::string, std::optional<std::string>>> half;
    for (const rqlink::WriteAccount::Setting& s : a.HalfWritten) {
        EXPECT_EQ(s.Intended, rqlink::SettingText(*rqlink::FindSetting(s.Key), Intended()));
        half.emplace_back(s.Key, s.Held);
    }
    EXPECT_EQ(half, c.halfWritten);
    std::vector<std::pair<std::string, std::string>> changed;
    for (const rqlink::WriteAccount::Setting& s : a.Changed)
        changed.emplace_back(s.Key, s.Held.value_or(""));
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(module.Requests(), c.requests);
    // The last byte written and verified is the module's write of that number, as its log
    // has it; before the first, none.
    std::vector<rqlink::ConfigByte> written;
    for (const sim::Request& r : module.Requests())
        if (r.Command == WriteConfig) written.push_back({r.B[1], r.B[3]});
    if (c.verified == 0) {
        EXPECT_FALSE(a.Last.has_value());
    } else {
        ASSERT_GE(written.size(), c.verified);
        EXPECT_EQ(a.Last, written[c.verified - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, WriteAccountTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AccountCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
