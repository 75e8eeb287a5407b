#include "report/Statistics.h"

#include <algorithm>
#include <cmath>

namespace report {

Statistics StatisticsOf(const std::vector<double>& values) {
    Statistics s;
    if (values.empty()) return s;
    s.Count = values.size();
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    s.Min = *least;
    s.Max = *most;
    double sum = 0;
    for (const double v : values) sum += v;
    s.Mean = sum / static_cast<double>(s.Count);
    // Two passes: the squares of deviations, not of values, keep a large offset exact.
    double squares = 0;
    for (const double v : values) squares += (v - s.Mean) * (v - s.Mean);
    s.StdDev = std::sqrt(squares / static_cast<double>(s.Count));
    return s;
}

}  // namespace report
