// The trend's judge of limits and watches on sequences of samples: an alarm when a value
// leaves its band (not while it stays out, again once it came back, and for the other limit
// when it jumps across), a value on a limit inside, new limits judged afresh; a watched bit's
// change by its kind; and the alarm's line in the files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "studio/TrendLimits.h"

namespace {

using studio::AlarmCause;
using studio::AlarmEvent;
using studio::AlarmJudge;
using studio::DinWatch;
using studio::Sample;
using studio::TrendLimits;

Sample Analog(double time, float ain2, int decimals = 3) {
    Sample s;
    s.Time = time;
    s.Ain[2] = ain2;
    s.Decimals.fill(static_cast<int8_t>(decimals));
    return s;
}

Sample Digital(double time, uint32_t word, bool read = true) {
    Sample s;
    s.Time = time;
    s.Din = word;
    s.DinRead = read;
    return s;
}

// "AIN2 upper 12.6 at 0.2" for each alarm of the sequence, in order.
std::vector<std::string> Alarms(AlarmJudge& judge, const std::vector<Sample>& samples) {
    std::vector<std::string> said;
    const auto moment = std::chrono::system_clock::time_point();
    for (const Sample& sample : samples) {
        for (const AlarmEvent& e : judge.Judge(sample, moment)) {
            std::string line = (e.Digital ? "DIN" : "AIN") + std::to_string(e.Input) + " ";
            switch (e.Cause) {
                case AlarmCause::BelowLow:
                    line += "lower " + studio::BoundText(e.Bound);
                    break;
                case AlarmCause::AboveHigh:
                    line += "upper " + studio::BoundText(e.Bound);
                    break;
                case AlarmCause::Rise:
                    line += "rise";
                    break;
                case AlarmCause::Fall:
                    line += "fall";
                    break;
            }
            said.push_back(line + " at " + studio::BoundText(e.Time));
        }
    }
    return said;
}

TEST(TrendLimits, AnAlarmWhenAValueLeavesItsBand) {
    TrendLimits limits;
    limits.Ain[2].Low = 4.0;
    limits.Ain[2].High = 12.6;
    struct Case {
        const char* name;
        std::vector<float> values;  // AIN2 at t = 0, 1, 2, ...
        std::vector<std::string> alarms;
    } cases[] = {
        {"inside throughout", {5, 8, 12.6f, 4}, {}},
        {"leaves once and stays out", {5, 12.7f, 13, 20}, {"AIN2 upper 12.6 at 1"}},
        {"leaves, comes back, leaves again",
         {5, 13, 12, 13},
         {"AIN2 upper 12.6 at 1", "AIN2 upper 12.6 at 3"}},
        {"jumps across the band", {13, 3, 3.5f}, {"AIN2 upper 12.6 at 0", "AIN2 lower 4 at 1"}},
        {"outside at the first sample", {3.999f}, {"AIN2 lower 4 at 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmJudge judge;
        judge.SetLimits(limits);
        std::vector<Sample> samples;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            samples.push_back(Analog(static_cast<double>(i), c.values[i]));
        EXPECT_EQ(Alarms(judge, samples), c.alarms);
    }
}

// The other inputs have no limits: whatever their values, no alarm, and only AIN2 is outside.
TEST(TrendLimits, OnlyTheInputsWithLimitsAreJudged) {
    TrendLimits limits;
    limits.Ain[2].High = 1.0;
    AlarmJudge judge;
    judge.SetLimits(limits);
    Sample s = Analog(0, 2);
    s.Ain = {100, -100, 2, 1e6f, 0, 0};
    const std::vector<AlarmEvent> events = judge.Judge(s, {});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Input, 2);
    EXPECT_EQ(judge.Outside(), 1u << 2);
    EXPECT_TRUE(judge.Judge(Analog(1, 0.5f), {}).empty());
    EXPECT_EQ(judge.Outside(), 0u);
}

// New limits judge the inputs whose limits changed afresh: one still outside raises an
// alarm for the new limit; an input whose limits stayed keeps its state (no second alarm).
TEST(TrendLimits, NewLimitsAreJudgedAfresh) {
    TrendLimits limits;
    limits.Ain[2].High = 10;
    limits.Ain[3].High = 10;
    AlarmJudge judge;
    judge.SetLimits(limits);
    Sample out = Analog(0, 11);
    out.Ain[3] = 11;
    EXPECT_EQ(judge.Judge(out, {}).size(), 2u);
    limits.Ain[2].High = 10.5;
    judge.SetLimits(limits);
    out.Time = 1;
    const std::vector<AlarmEvent> again = judge.Judge(out, {});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Input, 2);
    EXPECT_EQ(again[0].Bound, 10.5);
    // A new trend: judged as from its first sample.
    judge.Reset();
    EXPECT_EQ(judge.Judge(out, {}).size(), 2u);
}

TEST(TrendLimits, AWatchedBitsChangeByItsKind) {
    TrendLimits limits;
    limits.Din[0] = DinWatch::Rise;
    limits.Din[1] = DinWatch::Fall;
    limits.Din[2] = DinWatch::Any;
    // DIN3 is not watched: it changes all the time and says nothing.
    EXPECT_TRUE(limits.WatchesDin());
    EXPECT_FALSE(TrendLimits().WatchesDin());
    AlarmJudge judge;
    judge.SetLimits(limits);
    const std::vector<Sample> samples = {
        Digital(0, 0b1010),                // the first word: no change before it
        Digital(1, 0b0001),                // DIN0 rises, DIN1 falls, DIN3 falls
        Digital(2, 0b0100, false),         // not read: nothing known
        Digital(3, 0b0100),                // DIN0 falls (not watched), DIN2 rises
        Digital(4, 0b1010),                // DIN1 rises (not watched), DIN2 falls
        Digital(5, 0b1010),                // no change
        Digital(6, 0xFFFFFFF0u | 0b0111),  // DIN0 rises, DIN2 rises
    };
    const std::vector<std::string> expected = {"DIN0 rise at 1", "DIN1 fall at 1",
                                               "DIN2 rise at 3", "DIN2 fall at 4",
                                               "DIN0 rise at 6", "DIN2 rise at 6"};
    EXPECT_EQ(Alarms(judge, samples), expected);
}

TEST(TrendLimits, TheAlarmsLineInTheFiles) {
    AlarmEvent analog;
    analog.Moment = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798960347125));
    analog.Input = 2;
    analog.Value = 12.7;
    analog.Decimals = 3;
    analog.Cause = AlarmCause::AboveHigh;
    analog.Bound = 12.6;
    analog.Unit = "mA";
    const std::string time = platform::IsoTimeText(analog.Moment);
    EXPECT_EQ(studio::AlarmFileLine(analog), time + ",AIN2,12.700,mA,upper,12.6");
    analog.Cause = AlarmCause::BelowLow;
    analog.Value = -0.5;
    analog.Decimals = 2;
    analog.Bound = -0.25;
    analog.Unit = "V";
    EXPECT_EQ(studio::AlarmFileLine(analog), time + ",AIN2,-0.50,V,lower,-0.25");
    AlarmEvent digital;
    digital.Moment = analog.Moment;
    digital.Digital = true;
    digital.Input = 31;
    digital.Value = 0;
    digital.Cause = AlarmCause::Fall;
    EXPECT_EQ(studio::AlarmFileLine(digital), time + ",DIN31,0,,fall,");
}

TEST(TrendLimits, TheWatchesAsTheSettingsKeepThem) {
    std::array<DinWatch, studio::kTrendLanes> watches{};
    watches[0] = DinWatch::Rise;
    watches[5] = DinWatch::Fall;
    watches[31] = DinWatch::Any;
    const std::string text = studio::WatchesText(watches);
    EXPECT_EQ(text, "r----f-------------------------a");
    std::array<DinWatch, studio::kTrendLanes> read{};
    ASSERT_TRUE(studio::ParseWatches(text, read));
    EXPECT_EQ(read, watches);
    for (const char* wrong :
         {"", "r", "x-------------------------------", "r----f-------------------------a-"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(studio::ParseWatches(wrong, read));
        EXPECT_EQ(read, watches) << "left as it was";
    }
}

}  // namespace
