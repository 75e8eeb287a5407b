#pragma once
// The trend's samples: time, the six analog inputs and the digital input word, held as a
// structure of arrays in chunks (no allocation per sample), with a pyramid of summaries
// (minimum, maximum, sum and sum of squares of each input, the digital lanes' ones and zeros):
// a summary of each block of 32 samples, of each 8 blocks, of each 8 of those, and so on, so
// that reducing any history to one column per pixel reads a few summaries a column and the
// samples at its edges, whatever the history's length. The summaries keep every minimum and
// maximum, so a long trend never loses a peak.
//
// Where sampling stopped (a pause, a failed pass, a lost link) the store holds a gap mark
// between the sample before and the one after: nothing is known of the time between, and the
// reduction says which columns meet a gap so that no line is drawn across it. Standard C++
// only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace studio {

constexpr int kTrendInputs = 6;
constexpr int kTrendLanes = 32;

struct Sample {
    double Time = 0;  // seconds since sampling started
    std::array<float, kTrendInputs> Ain{};
    uint32_t Din = 0;
    bool DinRead = false;  // the digital word is read only while a lane is shown
    // Each value's decimals as the module gave it, for showing it as the module meant it.
    std::array<int8_t, kTrendInputs> Decimals{3, 3, 3, 3, 3, 3};
};

// What one pixel column of one analog input shows, and what the statistics over a span add.
struct InputColumn {
    uint32_t Count = 0;  // 0: no sample falls into the column
    float Min = 0;
    float Max = 0;
    double Sum = 0;
    double SumSquares = 0;
};

// One column of the digital lanes: bit n of Ones is set when DIN n was 1 in any sample of the
// column, of Zeros when it was 0 in any; only samples that read the word count.
struct LaneColumn {
    uint32_t Count = 0;
    uint32_t Ones = 0;
    uint32_t Zeros = 0;
};

// How a column meets the gaps of the store: kGapBefore, there is a gap between the sample
// before the column's first and that first sample (a line from the column before must not be
// drawn); kGapInside, between two of the column's own samples.
enum ColumnGap : uint8_t { kGapBefore = 1, kGapInside = 2 };

struct Reduction {
    double From = 0;
    double To = 0;
    std::array<std::vector<InputColumn>, kTrendInputs> Inputs;
    std::vector<LaneColumn> Lanes;
    std::vector<uint8_t> Gaps;  // ColumnGap bits of each column
    // The gaps that overlap the span, and how many of its seconds they take.
    std::size_t GapCount = 0;
    double GapSeconds = 0;
    // Each column's first sample (its samples run to the next column's first): a column wider
    // than a few hundred samples begins on an edge of the pyramid's summaries, never more
    // than an eighth of a column's time from where its time would put it, never across a gap,
    // so that it is read from summaries alone; every sample still lies in exactly one column
    // and the span's own edges stay exact.
    std::vector<std::size_t> First;
    // Each input's decimals at the span's last sample (3 without one).
    std::array<int8_t, kTrendInputs> Decimals{3, 3, 3, 3, 3, 3};
};

// Minimum, maximum, mean, standard deviation and peak-to-peak of one input over a span.
struct InputStats {
    uint64_t Count = 0;
    double Min = 0;
    double Max = 0;
    double Mean = 0;
    double StdDev = 0;
    double PeakToPeak() const { return Max - Min; }
};

class SampleStore {
  public:
    static constexpr std::size_t kChunkSamples = 8192;
    static constexpr std::size_t kBlockSamples = 32;
    // Each level of the pyramid summarises this many summaries of the level below.
    static constexpr std::size_t kFanOut = 8;
    static constexpr int kLevels = 8;  // the top one summarises 32 * 8^7 samples a summary

