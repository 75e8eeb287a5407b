#include "link/AinCsv.h"

namespace rqlink {

std::string AinCsvHeader(const std::array<const char*, kAinInputCount>& units) {
    std::string header = "time";
    for (int i = 0; i < kAinInputCount; ++i)
        header += ",AIN" + std::to_string(i) + " [" + units[i] + "]";
    return header;
}

std::string AinCsvValues(const std::array<AinValue, kAinInputCount>& values) {
    std::string row;
    for (const AinValue& v : values) row += "," + AinValueText(v, '.');
    return row;
}

}  // namespace rqlink
