// The trend's sample store and its reduction to pixel columns: against a plain pass over the
// samples, a one-sample spike in a day of samples, the memory it takes, the pyramid of
// summaries (every minimum and maximum kept at every level), and the gaps (kept whatever
// the columns' width).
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

// The reduction done the plain way: the samples [first[c], first[c + 1]) into column c, the
// last column's up to `end`.
Reduction PlainReduce(const SampleStore& store, const std::vector<std::size_t>& first,
                      std::size_t end) {
    const std::size_t columns = first.size();
    Reduction r;
    for (auto& input : r.Inputs) input.assign(columns, InputColumn());
    r.Lanes.assign(columns, studio::LaneColumn());
    for (std::size_t column = 0; column < columns; ++column) {
        const std::size_t stop = column + 1 < columns ? first[column + 1] : end;
        for (std::size_t i = first[column]; i < stop; ++i) {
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
    }
    return r;
}

// Where a column's samples begin: exactly at its edge's time for columns of fewer than 256
// samples; for wider ones within an eighth of a column's time of it, with no gap between.
void ExpectColumnEdges(const SampleStore& store, const Reduction& r, double from, double to) {
    const std::size_t columns = r.First.size();
    const double width = (to - from) / static_cast<double>(columns);
    const std::size_t begin = store.LowerBound(from);
    const std::size_t end = store.LowerBound(to);
    const bool wide = (end - begin) / columns >= 256;
    ASSERT_EQ(r.First[0], begin);
    for (std::size_t c = 1; c < columns; ++c) {
        const std::size_t exact = store.LowerBound(from + width * static_cast<double>(c));
        ASSERT_LE(r.First[c - 1], r.First[c]);
        if (r.First[c] == exact) continue;
        ASSERT_TRUE(wide) << "column " << c << " of " << columns;
        ASSERT_LT(r.First[c], end);
        EXPECT_LE(std::fabs(store.Time(r.First[c]) - (from + width * static_cast<double>(c))),
                  width / 8)
            << "column " << c;
        for (std::size_t i = std::min(exact, r.First[c]); i <= std::max(exact, r.First[c]); ++i)
            ASSERT_FALSE(store.GapBefore(i)) << "column " << c << " moved across a gap";
    }
}

void ExpectSameColumns(const Reduction& fast, const Reduction& plain) {
    const std::size_t columns = plain.Lanes.size();
    for (int input = 0; input < kTrendInputs; ++input) {
        for (std::size_t column = 0; column < columns; ++column) {
            const InputColumn& f = fast.Inputs[input][column];
            const InputColumn& p = plain.Inputs[input][column];
            ASSERT_EQ(f.Count, p.Count) << "input " << input << " column " << column;
            if (p.Count == 0) continue;
            EXPECT_EQ(f.Min, p.Min);
            EXPECT_EQ(f.Max, p.Max);
            EXPECT_NEAR(f.Sum, p.Sum, 1e-6 * p.Count);
        }
    }
    for (std::size_t column = 0; column < columns; ++column) {
        EXPECT_EQ(fast.Lanes[column].Count, plain.Lanes[column].Count);
        EXPECT_EQ(fast.Lanes[column].Ones, plain.Lanes[column].Ones);
        EXPECT_EQ(fast.Lanes[column].Zeros, plain.Lanes[column].Zeros);
    }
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
        ExpectColumnEdges(store, fast, span.from, span.to);
        ExpectSameColumns(fast, PlainReduce(store, fast.First, store.LowerBound(span.to)));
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

// Every summary of every level against its samples: the minimum and maximum (a one-sample
// spike among them), the sum and the count.
TEST(StudioSampleStore, EachLevelOfThePyramidKeepsTheMinimaAndMaxima) {
    SampleStore store;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1, 1);
    // Three summaries of level 3 and a part of a fourth, so that every level has whole
    // summaries and a part still filling.
    const std::size_t count = 3 * 32 * 512 + 5000;
    std::vector<std::size_t> spikes = {0, 31, 32, 255, 256, 2047, 2048, 16383, 16384, 40000};
    for (std::size_t i = 0; i < count; ++i) {
        Sample s;
        s.Time = static_cast<double>(i) * 0.1;
        for (float& v : s.Ain) v = value(random);
        if (std::find(spikes.begin(), spikes.end(), i) != spikes.end()) {
            s.Ain[i % kTrendInputs] = 50.0f + static_cast<float>(i % 7);
            s.Ain[(i + 1) % kTrendInputs] = -50.0f - static_cast<float>(i % 5);
        }
        store.Append(s);
        if (i == 0) store.MarkGap();  // a gap changes no summary
    }
    std::size_t samples = SampleStore::kBlockSamples;
    for (int level = 0; level < SampleStore::kLevels; ++level, samples *= SampleStore::kFanOut) {
        SCOPED_TRACE(level);
        ASSERT_EQ(store.Summaries(level), count / samples);
        for (std::size_t j = 0; j < store.Summaries(level); ++j) {
            for (int input = 0; input < kTrendInputs; ++input) {
                float low = store.Ain(input, j * samples);
                float high = low;
                double sum = 0;
                for (std::size_t i = j * samples; i < (j + 1) * samples; ++i) {
                    low = std::min(low, store.Ain(input, i));
                    high = std::max(high, store.Ain(input, i));
                    sum += store.Ain(input, i);
                }
                const InputColumn summary = store.SummaryOf(level, j, input);
                ASSERT_EQ(summary.Count, samples);
                ASSERT_EQ(summary.Min, low) << "summary " << j << " input " << input;
                ASSERT_EQ(summary.Max, high) << "summary " << j << " input " << input;
                ASSERT_NEAR(summary.Sum, sum, 1e-6 * static_cast<double>(samples));
            }
        }
    }
    // Reduced to a few columns, each spike is still its column's peak.
    const Reduction r = store.Reduce(0, static_cast<double>(count) * 0.1, 5);
    const auto columnOf = [&](std::size_t i) {
        return static_cast<std::size_t>(std::upper_bound(r.First.begin(), r.First.end(), i) -
                                        r.First.begin() - 1);
    };
    for (std::size_t column = 0; column < 5; ++column) {
        for (int input = 0; input < kTrendInputs; ++input) {
            // The highest and lowest spike of the column's samples on the input, if any.
            float high = 1;
            float low = -1;
            for (const std::size_t spike : spikes) {
                if (columnOf(spike) != column) continue;
                if (static_cast<int>(spike % kTrendInputs) == input)
                    high = std::max(high, 50.0f + static_cast<float>(spike % 7));
                if (static_cast<int>((spike + 1) % kTrendInputs) == input)
                    low = std::min(low, -50.0f - static_cast<float>(spike % 5));
            }
            if (high > 1) {
                EXPECT_EQ(r.Inputs[input][column].Max, high) << column << " " << input;
            }
            if (low < -1) {
                EXPECT_EQ(r.Inputs[input][column].Min, low) << column << " " << input;
            }
            EXPECT_LE(r.Inputs[input][column].Max, std::max(high, 1.0f));
            EXPECT_GE(r.Inputs[input][column].Min, std::min(low, -1.0f));
        }
    }
}

// A constant word over whole blocks and summaries of every width: in each column the lanes
// that were high are ones only, the others zeros only.
TEST(StudioSampleStore, AConstantWordIsOnesAndZerosOfItsOwnBitsOnly) {
    SampleStore store;
    const std::size_t count = 32 * 512 * 3;  // three summaries of level 3
    for (std::size_t i = 0; i < count; ++i)
        store.Append(MakeSample(static_cast<double>(i) * 0.1, 0, 0x80000005u));
    for (const int columns : {3, 12, 90, 700, 5000}) {
        SCOPED_TRACE(columns);
        const Reduction r = store.Reduce(0, static_cast<double>(count) * 0.1, columns);
        uint32_t samples = 0;
        for (int c = 0; c < columns; ++c) {
            EXPECT_EQ(r.Lanes[c].Ones, 0x80000005u) << "column " << c;
            EXPECT_EQ(r.Lanes[c].Zeros, 0x7FFFFFFAu) << "column " << c;
            samples += r.Lanes[c].Count;
        }
        EXPECT_EQ(samples, count);
    }
}

// Two runs of samples at 10 Hz with gaps between: an 8 s pause, a 27 s outage, and a pass
// that failed between two samples 0.1 s apart.
struct GappedStore {
    SampleStore store;
    std::vector<std::size_t> gapAt;  // the samples after the gaps
    GappedStore() {
        double t = 0;
        const auto run = [&](std::size_t samples) {
            for (std::size_t i = 0; i < samples; ++i, t += 0.1)
                store.Append(MakeSample(t, static_cast<float>(gapAt.size()), 0));
        };
        run(100000);
        store.MarkGap();
        store.MarkGap();  // a pause after a failed pass: one gap
        t += 8;
        gapAt.push_back(store.Size());
        run(60000);
        store.MarkGap();
        t += 27;
        gapAt.push_back(store.Size());
        run(50000);
        store.MarkGap();
        gapAt.push_back(store.Size());
        run(40000);
    }
};

TEST(StudioSampleStore, AGapIsKeptAtEveryWidthOfColumn) {
    const GappedStore g;
    const SampleStore& store = g.store;
    ASSERT_EQ(store.GapCount(), 3u);
    for (std::size_t i = 1; i < store.Size(); ++i)
        ASSERT_EQ(store.GapBefore(i), std::count(g.gapAt.begin(), g.gapAt.end(), i) == 1) << i;
    const double end = store.Time(store.Size() - 1) + 0.1;
    // Columns of a few samples up to columns read from summaries of level 3 and above.
    for (const int columns : {20000, 3000, 700, 90, 12, 3}) {
        SCOPED_TRACE(columns);
        const Reduction r = store.Reduce(0, end, columns);
        ExpectColumnEdges(store, r, 0, end);
        ExpectSameColumns(r, PlainReduce(store, r.First, store.Size()));
        EXPECT_EQ(r.GapCount, 3u);
        EXPECT_NEAR(r.GapSeconds, (8 + 0.1) + (27 + 0.1) + 0.1, 1e-6);
        // Each gap is before the column that holds the sample after it, or inside the column
        // that holds both of its samples; no other column meets a gap.
        std::size_t marked = 0;
        for (int c = 0; c < columns; ++c) {
            if (r.Gaps[c] == 0) continue;
            ++marked;
            const std::size_t first = r.First[c];
            const std::size_t stop = c + 1 < columns ? r.First[c + 1] : store.Size();
            bool holds = false;
            for (const std::size_t gap : g.gapAt) {
                if (gap == first) {
                    EXPECT_TRUE(r.Gaps[c] & studio::kGapBefore) << c;
                }
                if (gap > first && gap < stop) {
                    EXPECT_TRUE(r.Gaps[c] & studio::kGapInside) << c;
                }
                holds = holds || (gap >= first && gap < stop);
            }
            EXPECT_TRUE(holds) << "column " << c << " marked without a gap";
        }
        EXPECT_GE(marked, 1u);
        EXPECT_LE(marked, 3u);
    }
    // An edge of columns of 800 samples a second before the pause: rounded to a block's edge
    // it would lie past the gap, but the column keeps its own samples.
    {
        const Reduction r = store.Reduce(9999 - 80 * 50, 9999 + 80 * 50, 100);
        ExpectColumnEdges(store, r, 9999 - 80 * 50, 9999 + 80 * 50);
        EXPECT_EQ(r.First[50], store.LowerBound(9999));
        EXPECT_EQ(r.Gaps[50], studio::kGapInside);
    }
    // A span that lies inside the outage: no sample, and all of it a gap.
    const double outageFrom = store.Time(g.gapAt[1] - 1);
    const Reduction inside = store.Reduce(outageFrom + 2, outageFrom + 12, 50);
    EXPECT_EQ(inside.GapCount, 1u);
    EXPECT_NEAR(inside.GapSeconds, 10, 1e-9);
    EXPECT_EQ(SampleStore::Stats(inside, 0).Count, 0u);
    // Statistics on both sides of a gap are those of the samples alone.
    const Reduction across = store.Reduce(outageFrom - 10, outageFrom + 37, 400);
    const studio::InputStats stats = SampleStore::Stats(across, 0);
    uint64_t within = 0;
    for (std::size_t i = 0; i < store.Size(); ++i)
        within += store.Time(i) >= outageFrom - 10 && store.Time(i) < outageFrom + 37;
    EXPECT_EQ(stats.Count, within);
    EXPECT_GE(within, 199u);  // about 100 before and 100 after
    EXPECT_DOUBLE_EQ(stats.Min, 1);
    EXPECT_DOUBLE_EQ(stats.Max, 2);
    EXPECT_EQ(across.GapCount, 1u);
}

TEST(StudioSampleStore, TellsATimeInAGapAndTheSamplesAroundIt) {
    SampleStore store;
    store.MarkGap();  // nothing before the first sample
    for (int i = 0; i < 5; ++i) store.Append(MakeSample(i, 0, 0));
    store.MarkGap();
    for (int i = 20; i < 25; ++i) store.Append(MakeSample(i, 0, 0));
    EXPECT_EQ(store.GapCount(), 1u);
    EXPECT_FALSE(store.GapBefore(0));
    EXPECT_TRUE(store.GapBefore(5));
    double from = 0;
    double to = 0;
    EXPECT_TRUE(store.InGap(12.5, &from, &to));
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 20);
    EXPECT_FALSE(store.InGap(4));    // on a sample
    EXPECT_FALSE(store.InGap(20));   // on a sample
    EXPECT_FALSE(store.InGap(2.5));  // between two samples with no gap between
    EXPECT_FALSE(store.InGap(30));   // after the last
    EXPECT_FALSE(store.InGap(-1));   // before the first
    // A mark after the last sample waits for the next one.
    store.MarkGap();
    EXPECT_EQ(store.GapCount(), 1u);
    store.Append(MakeSample(40, 0, 0));
    EXPECT_TRUE(store.GapBefore(10));
    store.Clear();
    store.Append(MakeSample(0, 0, 0));
    store.Append(MakeSample(1, 0, 0));
    EXPECT_EQ(store.GapCount(), 0u);
    EXPECT_FALSE(store.InGap(0.5));
}

