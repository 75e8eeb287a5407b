/*
 * Builds the header and value parts of CSV rows for the analog inputs, with units either inside
 * the column names or in columns of their own. The value functions start with a comma and leave
 * the time, and any seconds, for the caller to put in front.
 */
#include "link/AinCsv.h"

#include <charconv>
#include <system_error>

namespace rqlink {

std::string AinCsvHeader(const std::array<const char*, kAinInputCount>& units) {
    std::string header = "time";
    for (int i = 0; i < kAinInputCount; ++i)
        header += ",AIN" + std::to_string(i) + " [" + units[i] + "]";
    return header;
}

std::string WithSecondsColumn(const std::string& header) {
    const std::size_t comma = header.find(',');
    if (comma == std::string::npos) return header + "," + kCsvSecondsColumn;
    // For "time,AIN0 [V]" the comma is at 4, so "time", ",seconds" and ",AIN0 [V]" are joined.
    return header.substr(0, comma) + "," + kCsvSecondsColumn + header.substr(comma);
}

std::string CsvSecondsText(double seconds) {
    // A fixed form of a double reaches some 330 digits only for its extremes; seconds of a
    // recording stay far below them, and anything longer is written in the general form.
    char text[400];
    const std::to_chars_result fixed =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
    // to_chars writes no terminator, so the text ends at ptr.
    if (fixed.ec == std::errc()) return std::string(text, fixed.ptr);
    return std::string(text, std::to_chars(text, text + sizeof text, seconds).ptr);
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
