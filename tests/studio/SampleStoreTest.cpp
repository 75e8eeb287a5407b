// The trend's sample store and its reduction to pixel columns: against a plain pass over the
// samples, a one-sample spike in a day of samples, and the memory it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "studio/SampleStore.h"

namespace {

using studio::InputColumn;
using studio::kTrendInputs;
using studio::Reduction;
using studio::Sample;
using studio::SampleStore;

constexpr std::size_t kDaySamples = 864000;  // 24 hours at 10 Hz

Sample MakeSample(double time, float base, uint32_t din) {
    Sample s;
    s.Time = time;
    for (int input = 0; input < kTrendInputs; ++input) s.Ain[input] = base + input;
    s.Din = din;
    s.DinRead = true;
    return s;
}

// The reduction done the plain way: every sample into its column.
Reduction PlainReduce(const SampleStore& store, double from, double to, int columns) {
    Reduction r;
    for (auto& input : r.Inputs) input.assign(columns, InputColumn());
    r.Lanes.assign(columns, studio::LaneColumn());
    const double width = (to - from) / columns;
    for (std::size_t i = 0; i < store.Size(); ++i) {
        const double t = store.Time(i);
        if (t < from || t >= to) continue;
        int column = static_cast<int>((t - from) / width);
        // Column edges are computed as from + width * (k + 1); find the one that holds t.
        while (column + 1 < columns && t >= from + width * (column + 1)) ++column;
        while (column > 0 && t < from + width * column) --column;
        for (int input = 0; input < kTrendInputs; ++input) {
            InputColumn& c = r.Inputs[input][column];
            const float v = store.Ain(input, i);
            c.Min = c.Count == 0 ? v : std::min(c.Min, v);
            c.Max = c.Count == 0 ? v : std::max(c.Max, v);
            ++c.Count;
            c.Sum += v;
        }
        if (!store.DinRead(i)) continue;
        r.Lanes[column].Ones |= store.Din(i);
        r.Lanes[column].Zeros |= ~store.Din(i);
        ++r.Lanes[column].Count;
    }
    return r;
}

TEST(StudioSampleStore, ReducesAsAPlainPassOverTheSamplesDoes) {
    SampleStore store;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-10, 10);
    std::uniform_real_distribution<double> step(0.001, 0.3);
    double time = 0;
    // Past a chunk, so spans cross chunk and block edges.
    for (int i = 0; i < 20000; ++i) {
        Sample s;
        time += step(random);
        s.Time = time;
        for (float& v : s.Ain) v = value(random);
        s.Din = static_cast<uint32_t>(random());
        // The word read in runs that start and end inside blocks and chunks.
        s.DinRead = (i / 3001) % 2 == 0 || (i > 15000 && i % 5 != 0);
        store.Append(s);
    }
    ASSERT_EQ(store.Size(), 20000u);
    struct Span {
        double from, to;
        int columns;
    };
    const Span spans[] = {{0, time + 1, 1000},     {0, time + 1, 7},     {123.4, 125.0, 300},
                          {500, 2500, 640},        {time - 3, time, 50}, {-50, 10, 20},
                          {time + 1, time + 9, 10}};
    for (const Span& span : spans) {
        SCOPED_TRACE(span.from);
        const Reduction fast = store.Reduce(span.from, span.to, span.columns);
        const Reduction plain = PlainReduce(store, span.from, span.to, span.columns);
        for (int input = 0; input < kTrendInputs; ++input) {
            for (int column = 0; column < span.columns; ++column) {
                const InputColumn& f = fast.Inputs[input][column];
                const InputColumn& p = plain.Inputs[input][column];
                ASSERT_EQ(f.Count, p.Count) << "input " << input << " column " << column;
                if (p.Count == 0) continue;
                EXPECT_EQ(f.Min, p.Min);
                EXPECT_EQ(f.Max, p.Max);
                EXPECT_NEAR(f.Sum, p.Sum, 1e-6 * p.Count);
            }
        }
        for (int column = 0; column < span.columns; ++column) {
            EXPECT_EQ(fast.Lanes[column].Count, plain.Lanes[column].Count);
            EXPECT_EQ(fast.Lanes[column].Ones, plain.Lanes[column].Ones);
            EXPECT_EQ(fast.Lanes[column].Zeros, plain.Lanes[column].Zeros);
        }
    }
}

TEST(StudioSampleStore, StatisticsOverASpan) {
    SampleStore store;
    // 1, 2, 3, 4 on input 0 inside the span, 100 outside it.
    const float values[] = {100, 1, 2, 3, 4, 100};
    for (int i = 0; i < 6; ++i) {
        Sample s;
        s.Time = i;
        s.Ain[0] = values[i];
        store.Append(s);
    }
    const studio::InputStats stats = SampleStore::Stats(store.Reduce(1, 5, 3), 0);
    EXPECT_EQ(stats.Count, 4u);
    EXPECT_DOUBLE_EQ(stats.Min, 1);
    EXPECT_DOUBLE_EQ(stats.Max, 4);
    EXPECT_DOUBLE_EQ(stats.Mean, 2.5);
    EXPECT_NEAR(stats.StdDev, std::sqrt(1.25), 1e-12);
    EXPECT_DOUBLE_EQ(stats.PeakToPeak(), 3);
    EXPECT_EQ(SampleStore::Stats(store.Reduce(10, 20, 3), 0).Count, 0u);
}

TEST(StudioSampleStore, FindsTheSampleAtATime) {
    SampleStore store;
    for (int i = 0; i < 10; ++i) store.Append(MakeSample(i * 0.5, static_cast<float>(i), 0));
    EXPECT_EQ(store.LowerBound(1.2), 3u);
    EXPECT_EQ(store.LowerBound(1.5), 3u);
    EXPECT_EQ(store.LowerBound(99), 10u);
    EXPECT_EQ(store.Nearest(1.2), 2u);
    EXPECT_EQ(store.Nearest(1.3), 3u);
    EXPECT_EQ(store.Nearest(-4), 0u);
    EXPECT_EQ(store.Nearest(40), 9u);
    EXPECT_EQ(store.At(3).Ain[2], 5.0f);
}

TEST(StudioSampleStore, AOneSampleSpikeInADayIsInItsColumn) {
    SampleStore store;
    const std::size_t spikeAt = 612345;
    for (std::size_t i = 0; i < kDaySamples; ++i) {
        Sample s = MakeSample(static_cast<double>(i) * 0.1, 0.5f, 0);
        if (i == spikeAt) s.Ain[3] = 9.75f;
        store.Append(s);
    }
    const int columns = 1200;
    const double day = static_cast<double>(kDaySamples) * 0.1;
    const Reduction r = store.Reduce(0, day, columns);
    const int spikeColumn = static_cast<int>(static_cast<double>(spikeAt) * columns / kDaySamples);
    for (int column = 0; column < columns; ++column) {
        EXPECT_EQ(r.Inputs[3][column].Max, column == spikeColumn ? 9.75f : 3.5f)
            << "column " << column;
        EXPECT_EQ(r.Inputs[3][column].Min, 3.5f);
    }
    // The memory stays within a fifth above what the samples themselves are.
    const double perSample = static_cast<double>(store.MemoryBytes()) / kDaySamples;
    EXPECT_LE(perSample, 1.2 * SampleStore::kPayloadBytes) << perSample << " bytes per sample";
}

}  // namespace
