#pragma once
// A recording of the analog inputs read back for the trend view: the studio's recording or
// `rq270ctl read ain --csv`'s file. Its form:
//
//   # module: RQ-270   v.1.03; address: 1; site: Hala 3      (optional, the studio's)
//   time,seconds,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]
//   2027-01-03T15:12:27.125+01:00,0,1.25,4.000,...
//   2027-01-03T15:12:27.225+01:00,0.1000234,,,,,,          (a gap: no values)
//
// Lines that begin with '#' are comments wherever they stand; the seconds column may be
// missing (files written before it), the times then come from the time column's
// milliseconds. Anything else is refused with its line and what is wrong with it. Standard
// C++ only, so that the benchmark reads files as the studio does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "studio/SampleStore.h"

namespace studio {

// What a recording knows of the module it was taken from; empty or -1 where unknown.
struct RecordingModule {
    std::string Identity;  // "RQ-270   v.1.03"
    int Address = -1;
    std::string Site;
    bool Known() const { return !Identity.empty() || Address >= 0 || !Site.empty(); }
};

// The comment line of `module` ("# module: ...; address: 1; site: ..."), without its line
// end; a ';' or a line end inside a value is written as ',' or ' ', so the line reads back.
std::string RecordingModuleLine(const RecordingModule& module);
// The fields of such a line; false when `line` is no such line.
bool ParseRecordingModuleLine(std::string_view line, RecordingModule& module);

struct Recording {
    SampleStore Store;  // times in seconds since the first row
    std::array<std::string, kTrendInputs> Units;
    RecordingModule Module;
    // The first row's local time as its time column says it, in milliseconds since
    // 1970-01-01 UTC, and that row's seconds: so every sample's moment is known.
    int64_t FirstMillis = 0;
    double FirstSeconds = 0;
    bool HasRows = false;
    bool HasSecondsColumn = false;
    std::size_t Rows = 0;  // the rows with values
    std::size_t GapRows = 0;
};

// Why a file was refused: its line (1 for the first; 0: the file as a whole) and the reason
// in the studio's words (Czech, UTF-8).
struct RecordingError {
    std::size_t Line = 0;
    std::string Why;
};

// The recording in `text`; false with `error` when it is not one.
bool ParseRecording(std::string_view text, Recording& recording, RecordingError& error);
// The largest recording read: a week at ten rows a second, with room to spare.
constexpr std::size_t kMaxRecordingBytes = std::size_t{1} << 30;
// The same read from the file at `path` (a regular file only).
bool ReadRecording(const std::string& path, Recording& recording, RecordingError& error);

}  // namespace studio
