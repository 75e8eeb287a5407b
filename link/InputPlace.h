#pragma once
// Where an analog input's value lies in its nominal range, as the studio's overview and the report
// say it: inside, at an end (the module limits what it measures to its range, so the true value may
// lie beyond), or outside (a 4-20 mA loop below 4 mA, a reading a calibration carried past the
// end). The lower end of a range that starts at 0 is an ordinary value. Standard C++ only.
#include "link/AnalogValue.h"

namespace rqlink {

enum class InputPlace { Inside, AtEnd, Outside };

InputPlace PlaceIn(const AinSpan& span, double value);
// 0 at the range's low end, 1 at its high end, limited to 0..1.
double ShareOfRange(const AinSpan& span, double value);

}  // namespace rqlink
