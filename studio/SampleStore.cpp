/*
 * Stores samples column by column in fixed chunks and keeps summaries of them at several levels,
 * so that a long span can be reduced to plot columns without visiting every sample. Append fills a
 * chunk and its current block; each block that becomes full is carried by Summarise into the
 * levels above. Reduce finds the edges of its columns with LowerBound, and AddRange takes whole
 * blocks from the summaries and the rest from the samples. The searches need samples in order of
 * time, which Append relies on and does not check. Gaps, decimals and the samples with a digital
 * word are kept as lists sorted by index.
 */
#include "studio/SampleStore.h"

#include <algorithm>
#include <cmath>

namespace studio {

// Until the increment near the end size_ is the index of the new sample, and the lists of runs and
// gaps below record it as such.
void SampleStore::Append(const Sample& sample) {
    const std::size_t at = size_ % kChunkSamples;
    // Chunks are held by pointer, so they stay where they are when the vector grows.
    if (at == 0) chunks_.push_back(std::make_unique<SampleChunk>());
    SampleChunk& chunk = *chunks_.back();
    chunk.Time[at] = sample.Time;
    for (int input = 0; input < kTrendInputs; ++input) chunk.Ain[input][at] = sample.Ain[input];
    chunk.Din[at] = sample.Din;
    BlockSummary& block = chunk.Blocks[at / kBlockSamples];
    // The block's first sample sets both extremes, so no artificial start value can leak into
    // them.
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
        // Widened before the multiplication, so that the square is not rounded to a float.
        block.SumSquares[input] += static_cast<double>(value) * value;
    }
    if (sample.DinRead) {
        // Ones gathers the bits seen set, Zeros those seen clear; a bit in both has changed. Words
        // 01 and 11 give Ones 11 and, in the same two bits, Zeros 10: the low bit stayed set, the
        // high one changed.
        block.Ones |= sample.Din;
        block.Zeros |= ~sample.Din;
        ++block.DinCount;
        // A run is [first, second). It grows while the samples that read the word follow each
        // other: reading samples 0 to 4 and then 6 gives [0, 5) and [6, 7).
        if (!dinRuns_.empty() && dinRuns_.back().second == size_) {
            ++dinRuns_.back().second;
        } else {
            dinRuns_.emplace_back(size_, size_ + 1);
        }
    }
    for (int input = 0; input < kTrendInputs; ++input) {
        auto& runs = decimals_[input];
        // Noted only where the decimals change, so a steady input costs one entry.
        if (runs.empty() || runs.back().second != sample.Decimals[input])
            runs.emplace_back(size_, sample.Decimals[input]);
    }
    if (gapPending_) {
        gaps_.push_back(size_);
        gapPending_ = false;
    }
    ++size_;
    // Comes after the increment: the block just filled is the one before the new size.
    if (size_ % kBlockSamples == 0) Summarise(size_ / kBlockSamples - 1);
}

// Must see each full block once and in order, because it merges into the last node of a level.
// That node may still be unfinished, and Summaries leaves such a one out. With a fan-out of 4,
// block 4 would start node 1 of level 1 and blocks 5 to 7 would merge into it.
void SampleStore::Summarise(std::size_t block) {
    // Into each level above: the first block of a summary starts it, the others merge into it.
    const BlockSummary& whole = Node(0, block);
    std::size_t blocks = 1;  // a summary's blocks at this level
    for (int level = 1; level < kLevels; ++level) {
        blocks *= kFanOut;
        auto& nodes = upper_[static_cast<std::size_t>(level - 1)];
        if (block % blocks != 0) {
            Merge(nodes.back(), whole);
            continue;
        }
        // A quarter more at a time: the memory stays near what the summaries take.
        if (nodes.size() == nodes.capacity())
            nodes.reserve(std::max<std::size_t>(64, nodes.capacity() + nodes.capacity() / 4));
        // `whole` refers into a chunk and not into this vector, so it stays valid when the vector
        // grows.
        nodes.push_back(whole);
    }
}

void SampleStore::Merge(BlockSummary& into, const BlockSummary& from) {
    for (int input = 0; input < kTrendInputs; ++input) {
        into.Min[input] = std::min(into.Min[input], from.Min[input]);
        into.Max[input] = std::max(into.Max[input], from.Max[input]);
        into.Sum[input] += from.Sum[input];
        into.SumSquares[input] += from.SumSquares[input];
    }
    into.Ones |= from.Ones;
    into.Zeros |= from.Zeros;
    into.DinCount += from.DinCount;
}

