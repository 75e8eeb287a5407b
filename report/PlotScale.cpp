/*
 * Works out round-numbered axes for a plot and picks the series' colours. TimeAxis and ValueAxis
 * each find the range to show and hand it to AxisOver, which takes its step from RoundStep and
 * widens the range to whole steps.
 */
#include "report/PlotScale.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {
constexpr int kTicks = 6;
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c",
                                    "#9467bd", "#ff7f0e", "#8c564b"};
}  // namespace

double RoundStep(double span, int ticks) {
    // The span must be above zero for the logarithm; AxisOver sees to that. Span 37 over 6 ticks
    // gives raw 6.17 and power 1; 1, 2 and 5 fall short, so the step is 10.
    const double raw = span / std::max(1, ticks);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= raw) return factor * power;
    return 10 * power;
}

Axis AxisOver(double low, double high, int ticks) {
    if (!(high > low)) {
        // A flat line still gets a band around it.
        const double pad = std::max(std::fabs(low) * 0.1, 1.0);
        low -= pad;
        high += pad;
    }
    const double step = RoundStep(high - low, ticks);
    Axis axis;
    axis.Step = step;
    axis.Low = std::floor(low / step) * step;
    axis.High = std::ceil(high / step) * step;
    // The half step of slack keeps the last tick when repeated addition lands slightly above High.
    for (double t = axis.Low; t <= axis.High + step / 2; t += step) axis.Ticks.push_back(t);
    // Step 0.05 has logarithm -1.3, floored to -2: two decimals.
    axis.Decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return axis;
}

Axis TimeAxis(const Plot& plot) {
    return AxisOver(0, std::max(plot.Span, 1.0), kTicks);
}

Axis ValueAxis(const Plot& plot) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (const PlotSeries& series : plot.Series) {
        for (const double v : series.Values) {
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    return AxisOver(low, high, kTicks);
}

const char* SeriesColour(std::size_t series) {
    return kColours[series % (sizeof kColours / sizeof kColours[0])];
}

}  // namespace report
