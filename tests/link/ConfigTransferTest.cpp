// Reading and writing configuration bytes, each write read back at once: the exact requests
// the module receives, and where a transfer stops.
#include <gtest/gtest.h>

#include <vector>

#include "link/ConfigTransfer.h"
#include "tests/support/InProcessLinkTest.h"

namespace {

using test_support::ReadConfigRecord;
using test_support::WriteConfigRecord;

class ConfigTransferTest : public InProcessLinkTest {
  protected:
    rqlink::LinkTarget Target() const { return {data.Kind, data.LinkHandle, data.ModuleAddress}; }
};

// Counts its calls and stops when told to.
class CountingObserver : public rqlink::TransferObserver {
  public:
    bool Pause() override {
        ++pauses;
        return pauses != stopAtPause;
    }
    void Progress(std::size_t done, std::size_t count) override {
        progress.push_back(static_cast<int>(done * 100 / count));
    }
    int pauses = 0;
    int stopAtPause = -1;
    std::vector<int> progress;
};

TEST_F(ConfigTransferTest, WritesEachByteAndReadsItBackAtOnce) {
    OpenLink();
    CountingObserver observer;
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytes(Target(), {{32, 0x80}, {33, 0x01}, {20, 0xF5}}, observer);
    EXPECT_EQ(end.Outcome, rqlink::TransferEnd::Done);
    const std::vector<sim::Request> expected = {WriteConfigRecord(32, 0x80), ReadConfigRecord(32),
                                                WriteConfigRecord(33, 0x01), ReadConfigRecord(33),
                                                WriteConfigRecord(20, 0xF5), ReadConfigRecord(20)};
    EXPECT_EQ(module.Requests(), expected);
    EXPECT_EQ(observer.progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(observer.pauses, 5);  // between the requests, never before the first
    EXPECT_EQ(module.Model().ConfigByte(20), 0xF5);
}

TEST_F(ConfigTransferTest, AReadBackThatDiffersStopsAtThatItem) {
    OpenLink();
    module.ReadBackAt(4, 0x55);  // the read-back of the second item
    CountingObserver observer;
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytes(Target(), {{0, 1}, {1, 2}, {2, 3}}, observer);
    EXPECT_EQ(end.Outcome, rqlink::TransferEnd::Mismatch);
    EXPECT_EQ(end.Item, 1u);
    EXPECT_EQ(end.ReadBack, 0x55);
    EXPECT_EQ(module.Requests().size(), 4u) << "the third item is not written";
    EXPECT_EQ(observer.progress, (std::vector<int>{33}));
}

struct FailCase {
    int FailingSend;   // counted from 1
    std::size_t Item;  // where the transfer stops
    std::size_t Requests;
};

std::string FailCaseText(const FailCase& c) {
    return "SendFails" + std::to_string(c.FailingSend) + "StopsAtItem" + std::to_string(c.Item);
}

// CTest shows the printed case beside the test's name.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << FailCaseText(c);
}

class ConfigTransferFailureTest : public ConfigTransferTest,
                                  public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConfigTransferFailureTest, AFailedRequestStopsWithItsResult) {
    OpenLink();
    const FailCase& c = GetParam();
    module.FailRequestAt(c.FailingSend, 1);
    CountingObserver observer;
    const rqlink::TransferEnd end =
        rqlink::WriteConfigBytes(Target(), {{0, 1}, {1, 2}, {2, 3}}, observer);
    EXPECT_EQ(end.Outcome, rqlink::TransferEnd::Failed);
    EXPECT_EQ(end.Result, 1);
    EXPECT_EQ(end.Item, c.Item);
    EXPECT_EQ(module.Requests().size(), c.Requests);
}

// The write of the first item, its read-back, the write of the second, the last read-back.
INSTANTIATE_TEST_SUITE_P(EachRequest, ConfigTransferFailureTest,
                         ::testing::Values(FailCase{1, 0, 1}, FailCase{2, 0, 2}, FailCase{3, 1, 3},
                                           FailCase{6, 2, 6}),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             return FailCaseText(info.param);
                         });