SampleStore::BlockSummary& SampleStore::Node(int level, std::size_t index) {
    // The cast is sound since this overload is called on an object that is not const.
    return const_cast<BlockSummary&>(static_cast<const SampleStore&>(*this).Node(level, index));
}

const SampleStore::BlockSummary& SampleStore::Node(int level, std::size_t index) const {
    // Level 0 lives inside the chunks, the levels above in upper_, where level 1 is at index 0.
    if (level == 0) return chunks_[index / kBlocksPerChunk]->Blocks[index % kBlocksPerChunk];
    return upper_[static_cast<std::size_t>(level - 1)][index];
}

std::size_t SampleStore::Summaries(int level) const {
    std::size_t samples = kBlockSamples;
    for (int k = 0; k < level; ++k) samples *= kFanOut;
    // Rounds down, so just the complete summaries count. With blocks of 16 and a fan-out of 4 a
    // node of level 1 holds 64 samples, and 200 samples have 3 of them.
    return size_ / samples;
}

// `index` must be below Summaries(level): the count returned is that of a full node and would be
// too high for an unfinished one.
InputColumn SampleStore::SummaryOf(int level, std::size_t index, int input) const {
    const BlockSummary& node = Node(level, index);
    std::size_t samples = kBlockSamples;
    for (int k = 0; k < level; ++k) samples *= kFanOut;
    return {static_cast<uint32_t>(samples), node.Min[input], node.Max[input], node.Sum[input],
            node.SumSquares[input]};
}

void SampleStore::Clear() {
    chunks_.clear();
    dinRuns_.clear();
    for (auto& nodes : upper_) nodes.clear();
    gaps_.clear();
    // A mark made before the clearing must not become a gap in the new data.
    gapPending_ = false;
    for (auto& runs : decimals_) runs.clear();
    size_ = 0;
}

void SampleStore::MarkGap() {
    // A gap needs a sample before it. So gaps_ never holds index 0, and Time(gap - 1) can be read
    // without a test. Several marks before the next sample make one gap.
    if (size_ > 0) gapPending_ = true;
}

bool SampleStore::GapBefore(std::size_t i) const {
    return std::binary_search(gaps_.begin(), gaps_.end(), i);
}

bool SampleStore::InGap(double time, double* from, double* to) const {
    const std::size_t after = LowerBound(time);
    if (after == 0 || after >= size_ || !GapBefore(after)) return false;
    const double before = Time(after - 1);
    // The samples at either end are not in the gap: between samples at 10 and 15 a time of 12 is,
    // 15 is not.
    if (!(time > before && time < Time(after))) return false;
    if (from != nullptr) *from = before;
    if (to != nullptr) *to = Time(after);
    return true;
}

int SampleStore::Decimals(int input, std::size_t i) const {
    const auto& runs = decimals_[input];
    auto run = std::upper_bound(
        runs.begin(), runs.end(), i,
        [](std::size_t index, const std::pair<std::size_t, int8_t>& r) { return index < r.first; });
    // The run before the first that starts after `i` holds the value. With runs from 0 and from
    // 100, sample 99 takes the first and 100 the second. The 3 is for an index before any run, as
    // in an empty store.
    return run == runs.begin() ? 3 : std::prev(run)->second;
}

// Gives the last run that starts at or before `i`, or else the first run. It may end before `i` or
// start after it, so callers must check both bounds.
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
    for (int input = 0; input < kTrendInputs; ++input)
        sample.Decimals[input] = static_cast<int8_t>(Decimals(input, i));
    return sample;
}

// The first sample not earlier than `time`, or size_ when there is none. For times 1, 2, 2, 5 the
// time 2 gives index 1 and 6 gives 4.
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

std::size_t SampleStore::LowerBound(double time, std::size_t low) const {
    // Samples come at a nearly even pace: a guess from the times at both ends, then steps
    // growing from it to bracket the answer, then halving; a gap only costs a few more steps.
    if (low >= size_ || !(Time(low) < time)) return std::min(low, size_);
    if (Time(size_ - 1) < time) return size_;
    // Time(low) < time <= Time(size_ - 1).
    std::size_t high = size_ - 1;
    // The divisor is above zero, as the two tests above have shown the times at the ends to
    // differ. From index 0 at 0 s to 1000 at 100 s, the time 25 guesses 250.
    const double share = (time - Time(low)) / (Time(high) - Time(low));
    std::size_t guess = low + static_cast<std::size_t>(share * static_cast<double>(high - low));
    // Sample `low` is too early to be the answer, so the guess starts one past it.
    guess = std::clamp(guess, low + 1, high);
    std::size_t step = 1;
    if (Time(guess) < time) {
        low = guess;
        // The steps double. From a guess of 250 with the answer at 256 it moves to 251 and 253,
        // finds 257 late enough, and leaves 253 to 257 to be halved.
        while (low + step < high && Time(low + step) < time) {
            low += step;
            step *= 2;
        }
        high = std::min(high, low + step);
    } else {
        high = guess;
        while (step < high - low && !(Time(high - step) < time)) {
            high -= step;
            step *= 2;
        }
        // With room left the loop ended on a sample that is too early, which can serve as `low`.
        // Without it the old `low` still holds.
        if (step < high - low) low = high - step;
    }
    // Time(low) < time <= Time(high).
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (Time(middle) < time) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return high;
}

