/*
 * Places a value relative to a range and scales it to a share.
 */
#include "link/InputPlace.h"

#include <algorithm>

namespace rqlink {

InputPlace PlaceIn(const AinSpan& span, double value) {
    if (value < span.Low || value > span.High) return InputPlace::Outside;
    // A 4-20 range gives Inside at 4, AtEnd at 20.
    if (value >= span.High || (span.Low < 0 && value <= span.Low)) return InputPlace::AtEnd;
    return InputPlace::Inside;
}

double ShareOfRange(const AinSpan& span, double value) {
    const double width = span.High - span.Low;
    if (!(width > 0)) return 0;
    return std::clamp((value - span.Low) / width, 0.0, 1.0);
}

}  // namespace rqlink