    // Times must not go back.
    void Append(const Sample& sample);
    // Sampling stopped here: the next sample appended lies after a gap. Nothing before the
    // first sample, and marks in a row are one gap.
    void MarkGap();
    // Whether a gap lies between sample i - 1 and sample i.
    bool GapBefore(std::size_t i) const;
    std::size_t GapCount() const { return gaps_.size(); }
    // Whether `time` lies inside a gap (strictly between its two samples); `from` and `to`
    // are then the times of the samples around it.
    bool InGap(double time, double* from = nullptr, double* to = nullptr) const;
    // The decimals the module gave input `input`'s value of sample i with.
    int Decimals(int input, std::size_t i) const;
    void Clear();
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    double Time(std::size_t i) const { return Chunk(i).Time[i % kChunkSamples]; }
    float Ain(int input, std::size_t i) const { return Chunk(i).Ain[input][i % kChunkSamples]; }
    uint32_t Din(std::size_t i) const { return Chunk(i).Din[i % kChunkSamples]; }
    bool DinRead(std::size_t i) const;
    Sample At(std::size_t i) const;
    // The first sample at or after `time` (Size() when none); the second from `low` on.
    std::size_t LowerBound(double time) const;
    std::size_t LowerBound(double time, std::size_t low) const;
    // The sample nearest to `time`; the store must not be empty.
    std::size_t Nearest(double time) const;

    // The samples of [from, to) into `columns` equal columns.
    Reduction Reduce(double from, double to, int columns) const;
    // The statistics of `input` over the reduction's span.
    static InputStats Stats(const Reduction& reduction, int input);

    // A summary of the pyramid: `level` 0 holds a block of 32 samples a summary, each level
    // above kFanOut of the level below; only summaries whose samples are all in the store.
    std::size_t Summaries(int level) const;
    InputColumn SummaryOf(int level, std::size_t index, int input) const;

    // Bytes held for the samples, their summaries and the chunk table.
    std::size_t MemoryBytes() const;
    // What the samples themselves take: time, six values and the word, as stored.
    static constexpr std::size_t kPayloadBytes =
        sizeof(double) + kTrendInputs * sizeof(float) + sizeof(uint32_t);

  private:
    static constexpr std::size_t kBlocksPerChunk = kChunkSamples / kBlockSamples;
    struct BlockSummary {
        std::array<float, kTrendInputs> Min;
        std::array<float, kTrendInputs> Max;
        std::array<double, kTrendInputs> Sum;
        std::array<double, kTrendInputs> SumSquares;
        uint32_t Ones;
        uint32_t Zeros;
        uint32_t DinCount;  // of its samples that read the word
    };
    struct SampleChunk {
        std::array<double, kChunkSamples> Time;
        std::array<std::array<float, kChunkSamples>, kTrendInputs> Ain;
        std::array<uint32_t, kChunkSamples> Din;
        std::array<BlockSummary, kBlocksPerChunk> Blocks;
    };
    static void Merge(BlockSummary& into, const BlockSummary& from);
    // Block `block` is whole: into the levels above it.
    void Summarise(std::size_t block);
    BlockSummary& Node(int level, std::size_t index);
    const BlockSummary& Node(int level, std::size_t index) const;
    // Samples [begin, end) into `column`: the edges sample by sample, the rest by summaries.
    void AddRange(Reduction& reduction, std::size_t column, std::size_t begin,
                  std::size_t end) const;
    // Samples [begin, end) of one block, or the whole block, into `column`.
    void AddSamples(Reduction& reduction, std::size_t column, std::size_t begin,
                    std::size_t end) const;
    static void AddBlock(Reduction& reduction, std::size_t column, const BlockSummary& block,
                         std::size_t samples);
    const SampleChunk& Chunk(std::size_t i) const { return *chunks_[i / kChunkSamples]; }

    std::vector<std::unique_ptr<SampleChunk>> chunks_;
    std::size_t size_ = 0;
    // The runs [first, end) of samples that read the digital word, in order: a few a session.
    using DinRuns = std::vector<std::pair<std::size_t, std::size_t>>;
    // The run that holds `i` or the first after it (end() when none).
    DinRuns::const_iterator DinRunFrom(std::size_t i) const;
    DinRuns dinRuns_;
    // Levels 1 and above, each level's summaries side by side, so that a column's few
    // summaries lie together in memory.
    std::array<std::vector<BlockSummary>, kLevels - 1> upper_;
    std::vector<std::size_t> gaps_;  // i: a gap lies between samples i - 1 and i
    bool gapPending_ = false;
    // Each input's decimals from a sample on, in order: a few a session.
    std::array<std::vector<std::pair<std::size_t, int8_t>>, kTrendInputs> decimals_;
};

}  // namespace studio
