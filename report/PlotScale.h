#pragma once
// The axes of the trend's plot: the value range shown and the ticks along each axis, shared by
// the PDF's drawing and the HTML's SVG.
#include <vector>

#include "report/Document.h"

namespace report {

struct Axis {
    double Low = 0;
    double High = 1;
    double Step = 1;            // between ticks
    std::vector<double> Ticks;  // from Low to High
    int Decimals = 0;           // of the ticks' labels
};

// The round step (1, 2 or 5 times a power of ten) for about `ticks` ticks over `span`.
double RoundStep(double span, int ticks);
// About `ticks` round steps covering low..high.
Axis AxisOver(double low, double high, int ticks);
// The time axis (0 .. the span) and the value axis (every series' values) of `plot`.
Axis TimeAxis(const Plot& plot);
Axis ValueAxis(const Plot& plot);

// A colour per series, as "#rrggbb", the same in both renderings.
const char* SeriesColour(std::size_t series);

}  // namespace report
