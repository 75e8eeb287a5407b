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

std::string AinCsvHeaderUnitsApart() {
    std::string header = "time";
    for (int i = 0; i < kAinInputCount; ++i) {
        const std::string input = "AIN" + std::to_string(i);
        header += "," + input + "," + input + " unit";
    }
    return header;
}

std::string AinCsvValuesUnitsApart(const std::array<AinValue, kAinInputCount>& values,
                                   const std::array<const char*, kAinInputCount>& units) {
    std::string row;
    for (int i = 0; i < kAinInputCount; ++i)
        row += "," + AinValueText(values[i], '.') + "," + units[i];
    return row;
}

}  // namespace rqlink
