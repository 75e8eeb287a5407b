#pragma once
// The virtual module's traffic log (--log FILE) as tests read it: the requests it received,
// in order, each "address=7 command=102 channel=0 b=00 3f 3f 00 00".
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The requests of a log's text: what follows " request " on each line of one.
inline std::vector<std::string> LoggedRequests(const std::string& log) {
    std::vector<std::string> requests;
    for (const std::string& line : Lines(log)) {
        const std::size_t at = line.find(" request ");
        if (at != std::string::npos) requests.push_back(line.substr(at + 9));
    }
    return requests;
}

}  // namespace test_support
