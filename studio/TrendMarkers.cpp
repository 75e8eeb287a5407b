#include "studio/TrendMarkers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio {

double ModuleValue(float value, int decimals) {
    if (decimals < 0 || decimals > 9) return value;
    const double scale = std::pow(10.0, decimals);
    return std::round(static_cast<double>(value) * scale) / scale;
}

namespace {

// The sample a marker at `time` reads, when it stands on the samples.
std::optional<std::size_t> SampleAt(const SampleStore& store, double time) {
    if (store.Empty()) return std::nullopt;
    if (time < store.Time(0) || time > store.Time(store.Size() - 1)) return std::nullopt;
    if (store.InGap(time)) return std::nullopt;
    return store.Nearest(time);
}

}  // namespace

MarkerSpan Between(const SampleStore& store, double a, double b) {
    MarkerSpan span;
    span.Dt = b - a;
    span.From = std::min(a, b);
    span.To = std::max(a, b);
    // One column from the earlier marker to just past the later one: the later marker's own
    // sample belongs to the span.
    const double end = std::nextafter(span.To, std::numeric_limits<double>::infinity());
    const Reduction reduction = store.Reduce(span.From, end, 1);
    span.GapCount = reduction.GapCount;
    span.GapSeconds = reduction.GapSeconds;
    const std::optional<std::size_t> atA = SampleAt(store, a);
    const std::optional<std::size_t> atB = SampleAt(store, b);
    for (int input = 0; input < kTrendInputs; ++input) {
        MarkerInput& in = span.Inputs[input];
        in.Stats = SampleStore::Stats(reduction, input);
        in.Decimals = reduction.Decimals[input];
        if (atA) {
            in.KnownA = true;
            in.ValueA = ModuleValue(store.Ain(input, *atA), store.Decimals(input, *atA));
        }
        if (atB) {
            in.KnownB = true;
            in.ValueB = ModuleValue(store.Ain(input, *atB), store.Decimals(input, *atB));
        }
    }
    return span;
}

}  // namespace studio
