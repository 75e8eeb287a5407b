// The wrapper every export runs its body in: whatever the body throws, the caller gets a
// code back and the process goes on.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "drivers/ExportGuard.h"
#include "tests/drivers/ResultPrinting.h"

using namespace drivers;

namespace {

constexpr uint32_t kUntouched = 0xA5A5A5A5;

struct Case {
    const char* name;
    std::function<Result()> body;
    uint32_t expected;
};

const Case kCases[] = {
    {"returns Ok", [] { return Result::Ok; }, rcOk},
    {"returns a failure", [] { return Result::PortBusy; }, rcPortBusy},
    {"runs out of memory", []() -> Result { throw std::bad_alloc(); }, rcNotAvailable},
    {"throws a standard exception", []() -> Result { throw std::runtime_error("lock failed"); },
     rcNotAvailable},
    {"throws something else", []() -> Result { throw 42; }, rcNotAvailable},
    {"allocates, then runs out of memory",
     []() -> Result {
         const std::string text(1000, 'x');
         if (!text.empty()) throw std::bad_alloc();
         return Result::Ok;
     },
     rcNotAvailable},
};

}  // namespace

TEST(ExportGuard, GivesTheBodysCodeOrNotAvailableWhenItThrows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Guarded(c.body));
    }
}

TEST(ExportGuard, FillsTheResultWordWithTheSameCodeAlsoWhenTheBodyThrows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t word = kUntouched;
        EXPECT_EQ(c.expected, Guarded(c.body, &word));
        EXPECT_EQ(c.expected, word);
    }
}

TEST(ExportGuard, RunsTheBodyExactlyOnce) {
    int runs = 0;
    EXPECT_EQ(rcOk, Guarded([&] {
                  ++runs;
                  return Result::Ok;
              }));
    EXPECT_EQ(1, runs);
    EXPECT_EQ(rcNotAvailable, Guarded([&]() -> Result {
                  ++runs;
                  throw std::bad_alloc();
              }));
    EXPECT_EQ(2, runs);
}

// The wrapper is what keeps exceptions inside the library: it is noexcept itself, so a
// throwing body can never reach std::terminate through it.
Result Throws() {
    throw std::bad_alloc();
}
static_assert(noexcept(Guarded(Throws)), "Guarded must be noexcept");
