// The markers' span over a known signal: Δt, each input's values at A and B, Δy, and the
// minimum, maximum, mean and standard deviation of the samples between them, both ends
// included, in either order, across a gap and with a marker off the samples; and the values
// as the module gave them (rounded to their decimals).
#include <gtest/gtest.h>

#include <cmath>

#include "studio/SampleStore.h"
#include "studio/TrendMarkers.h"

namespace {

using studio::Between;
using studio::kTrendInputs;
using studio::MarkerSpan;
using studio::Sample;
using studio::SampleStore;

// Samples at t = i / 10 s, i = 0 .. count - 1: AIN0 the ramp i (a whole number, exact in a
// float), AIN1 the square wave 1, 3, 1, 3, ..., AIN2 constant -2.5; two decimals.
void FillKnown(SampleStore& store, int count, int from = 0) {
    for (int i = from; i < from + count; ++i) {
        Sample s;
        s.Time = i / 10.0;
        s.Ain[0] = static_cast<float>(i);
        s.Ain[1] = i % 2 == 0 ? 1.0f : 3.0f;
        s.Ain[2] = -2.5f;
        s.Decimals.fill(2);
        store.Append(s);
    }
}

// The ramp's statistics over the whole numbers first..last: mean (first + last) / 2, the
// population's variance ((n^2 - 1) / 12).
double RampDeviation(int first, int last) {
    const double n = last - first + 1;
    return std::sqrt((n * n - 1) / 12);
}

TEST(TrendMarkers, TheSpanBetweenTheMarkersOfAKnownSignal) {
    SampleStore store;
    FillKnown(store, 5000);  // spans many blocks of the store's summaries
    struct Case {
        const char* name;
        double a, b;
        int first, last;  // the samples (the ramp's values) between them
    } cases[] = {
        {"A before B", 10.0, 250.0, 100, 2500},
        {"B before A", 250.0, 10.0, 100, 2500},
        {"one sample", 3.0, 3.0, 30, 30},
        {"two samples", 3.0, 3.1, 30, 31},
        {"the whole", 0.0, 499.9, 0, 4999},
        // Between samples: only those inside count; the ends fall on none.
        {"between samples", 1.04, 2.04, 11, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerSpan span = Between(store, c.a, c.b);
        EXPECT_DOUBLE_EQ(span.Dt, c.b - c.a);
        EXPECT_EQ(span.GapCount, 0u);
        const auto& ramp = span.Inputs[0];
        EXPECT_EQ(ramp.Stats.Count, static_cast<uint64_t>(c.last - c.first + 1));
        EXPECT_EQ(ramp.Stats.Min, c.first);
        EXPECT_EQ(ramp.Stats.Max, c.last);
        EXPECT_NEAR(ramp.Stats.Mean, (c.first + c.last) / 2.0, 1e-9 * c.last);
        EXPECT_NEAR(ramp.Stats.StdDev, RampDeviation(c.first, c.last), 1e-6 * c.last);
        // The value at each marker is that of the sample nearest to it.
        ASSERT_TRUE(ramp.DeltaKnown());
        EXPECT_DOUBLE_EQ(ramp.ValueA, std::round(c.a * 10 - 0.2));
        EXPECT_DOUBLE_EQ(ramp.ValueB, std::round(c.b * 10 - 0.2));
        EXPECT_DOUBLE_EQ(ramp.Delta(), std::round(c.b * 10 - 0.2) - std::round(c.a * 10 - 0.2));
        EXPECT_EQ(ramp.Decimals, 2);
        const auto& constant = span.Inputs[2];
        EXPECT_EQ(constant.Stats.Min, -2.5);
        EXPECT_EQ(constant.Stats.Max, -2.5);
        EXPECT_DOUBLE_EQ(constant.Stats.Mean, -2.5);
        EXPECT_NEAR(constant.Stats.StdDev, 0, 1e-9);
        EXPECT_DOUBLE_EQ(constant.Delta(), 0);
    }
    // The square wave over an even count: mean 2, deviation 1; over 3 samples from a 1: 1, 3, 1.
    const MarkerSpan even = Between(store, 0.0, 99.9);
    EXPECT_DOUBLE_EQ(even.Inputs[1].Stats.Mean, 2.0);
    EXPECT_NEAR(even.Inputs[1].Stats.StdDev, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(even.Inputs[1].Delta(), 2.0);
    const MarkerSpan odd = Between(store, 0.0, 0.2);
    EXPECT_DOUBLE_EQ(odd.Inputs[1].Stats.Mean, 5.0 / 3);
    EXPECT_NEAR(odd.Inputs[1].Stats.StdDev, std::sqrt(8.0 / 9), 1e-9);
    EXPECT_DOUBLE_EQ(odd.Inputs[1].Delta(), 0.0);
}

// A marker off the samples (before the first, after the last, inside a gap) reads no value:
// no Δy; the statistics still count the samples between the markers, and the gap is told.
TEST(TrendMarkers, AMarkerOffTheSamplesReadsNoValue) {
    SampleStore store;
    FillKnown(store, 100);  // 0 .. 9.9 s
    store.MarkGap();
    FillKnown(store, 100, 200);  // 20 .. 29.9 s
    struct Case {
        const char* name;
        double a, b;
        bool knownA, knownB;
        uint64_t count;
        std::size_t gaps;
    } cases[] = {
        {"both on samples across the gap", 5.0, 25.0, true, true, 50 + 51, 1},
        {"A in the gap", 15.0, 25.0, false, true, 51, 1},
        {"B after the last", 25.0, 40.0, true, false, 50, 0},
        {"A before the first", -1.0, 5.0, false, true, 51, 0},
        {"both in the gap", 12.0, 18.0, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerSpan span = Between(store, c.a, c.b);
        EXPECT_EQ(span.Inputs[0].KnownA, c.knownA);
        EXPECT_EQ(span.Inputs[0].KnownB, c.knownB);
        EXPECT_EQ(span.Inputs[0].DeltaKnown(), c.knownA && c.knownB);
        EXPECT_EQ(span.Inputs[0].Stats.Count, c.count);
        EXPECT_EQ(span.GapCount, c.gaps);
    }
    const MarkerSpan across = Between(store, 5.0, 25.0);
    EXPECT_DOUBLE_EQ(across.Inputs[0].Delta(), 250 - 50);
    EXPECT_EQ(across.Inputs[0].Stats.Min, 50);
    EXPECT_EQ(across.Inputs[0].Stats.Max, 250);
    EXPECT_NEAR(across.GapSeconds, 10.1, 1e-9);
}

// A value as the module gave it: a float rounded to its decimals compares equal to the
// decimal text, which a float alone does not (12.6f is 12.6000003...).
TEST(TrendMarkers, AValueIsTheModulesDecimalNumber) {
    EXPECT_GT(static_cast<double>(12.6f), 12.6);
    EXPECT_EQ(studio::ModuleValue(12.6f, 3), 12.6);
    EXPECT_EQ(studio::ModuleValue(-3.25f, 2), -3.25);
    EXPECT_EQ(studio::ModuleValue(0.1f, 1), 0.1);
    EXPECT_EQ(studio::ModuleValue(7.0f, 0), 7.0);
}

}  // namespace