// A time midway between two samples goes to the earlier one. An empty store also gives 0, so the
// caller has to know that there are samples.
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
    // Sized before the early return, so that the result has its `columns` entries, empty ones,
    // even for a span that is not valid.
    for (auto& input : reduction.Inputs) input.assign(count, InputColumn());
    reduction.Lanes.assign(count, LaneColumn());
    reduction.Gaps.assign(count, 0);
    reduction.First.assign(count, 0);
    // Written as a negation so that a NaN at either end is turned away too.
    if (count == 0 || !(to > from)) return reduction;
    const double width = (to - from) / static_cast<double>(count);
    // Column by column: its samples are [first, end), found from where the column before
    // ended; the gaps in order beside them.
    std::size_t first = LowerBound(from);
    std::size_t last = 0;  // past the span's last sample, 0 when it has none
    auto gap = std::lower_bound(gaps_.begin(), gaps_.end(), first);
    // A gap whose later sample lies in the span, or the one the span lies in.
    for (auto g = gap; g != gaps_.end() && Time(*g - 1) < to; ++g) {
        ++reduction.GapCount;
        // Counts just the part inside the span: a gap from 10 to 15 in a span from 12 to 20 adds 3
        // seconds.
        reduction.GapSeconds += std::min(to, Time(*g)) - std::max(from, Time(*g - 1));
    }
    // The inner edges of wide columns on the edges of the largest summaries of at most an
    // eighth of a column's samples, rounded to the nearest edge: at most a sixteenth of a
    // column's samples away.
    const std::size_t stop = LowerBound(to, first);
    const std::size_t perColumn = (stop - first) / count;
    std::size_t snap = 1;
    if (perColumn >= 8 * kBlockSamples) {
        snap = kBlockSamples;
        // With blocks of 16, a fan-out of 4 and 600 samples a column, snap goes from 16 to 64,
        // since 64 * 8 is 512; the next, 256 * 8, would be too many.
        for (int level = 1; level < kLevels && snap * kFanOut * 8 <= perColumn; ++level)
            snap *= kFanOut;
    }
    for (std::size_t column = 0; column < count; ++column) {
        // Set for empty columns too, where it is the index of the next sample or size_.
        reduction.First[column] = first;
        if (first >= size_) continue;
        // The last column ends at `to` itself, so that rounding in the width cannot shift the end
        // of the span.
        const double columnEnd =
            column + 1 == count ? to : from + width * static_cast<double>(column + 1);
        std::size_t end = LowerBound(columnEnd, first);
        if (snap > 1 && column + 1 < count) {
            // The nearest multiple of snap: an end of 1000 with a snap of 64 becomes 1024.
            const std::size_t edge = (end + snap / 2) / snap * snap;
            // Only where the sample there is as near in time as its index says (no change of
            // pace between) and no gap lies between or at either.
            if (edge != end && edge >= first && edge < stop &&
                std::fabs(Time(edge) - columnEnd) <= width / 8 &&
                std::lower_bound(gaps_.begin(), gaps_.end(), std::min(edge, end)) ==
                    std::upper_bound(gaps_.begin(), gaps_.end(), std::max(edge, end)))
                end = edge;
        }
        // An empty column takes no samples and leaves `gap` where it is, so the gap is marked in
        // the next column that has samples.
        if (end == first) continue;
        AddRange(reduction, column, first, end);
        // A gap right before the column's first sample is told apart from one further in; a column
        // can have both marks.
        for (; gap != gaps_.end() && *gap < end; ++gap)
            reduction.Gaps[column] |= *gap == first ? kGapBefore : kGapInside;
        first = end;
        last = end;
    }
    // The decimals are those in force at the last sample of the span.
    if (last > 0)
        for (int input = 0; input < kTrendInputs; ++input)
            reduction.Decimals[input] = static_cast<int8_t>(Decimals(input, last - 1));
    return reduction;
}

