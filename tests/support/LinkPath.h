#pragma once
// The two paths an end-to-end test reaches rq270-sim by: over UDP through the LAN converter
// library, and over a pseudo-terminal through the COM port library and a port map. A
// behaviour with both is tested on both, from one table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace test_support {

enum class Path { Udp, Pty };

inline const char* PathText(Path path) {
    return path == Path::Udp ? "Udp" : "Pty";
}

inline std::string PathName(const ::testing::TestParamInfo<Path>& info) {
    return PathText(info.param);
}

// CTest shows the printed case beside the test's name.
inline void PrintTo(Path path, std::ostream* os) {
    *os << PathText(path);
}

}  // namespace test_support
