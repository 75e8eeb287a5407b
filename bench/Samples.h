#pragma once
// Round-trip times in microseconds and their order statistics.
#include <algorithm>
#include <chrono>
#include <vector>

using BenchClock = std::chrono::steady_clock;

struct Samples {
    std::vector<double> Micros;
    int Failures = 0;

    void Add(BenchClock::time_point start, BenchClock::time_point end) {
        Micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // The value below which `fraction` of the samples lie (0.5: the median).
    double Quantile(double fraction) const {
        if (Micros.empty()) return 0;
        std::vector<double> sorted = Micros;
        const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(index), sorted.end());
        return sorted[index];
    }
    double Median() const { return Quantile(0.5); }
};
