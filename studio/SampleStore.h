#pragma once
// The trend's samples: time, the six analog inputs and the digital input word, held as a
// structure of arrays in chunks (no allocation per sample), with a summary of each block of
// samples (minimum, maximum, sum and sum of squares of each input, the digital lanes' ones and
// zeros) so that reducing a day of samples to one column per pixel reads the summaries of
// the blocks a column covers whole and only the samples at its edges. Standard C++ only.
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

struct Reduction {
    double From = 0;
    double To = 0;
    std::array<std::vector<InputColumn>, kTrendInputs> Inputs;
    std::vector<LaneColumn> Lanes;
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

    // Times must not go back.
    void Append(const Sample& sample);
    void Clear();
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    double Time(std::size_t i) const { return Chunk(i).Time[i % kChunkSamples]; }
    float Ain(int input, std::size_t i) const { return Chunk(i).Ain[input][i % kChunkSamples]; }
    uint32_t Din(std::size_t i) const { return Chunk(i).Din[i % kChunkSamples]; }
    bool DinRead(std::size_t i) const;
    Sample At(std::size_t i) const;
    // The first sample at or after `time` (Size() when none).
    std::size_t LowerBound(double time) const;
    // The sample nearest to `time`; the store must not be empty.
    std::size_t Nearest(double time) const;

    // The samples of [from, to) into `columns` equal columns.
    Reduction Reduce(double from, double to, int columns) const;
    // The statistics of `input` over the reduction's span.
    static InputStats Stats(const Reduction& reduction, int input);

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
    // Samples [begin, end) of one block, or the whole block, into `column`.
    void AddSamples(Reduction& reduction, std::size_t column, std::size_t begin,
                    std::size_t end) const;
    static void AddBlock(Reduction& reduction, std::size_t column, const BlockSummary& block);
    const SampleChunk& Chunk(std::size_t i) const { return *chunks_[i / kChunkSamples]; }
    const BlockSummary& Block(std::size_t block) const {
        return chunks_[block / kBlocksPerChunk]->Blocks[block % kBlocksPerChunk];
    }

    std::vector<std::unique_ptr<SampleChunk>> chunks_;
    std::size_t size_ = 0;
    // The runs [first, end) of samples that read the digital word, in order: a few a session.
    using DinRuns = std::vector<std::pair<std::size_t, std::size_t>>;
    // The run that holds `i` or the first after it (end() when none).
    DinRuns::const_iterator DinRunFrom(std::size_t i) const;
    DinRuns dinRuns_;
};

}  // namespace studio
