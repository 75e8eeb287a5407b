#pragma once
// One row of a benchmark that holds a measured time against its physical floor.
#include <chrono>
#include <cstdio>

using Seconds = std::chrono::duration<double>;

// Prints the row; true when the ratio meets its goal.
inline bool PrintRatio(const char* what, Seconds measured, Seconds floor, double goal) {
    const double ratio = measured.count() / floor.count();
    const bool met = ratio <= goal;
    std::printf("  %-44s %9.3f s  floor %9.3f s  ratio %5.3f  (goal <= %.2f) %s\n", what,
                measured.count(), floor.count(), ratio, goal, met ? "met" : "NOT met");
    return met;
}