TEST_F(ConfigTransferTest, ReadsInOrderAndKeepsWhatCameBeforeAFailure) {
    OpenLink();
    module.Model().SetConfigByte(16, 4);
    module.Model().SetConfigByte(63, 9);
    module.FailRequestAt(3, 1);
    std::vector<rqlink::ConfigByte> bytes = {{16, 0}, {63, 0}, {62, 0xEE}};
    CountingObserver observer;
    const rqlink::TransferEnd end = rqlink::ReadConfigBytes(Target(), bytes, observer);
    EXPECT_EQ(end.Outcome, rqlink::TransferEnd::Failed);
    EXPECT_EQ(end.Item, 2u);
    EXPECT_EQ(bytes, (std::vector<rqlink::ConfigByte>{{16, 4}, {63, 9}, {62, 0xEE}}));
    EXPECT_EQ(module.Requests(),
              (std::vector<sim::Request>{ReadConfigRecord(16), ReadConfigRecord(63),
                                         ReadConfigRecord(62)}));
}

// A stop asked for at a pause: between an item's write and its read-back the read-back still
// runs, so no byte is left unchecked; a stop asked for during the last item's read-back comes
// when nothing is left to stop, and the transfer is done.
struct StopCase {
    const char* name;
    std::size_t items;  // of {{0, 1}, {1, 2}, {2, 3}}
    int stopAtPause;    // counted from 1: between write and read-back, then before the next item
    rqlink::TransferEnd::Kind outcome;
    std::size_t item;
    std::vector<sim::Request> requests;
    std::vector<int> progress;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

const StopCase kStopCases[] = {
    {"BetweenTheFirstWriteAndItsReadBack",
     2,
     1,
     rqlink::TransferEnd::Stopped,
     1,
     {WriteConfigRecord(0, 1), ReadConfigRecord(0)},
     {50}},
    {"BeforeTheSecondItem",
     2,
     2,
     rqlink::TransferEnd::Stopped,
     1,
     {WriteConfigRecord(0, 1), ReadConfigRecord(0)},
     {50}},
    {"BetweenASecondWriteAndItsReadBack",
     3,
     3,
     rqlink::TransferEnd::Stopped,
     2,
     {WriteConfigRecord(0, 1), ReadConfigRecord(0), WriteConfigRecord(1, 2), ReadConfigRecord(1)},
     {33, 66}},
    {"DuringTheLastReadBackIsDone",
     2,
     3,
     rqlink::TransferEnd::Done,
     1,
     {WriteConfigRecord(0, 1), ReadConfigRecord(0), WriteConfigRecord(1, 2), ReadConfigRecord(1)},
     {50, 100}},
    {"DuringTheOnlyReadBackIsDone",
     1,
     1,
     rqlink::TransferEnd::Done,
     0,
     {WriteConfigRecord(0, 1), ReadConfigRecord(0)},
     {100}},
};

class ConfigTransferStopTest : public ConfigTransferTest,
                               public ::testing::WithParamInterface<StopCase> {};

TEST_P(ConfigTransferStopTest, StopsOnlyAfterAVerifiedByteAndNotAfterTheLast) {
    OpenLink();
    const StopCase& c = GetParam();
    const std::vector<rqlink::ConfigByte> all = {{0, 1}, {1, 2}, {2, 3}};
    CountingObserver observer;
    observer.stopAtPause = c.stopAtPause;
    const rqlink::TransferEnd end = rqlink::WriteConfigBytes(
        Target(), std::vector<rqlink::ConfigByte>(all.begin(), all.begin() + c.items), observer);
    EXPECT_EQ(end.Outcome, c.outcome);
    EXPECT_EQ(end.Item, c.item);
    EXPECT_EQ(module.Requests(), c.requests);
    EXPECT_EQ(observer.progress, c.progress);
}

INSTANTIATE_TEST_SUITE_P(Stops, ConfigTransferStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
