#include "studio/SampleStore.h"

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

void AddValue(InputColumn& column, float value) {
    if (column.Count == 0) {
        column.Min = column.Max = value;
    } else {
        column.Min = std::min(column.Min, value);
        column.Max = std::max(column.Max, value);
    }
    ++column.Count;
    column.Sum += value;
    column.SumSquares += static_cast<double>(value) * value;
}

}  // namespace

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
    }
    for (int input = 0; input < kTrendInputs; ++input) {
        const float value = sample.Ain[input];
        block.Min[input] = std::min(block.Min[input], value);
        block.Max[input] = std::max(block.Max[input], value);
        block.Sum[input] += value;
        block.SumSquares[input] += static_cast<double>(value) * value;
    }
    block.Ones |= sample.Din;
    block.Zeros |= ~sample.Din;
    ++size_;
}

void SampleStore::Clear() {
    chunks_.clear();
    size_ = 0;
}

Sample SampleStore::At(std::size_t i) const {
    Sample sample;
    sample.Time = Time(i);
    for (int input = 0; input < kTrendInputs; ++input) sample.Ain[input] = Ain(input, i);
    sample.Din = Din(i);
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
    // their summaries.
    std::size_t first = LowerBound(from);
    for (std::size_t column = 0; column < count && first < size_; ++column) {
        const double columnEnd =
            column + 1 == count ? to : from + width * static_cast<double>(column + 1);
        std::size_t end = first;
        // The end is near: step by blocks, then search within the last one.
        while (end < size_ && Time(std::min(end + kBlockSamples, size_) - 1) < columnEnd)
            end = std::min(end + kBlockSamples, size_);
        while (end < size_ && Time(end) < columnEnd) ++end;
        LaneColumn& lanes = reduction.Lanes[column];
        const auto addSample = [&](std::size_t i) {
            for (int input = 0; input < kTrendInputs; ++input)
                AddValue(reduction.Inputs[input][column], Ain(input, i));
            const uint32_t word = Din(i);
            lanes.Ones |= word;
            lanes.Zeros |= ~word;
            ++lanes.Count;
        };
        std::size_t i = first;
        for (; i < end && i % kBlockSamples != 0; ++i) addSample(i);
        for (; i + kBlockSamples <= end; i += kBlockSamples) {
            const BlockSummary& block = Block(i / kBlockSamples);
            for (int input = 0; input < kTrendInputs; ++input) {
                InputColumn& c = reduction.Inputs[input][column];
                if (c.Count == 0) {
                    c.Min = block.Min[input];
                    c.Max = block.Max[input];
                } else {
                    c.Min = std::min(c.Min, block.Min[input]);
                    c.Max = std::max(c.Max, block.Max[input]);
                }
                c.Count += static_cast<uint32_t>(kBlockSamples);
                c.Sum += block.Sum[input];
                c.SumSquares += block.SumSquares[input];
            }
            lanes.Ones |= block.Ones;
            lanes.Zeros |= block.Zeros;
            lanes.Count += static_cast<uint32_t>(kBlockSamples);
        }
        for (; i < end; ++i) addSample(i);
        first = end;
    }
    return reduction;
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
           chunks_.capacity() * sizeof(std::unique_ptr<SampleChunk>) + sizeof(*this);
}

}  // namespace studio