void SampleStore::AddRange(Reduction& reduction, std::size_t column, std::size_t begin,
                           std::size_t end) const {
    // The samples up to the first block edge and from the last one one by one; the whole
    // blocks between by the fewest summaries: at each level those up to the next edge of the
    // level above, from the left and from the right, then up a level.
    const std::size_t firstBlock = (begin + kBlockSamples - 1) / kBlockSamples;
    const std::size_t endBlock = end / kBlockSamples;
    // No whole block fits, yet the range may cross one block edge. It is cut there because
    // AddSamples takes a run within a single block: with blocks of 16, samples 10 to 24 go as 10
    // to 15 and 16 to 24.
    if (firstBlock >= endBlock) {
        for (std::size_t i = begin; i < end;) {
            const std::size_t blockEnd = std::min(end, (i / kBlockSamples + 1) * kBlockSamples);
            AddSamples(reduction, column, i, blockEnd);
            i = blockEnd;
        }
        return;
    }
    AddSamples(reduction, column, begin, firstBlock * kBlockSamples);
    std::size_t low = firstBlock;
    std::size_t high = endBlock;
    std::size_t samples = kBlockSamples;
    // With blocks of 16 and a fan-out of 4, samples 10 to 299 hold the whole blocks 1 to 17. Level
    // 0 takes blocks 1 to 3 and 16 to 17, level 1 its nodes 1 to 3 for the blocks between. A node
    // is taken only when it lies wholly in the range, so an unfinished last one is not touched.
    for (int level = 0; low < high; ++level) {
        // The top level has none above it to climb to, so what is left is taken node by node.
        if (level + 1 == kLevels) {
            for (; low < high; ++low) AddBlock(reduction, column, Node(level, low), samples);
            break;
        }
        const std::size_t lowEdge = std::min(high, (low + kFanOut - 1) / kFanOut * kFanOut);
        // Never below lowEdge, or nodes would count twice: for nodes 5 and 6 with a fan-out of 4
        // the left loop takes both, and a right edge of 4 would take them again.
        const std::size_t highEdge = std::max(lowEdge, high / kFanOut * kFanOut);
        for (; low < lowEdge; ++low) AddBlock(reduction, column, Node(level, low), samples);
        for (std::size_t k = highEdge; k < high; ++k)
            AddBlock(reduction, column, Node(level, k), samples);
        low = lowEdge / kFanOut;
        high = highEdge / kFanOut;
        samples *= kFanOut;
    }
    AddSamples(reduction, column, endBlock * kBlockSamples, end);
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
        // A Count of 0 marks a column still empty, whose extremes are set rather than compared.
        // Count may therefore grow only after Min and Max are done.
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
        // The first run may end before `begin`; the unsigned difference would then wrap.
        if (to > from) lanes.Count += static_cast<uint32_t>(to - from);
    }
}

// `samples` comes from the level the caller is at, so the block must be a full one.
void SampleStore::AddBlock(Reduction& reduction, std::size_t column, const BlockSummary& block,
                           std::size_t samples) {
    for (int input = 0; input < kTrendInputs; ++input) {
        InputColumn& c = reduction.Inputs[input][column];
        c.Min = c.Count == 0 ? block.Min[input] : std::min(c.Min, block.Min[input]);
        c.Max = c.Count == 0 ? block.Max[input] : std::max(c.Max, block.Max[input]);
        c.Count += static_cast<uint32_t>(samples);
        c.Sum += block.Sum[input];
        c.SumSquares += block.SumSquares[input];
    }
    LaneColumn& lanes = reduction.Lanes[column];
    // No look at the runs is needed: Append fed these words only from samples that read them.
    lanes.Ones |= block.Ones;
    lanes.Zeros |= block.Zeros;
    lanes.Count += block.DinCount;
}

// Works from the sums, so columns weigh by their samples and not equally. For 2, 4, 4, 6 the sum
// is 16 and the squares 72: mean 4, variance 18 - 16 = 2, deviation about 1.41. Without samples
// the result keeps its defaults and a Count of 0.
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

// Counts capacity, not size, as reserved room is taken too; a chunk counts in full from its first
// sample.
std::size_t SampleStore::MemoryBytes() const {
    std::size_t bytes = chunks_.size() * sizeof(SampleChunk) +
                        chunks_.capacity() * sizeof(std::unique_ptr<SampleChunk>) +
                        dinRuns_.capacity() * sizeof(dinRuns_[0]) +
                        gaps_.capacity() * sizeof(gaps_[0]) + sizeof(*this);
    for (const auto& nodes : upper_) bytes += nodes.capacity() * sizeof(BlockSummary);
    for (const auto& runs : decimals_) bytes += runs.capacity() * sizeof(runs[0]);
    return bytes;
}

}  // namespace studio