TEST(StudioSampleStore, KeepsEachValuesDecimals) {
    SampleStore store;
    for (int i = 0; i < 100; ++i) {
        Sample s = MakeSample(i, 0, 0);
        s.Decimals = {2, 3, 3, 1, 4, 0};
        if (i >= 40) s.Decimals[0] = 3;  // the input's range changed
        store.Append(s);
    }
    EXPECT_EQ(store.Decimals(0, 0), 2);
    EXPECT_EQ(store.Decimals(0, 39), 2);
    EXPECT_EQ(store.Decimals(0, 40), 3);
    EXPECT_EQ(store.At(10).Decimals[3], 1);
    EXPECT_EQ(store.At(99).Decimals[5], 0);
    const Reduction early = store.Reduce(0, 30, 10);
    EXPECT_EQ(early.Decimals[0], 2);
    EXPECT_EQ(early.Decimals[4], 4);
    EXPECT_EQ(store.Reduce(0, 100, 10).Decimals[0], 3);
}

// The search from a sample on, for times at an even pace, with gaps and with a change of
// pace, against the plain search.
TEST(StudioSampleStore, FindsATimeFromASampleOn) {
    SampleStore store;
    double t = 0;
    for (int i = 0; i < 30000; ++i) {
        store.Append(MakeSample(t, 0, 0));
        t += i < 10000 ? 0.1 : i < 20000 ? 0.001 : 3.0;
        if (i % 7000 == 6999) t += 500;
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> time(-10, t + 10);
    std::uniform_int_distribution<std::size_t> low(0, store.Size());
    for (int k = 0; k < 5000; ++k) {
        const double at = time(random);
        const std::size_t from = std::min(low(random), store.LowerBound(at));
        ASSERT_EQ(store.LowerBound(at, from), store.LowerBound(at)) << at << " from " << from;
    }
    // One sample long before the rest: the guess lies far past the answer, near the start.
    SampleStore early;
    early.Append(MakeSample(0, 0, 0));
    for (int i = 0; i < 100; ++i) early.Append(MakeSample(1000 + i, 0, 0));
    for (const double at : {-1.0, 0.0, 0.5, 500.0, 999.0, 1000.0, 1000.5, 1099.0, 1200.0})
        EXPECT_EQ(early.LowerBound(at, 0), early.LowerBound(at)) << at;
}

}  // namespace
