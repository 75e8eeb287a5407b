#pragma once
// The trend's two markers, A and B, each at a time of the trend (seconds since it started),
// and what the samples between them say: the span Δt = B − A, each input's value at A and at
// B and its Δy = y(B) − y(A), and its minimum, maximum, mean and standard deviation over the
// samples from the earlier marker to the later one, both ends included. Standard C++ only.
#include <array>
#include <cstddef>
#include <optional>

#include "studio/SampleStore.h"

namespace studio {

struct TrendMarkers {
    std::optional<double> A;
    std::optional<double> B;
    bool Both() const { return A.has_value() && B.has_value(); }
    bool Any() const { return A.has_value() || B.has_value(); }
    void Clear() {
        A.reset();
        B.reset();
    }
    bool operator==(const TrendMarkers& other) const { return A == other.A && B == other.B; }
};

// One input between the markers.
struct MarkerInput {
    // A value is known at a marker that stands on the samples: within their times and not in
    // a gap; it is then the value of the sample nearest to the marker.
    bool KnownA = false;
    bool KnownB = false;
    double ValueA = 0;
    double ValueB = 0;
    InputStats Stats;  // Count 0: no sample between the markers
    int Decimals = 3;  // the module's, at the later marker's sample
    bool DeltaKnown() const { return KnownA && KnownB; }
    double Delta() const { return ValueB - ValueA; }
};

struct MarkerSpan {
    double Dt = 0;  // B − A
    double From = 0;
    double To = 0;
    std::array<MarkerInput, kTrendInputs> Inputs{};
    // The gaps between the markers, and how many of their seconds they take.
    std::size_t GapCount = 0;
    double GapSeconds = 0;
};

// The span between markers at `a` and `b` (in either order) over the samples of `store`.
MarkerSpan Between(const SampleStore& store, double a, double b);

// The value of a sample as the module gave it: rounded to its decimals, so that a value
// the module sent as 12.600 compares equal to a limit typed as 12.6.
double ModuleValue(float value, int decimals);

}  // namespace studio
