#pragma once
// The columns of a reading of the six analog inputs in CSV, as `rq270ctl read ain --csv`
// and the studio's recording write them: "time,seconds,AIN0 [V],...", then the local time,
// the seconds since the first row and each value with its decimals and a point.
#include <array>
#include <string>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"

namespace rqlink {

// "time,AIN0 [V],..."; the recordings put the seconds column beside the time
// (WithSecondsColumn).
std::string AinCsvHeader(const std::array<const char*, kAinInputCount>& units);
// A header "time,..." with the seconds column after its first: "time,seconds,...".
std::string WithSecondsColumn(const std::string& header);
inline constexpr char kCsvSecondsColumn[] = "seconds";
// Seconds since the first row, to the last digit the number holds: the shortest text that
// reads back as the same double, never in exponent form ("0", "0.1000234", "3600.25").
std::string CsvSecondsText(double seconds);
// The row after its time column: ",1.25,-0.50,...".
std::string AinCsvValues(const std::array<AinValue, kAinInputCount>& values);

// The same with each unit in a column of its own, for rows of modules whose units may differ
// (`rq270ctl fleet read ain --csv`): "time,AIN0,AIN0 unit,...", then ",1.25,V,...".
std::string AinCsvHeaderUnitsApart();
std::string AinCsvValuesUnitsApart(const std::array<AinValue, kAinInputCount>& values,
                                   const std::array<const char*, kAinInputCount>& units);

}  // namespace rqlink
