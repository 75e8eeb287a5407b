#include "studio/SampleStore.h"

#include <algorithm>
#include <cmath>

namespace studio {

void SampleStore::Append(const Sample& sample) {
    const std::size_t at = size_ % kChunkSamples;
    if (at == 0) chunks_.push_back(std::make_unique<SampleChunk>());
    SampleChunk& chunk = *chunks_.back();
    chunk.Time[at] = sample.Time;
    for (int input = 0; input < kTrendInputs; ++input) chunk.Ain[input][at] = sample.Ain[input];
    chunk.Din[at] = sample.Din;
    BlockSummary& block = chunk.Blocks[at / kBlockSamples];
    if (at % kBlockSamples == 0) {
        block.Min = block.Max = sample.Ain;
        block.Sum.fill(0);
        block.SumSquares.fill(0);
        block.Ones = 0;
        block.Zeros = 0;
        block.DinCount = 0;
    }
    for (int input = 0; input < kTrendInputs; ++input) {
        const float value = sample.Ain[input];
        block.Min[input] = std::min(block.Min[input], value);
        block.Max[input] = std::max(block.Max[input], value);
        block.Sum[input] += value;
        block.SumSquares[input] += static_cast<double>(value) * value;
    }
    if (sample.DinRead) {
        block.Ones |= sample.Din;
        block.Zeros |= ~sample.Din;
        ++block.DinCount;
        if (!dinRuns_.empty() && dinRuns_.back().second == size_) {
            ++dinRuns_.back().second;
        } else {
            dinRuns_.emplace_back(size_, size_ + 1);
        }
    }
    ++size_;
}

void SampleStore::Clear() {
    chunks_.clear();
    dinRuns_.clear();
    size_ = 0;
}

SampleStore::DinRuns::const_iterator SampleStore::DinRunFrom(std::size_t i) const {
    auto run =
        std::upper_bound(dinRuns_.begin(), dinRuns_.end(), i,
                         [](std::size_t index, const std::pair<std::size_t, std::size_t>& r) {
                             return index < r.first;
                         });
    return run == dinRuns_.begin() ? run : std::prev(run);
}

bool SampleStore::DinRead(std::size_t i) const {
    const auto run = DinRunFrom(i);
    return run != dinRuns_.end() && run->first <= i && i < run->second;
}

Sample SampleStore::At(std::size_t i) const {
    Sample sample;
    sample.Time = Time(i);
    for (int input = 0; input < kTrendInputs; ++input) sample.Ain[input] = Ain(input, i);
    sample.Din = Din(i);
    sample.DinRead = DinRead(i);
    return sample;
}

std::size_t SampleStore::LowerBound(double time) const {
    std::size_t low = 0;
    std::size_t high = size_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Time(middle) < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::size_t SampleStore::Nearest(double time) const {
    const std::size_t after = LowerBound(time);
    if (after == 0) return 0;
    if (after >= size_) return size_ - 1;
    return time - Time(after - 1) <= Time(after) - time ? after - 1 : after;
}

Reduction SampleStore::Reduce(double from, double to, int columns) const {
    Reduction reduction;
    reduction.From = from;
    reduction.To = to;
    const std::size_t count = columns > 0 ? static_cast<std::size_t>(columns) : 0;
    for (auto& input : reduction.Inputs) input.assign(count, InputColumn());
    reduction.Lanes.assign(count, LaneColumn());
    if (count == 0 || !(to > from)) return reduction;
    const double width = (to - from) / static_cast<double>(count);
    // Column by column: its samples are [first, end); blocks lying whole inside come from
    // their summaries, the samples at its edges one input at a time over their arrays.
    std::size_t first = LowerBound(from);
    for (std::size_t column = 0; column < count && first < size_; ++column) {
        const double columnEnd =
            column + 1 == count ? to : from + width * static_cast<double>(column + 1);
        // The end is near: step by blocks, then search within the last one.
        std::size_t end = first;
        while (end + kBlockSamples <= size_ && Time(end + kBlockSamples - 1) < columnEnd)
            end += kBlockSamples;
        std::size_t high = std::min(end + kBlockSamples, size_);
        while (end < high) {
            const std::size_t middle = end + (high - end) / 2;
            if (Time(middle) < columnEnd) {
                end = middle + 1;
            } else {
                high = middle;
            }
        }
        std::size_t i = first;
        const std::size_t headEnd =
            std::min(end, (first + kBlockSamples - 1) / kBlockSamples * kBlockSamples);
        AddSamples(reduction, column, i, headEnd);
        i = headEnd;
        for (; i + kBlockSamples <= end; i += kBlockSamples)
            AddBlock(reduction, column, Block(i / kBlockSamples));
        AddSamples(reduction, column, i, end);
        first = end;
    }
    return reduction;
}

void SampleStore::AddSamples(Reduction& reduction, std::size_t column, std::size_t begin,
                             std::size_t end) const {
    // A run within one block, so within one chunk: each input's values lie side by side.
    if (begin >= end) return;
    const SampleChunk& chunk = Chunk(begin);
    const std::size_t a = begin % kChunkSamples;
    const std::size_t b = a + (end - begin);
    for (int input = 0; input < kTrendInputs; ++input) {
        const float* values = chunk.Ain[input].data();
        float low = values[a];
        float high = values[a];
        double sum = 0;
        double squares = 0;
        for (std::size_t k = a; k < b; ++k) {
            const float v = values[k];
            low = std::min(low, v);
            high = std::max(high, v);
            sum += v;
            squares += static_cast<double>(v) * v;
        }
        InputColumn& c = reduction.Inputs[input][column];
        c.Min = c.Count == 0 ? low : std::min(c.Min, low);
        c.Max = c.Count == 0 ? high : std::max(c.Max, high);
        c.Count += static_cast<uint32_t>(b - a);
        c.Sum += sum;
        c.SumSquares += squares;
    }
    // The word only from the runs of samples that read it.
    LaneColumn& lanes = reduction.Lanes[column];
    for (auto run = DinRunFrom(begin); run != dinRuns_.end() && run->first < end; ++run) {
        const std::size_t from = std::max(begin, run->first);
        const std::size_t to = std::min(end, run->second);
        for (std::size_t k = from; k < to; ++k) {
            const uint32_t word = chunk.Din[k % kChunkSamples];
            lanes.Ones |= word;
            lanes.Zeros |= ~word;
        }
        if (to > from) lanes.Count += static_cast<uint32_t>(to - from);
    }
}

void SampleStore::AddBlock(Reduction& reduction, std::size_t column, const BlockSummary& block) {
    for (int input = 0; input < kTrendInputs; ++input) {
        InputColumn& c = reduction.Inputs[input][column];
        c.Min = c.Count == 0 ? block.Min[input] : std::min(c.Min, block.Min[input]);
        c.Max = c.Count == 0 ? block.Max[input] : std::max(c.Max, block.Max[input]);
        c.Count += static_cast<uint32_t>(kBlockSamples);
        c.Sum += block.Sum[input];
        c.SumSquares += block.SumSquares[input];
    }
    LaneColumn& lanes = reduction.Lanes[column];
    lanes.Ones |= block.Ones;
    lanes.Zeros |= block.Zeros;
    lanes.Count += block.DinCount;
}

InputStats SampleStore::Stats(const Reduction& reduction, int input) {
    InputStats stats;
    double sum = 0;
    double squares = 0;
    for (const InputColumn& column : reduction.Inputs[input]) {
        if (column.Count == 0) continue;
        if (stats.Count == 0) {
            stats.Min = column.Min;
            stats.Max = column.Max;
        } else {
            stats.Min = std::min<double>(stats.Min, column.Min);
            stats.Max = std::max<double>(stats.Max, column.Max);
        }
        stats.Count += column.Count;
        sum += column.Sum;
        squares += column.SumSquares;
    }
    if (stats.Count == 0) return stats;
    const double n = static_cast<double>(stats.Count);
    stats.Mean = sum / n;
    // The population's deviation; rounding may leave a tiny negative variance.
    stats.StdDev = std::sqrt(std::max(0.0, squares / n - stats.Mean * stats.Mean));
    return stats;
}

std::size_t SampleStore::MemoryBytes() const {
    return chunks_.size() * sizeof(SampleChunk) +
           chunks_.capacity() * sizeof(std::unique_ptr<SampleChunk>) +
           dinRuns_.capacity() * sizeof(dinRuns_[0]) + sizeof(*this);
}

}  // namespace studio
