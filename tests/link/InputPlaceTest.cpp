// Where a value lies in its input's nominal range, and its share of the range for the bar.
#include <gtest/gtest.h>

#include "link/InputPlace.h"

namespace {

using rqlink::InputPlace;

TEST(InputPlace, InsideAtAnEndOrOutsideItsRange) {
    const rqlink::AinSpan volts{-10, 10};
    const rqlink::AinSpan loop{4, 20};
    const rqlink::AinSpan current{0, 20};
    struct Case {
        rqlink::AinSpan span;
        double value;
        InputPlace place;
        double share;
    };
    const Case cases[] = {
        {volts, 0, InputPlace::Inside, 0.5},
        {volts, -3.25, InputPlace::Inside, 0.3375},
        // The module reads no more than its range: at either end of a range about 0 the true
        // value may lie beyond.
        {volts, 10, InputPlace::AtEnd, 1},
        {volts, -10, InputPlace::AtEnd, 0},
        {volts, 10.01, InputPlace::Outside, 1},
        {volts, -10.5, InputPlace::Outside, 0},
        {loop, 4, InputPlace::Inside, 0},
        {loop, 12, InputPlace::Inside, 0.5},
        {loop, 20, InputPlace::AtEnd, 1},
        // A broken loop.
        {loop, 0, InputPlace::Outside, 0},
        {loop, 3.999, InputPlace::Outside, 0},
        // 0 mA on 0-20 mA is an ordinary value.
        {current, 0, InputPlace::Inside, 0},
        {current, 20, InputPlace::AtEnd, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.span.Low) + ".." +
                     std::to_string(c.span.High));
        EXPECT_EQ(rqlink::PlaceIn(c.span, c.value), c.place);
        EXPECT_DOUBLE_EQ(rqlink::ShareOfRange(c.span, c.value), c.share);
    }
    EXPECT_EQ(rqlink::ShareOfRange(rqlink::AinSpan{5, 5}, 5), 0) << "a range of no width";
}

}  // namespace
