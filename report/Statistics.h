#pragma once
// Minimum, maximum, mean and standard deviation of an input's readings over the trend.
#include <cstddef>
#include <vector>

namespace report {

struct Statistics {
    std::size_t Count = 0;
    double Min = 0;
    double Max = 0;
    double Mean = 0;
    double StdDev = 0;  // of the population: the readings are all there is
};

// Of `values`; Count 0 when there are none.
Statistics StatisticsOf(const std::vector<double>& values);

}  // namespace report
