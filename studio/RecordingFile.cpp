/*
 * Turns the CSV text of analog samples into a Recording, and writes and reads the comment line
 * that carries the module's identity, address and site. ReadRecording loads the bytes and passes
 * them to ParseRecording, which walks them line by line: the first line that is neither blank nor
 * a comment must be the header, which fixes the column count, and each later one is a row of
 * values or a gap. Split and Number work on views into that text, so it must stay alive during the
 * parse. The first fault ends the parse with a line number and a reason.
 */
#include "studio/RecordingFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/LocalTime.h"
#include "platform/RegularFile.h"

namespace studio {

namespace {

// Writing and parsing share this prefix. Its trailing space is part of the match, so "# module:X"
// is taken as an ordinary comment.
constexpr std::string_view kModulePrefix = "# module: ";
constexpr std::size_t kMaxColumns = 2 + kTrendInputs;
// No recording runs longer; beyond it a moment in milliseconds would leave its range.
constexpr double kMaxSeconds = 30.0 * 366 * 86400;

std::string Quoted(std::string_view text) {
    // A field of a refused file is quoted as it stands, cut where it would fill the line.
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    // A field of 40 bytes is shown whole; one of 41 shows its first 40 and the ellipsis.
    if (text.size() > kShown) shown += "…";
    return "„" + shown + "“";
}

// ParseRecordingModuleLine finds the fields by "; address: " and "; site: ", so a ';' left in a
// value could move a boundary. An identity "A; site: B" is written as "A, site: B" and stays one
// field.
std::string Clean(const std::string& value) {
    std::string clean = value;
    for (char& c : clean) {
        if (c == ';') c = ',';
        if (c == '\n' || c == '\r') c = ' ';
    }
    return clean;
}

// The fields of `line` split at commas into `fields` (the first kMaxColumns of them); their
// number.
std::size_t Split(std::string_view line, std::array<std::string_view, kMaxColumns>& fields) {
    std::size_t count = 0;
    const char* at = line.data();
    const char* const end = at + line.size();
    for (;;) {
        // After a trailing comma nothing is left to search, so the last field is empty but still
        // counted: "a,b," gives three fields.
        const auto* comma = static_cast<const char*>(std::memchr(at, ',', end - at));
        const char* fieldEnd = comma != nullptr ? comma : end;
        // The count goes on past the array so that the caller can refuse a row that is too long.
        // Entries at or beyond the returned count keep views from an earlier line, so check the
        // count before using them.
        if (count < kMaxColumns)
            fields[count] = std::string_view(at, static_cast<std::size_t>(fieldEnd - at));
        ++count;
        if (comma == nullptr) return count;
        at = comma + 1;
    }
}

// A decimal number with a point, the whole field; the digits after the point in `decimals`.
bool Number(std::string_view field, double& value, int& decimals) {
    if (field.empty()) return false;
    const char* const end = field.data() + field.size();
    const std::from_chars_result parsed = std::from_chars(field.data(), end, value);
    // from_chars stops at the first character it cannot use, hence the test that it reached the
    // end: "1.5x" is refused. It also accepts "inf" and "nan", which isfinite turns away.
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) return false;
    decimals = 0;
    const std::size_t point = field.find('.');
    if (point != std::string_view::npos) {
        // Counts the digits as written, trailing zeros included: "4.000" gives 3, "12" gives 0 and
        // "1.25e3" gives 2, since the count stops at the exponent.
        for (std::size_t i = point + 1; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            ++decimals;
    }
    if (decimals > 9) decimals = 9;
    return true;
}

std::string Text(double value) {
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // It adds no terminator, so r.ptr marks the end.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string ExpectedHeader() {
    return "time,seconds,AIN0 [V],…,AIN5 [V]";
}

}  // namespace

std::string RecordingModuleLine(const RecordingModule& module) {
    std::string line(kModulePrefix);
    line += Clean(module.Identity);
    line += "; address: ";
    // An unknown address leaves its field empty, which the parser reads back as -1.
    if (module.Address >= 0) line += std::to_string(module.Address);
    line += "; site: " + Clean(module.Site);
    return line;
}

bool ParseRecordingModuleLine(std::string_view line, RecordingModule& module) {
    if (line.substr(0, kModulePrefix.size()) != kModulePrefix) return false;
    line.remove_prefix(kModulePrefix.size());
    const std::size_t address = line.find("; address: ");
    const std::size_t site = line.find("; site: ");
    if (address == std::string_view::npos || site == std::string_view::npos || site < address)
        return false;
    RecordingModule read;
    read.Identity = std::string(line.substr(0, address));
    // 11 is the length of "; address: " and 8 that of "; site: ". Neither marker can begin inside
    // the other, so with address before site the length cannot wrap below zero. In "X; address:
    // 12; site: Y" they stand at 1 and 14, and 14 - 1 - 11 leaves the two digits.
    const std::string_view number = line.substr(address + 11, site - address - 11);
    if (!number.empty()) {
        int value = -1;
        const std::from_chars_result r =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (r.ec != std::errc() || r.ptr != number.data() + number.size() || value < 0 ||
            value > 255)
            return false;
        read.Address = value;
    }
    read.Site = std::string(line.substr(site + 8));
    // Assigned only after the last check, so a refused line leaves the caller's module as it was.
    // ParseRecording relies on this when it ignores the result.
    module = read;
    return true;
}

// A Recording may be reused, as its content is reset first. FirstMillis and FirstSeconds are not
// reset and mean something only while HasRows is true. On refusal only the Store is emptied; the
// units, module and row counts may hold what was read before the bad line.
bool ParseRecording(std::string_view text, Recording& recording, RecordingError& error) {
    recording.Store.Clear();
    recording.Units = {};
    recording.Module = {};
    recording.HasRows = false;
    recording.HasSecondsColumn = false;
    recording.Rows = 0;
    recording.GapRows = 0;
    const auto fail = [&](std::size_t line, std::string why) {
        error.Line = line;
        error.Why = std::move(why);
        recording.Store.Clear();
        return false;
    };
    if (text.empty()) return fail(0, "soubor je prázdný");

    std::array<std::string_view, kMaxColumns> fields;
    bool haveHeader = false;
    std::size_t columns = 0;
    int64_t firstMillis = 0;
    double lastTime = 0;
    std::size_t lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank and comment lines are skipped, so an error names the line as a text
        // editor numbers it.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == '#') {
            // The module's line is the first comment that says it, before the header.
            if (!haveHeader && !recording.Module.Known())
                ParseRecordingModuleLine(line, recording.Module);
            continue;
        }
        const std::size_t count = Split(line, fields);

        if (!haveHeader) {
            if (fields[0] != "time")
                return fail(lineNumber, "hlavička nezačíná sloupcem „time“, ale " +
                                            Quoted(fields[0]) +
                                            ": soubor není záznam analogových vstupů (" +
                                            ExpectedHeader() + ")");
            // The test of count comes first because fields[1] is not set when the header has a
            // single column.
            recording.HasSecondsColumn = count > 1 && fields[1] == "seconds";
            columns = kTrendInputs + (recording.HasSecondsColumn ? 2 : 1);
            const std::size_t first = columns - kTrendInputs;
            // Checks only the columns present, so a wrong name is reported ahead of a wrong number
            // of columns.
            for (std::size_t c = first; c < count && c < columns; ++c) {
                const int input = static_cast<int>(c - first);
                const std::string name = "AIN" + std::to_string(input) + " [";
                const std::string_view field = fields[c];
                // The size test comes first and demands a unit of at least one character: "AIN0
                // [V]" has 8 characters against 6 + 1 and passes, "AIN0 []" has 7 and fails. It
                // also keeps the length of the inner substr from wrapping.
                const bool ok =
                    field.size() > name.size() + 1 && field.substr(0, name.size()) == name &&
                    field.back() == ']' &&
                    field.substr(name.size(), field.size() - name.size() - 1).find_first_of("[]") ==
                        std::string_view::npos;
                if (!ok)
                    return fail(lineNumber, "sloupec " + std::to_string(c + 1) + " hlavičky je " +
                                                Quoted(field) + ", ne „AIN" +
                                                std::to_string(input) +
                                                " [jednotka]“: soubor není záznam analogových "
                                                "vstupů (" +
                                                ExpectedHeader() + ")");
                recording.Units[static_cast<std::size_t>(input)] =
                    std::string(field.substr(name.size(), field.size() - name.size() - 1));
            }
            if (count != columns)
                return fail(lineNumber, "hlavička má " + std::to_string(count) +
                                            " sloupců, záznam analogových vstupů jich má " +
                                            std::to_string(columns) + " (" + ExpectedHeader() +
                                            ")");
            haveHeader = true;
            continue;
        }

        if (count != columns)
            return fail(lineNumber, "řádek má " + std::to_string(count) + " sloupců, hlavička " +
                                        std::to_string(columns));
        int64_t millis = 0;
        if (!platform::ParseIsoTime(fields[0], millis))
            return fail(lineNumber,
                        "čas " + Quoted(fields[0]) +
                            " není místní čas ISO 8601 (2027-01-03T15:12:27.125+01:00)");
        double time = 0;
        // Where the seconds column exists it alone sets the sample's time, so a step back in the
        // time column does not refuse the row. The time column must still parse.
        if (recording.HasSecondsColumn) {
            int decimals = 0;
            if (!Number(fields[1], time, decimals))
                return fail(lineNumber, "sekundy " + Quoted(fields[1]) + " nejsou číslo");
            if (time < 0) return fail(lineNumber, "sekundy " + Quoted(fields[1]) + " jsou záporné");
            if (time > kMaxSeconds)
                return fail(lineNumber,
                            "sekundy " + Quoted(fields[1]) + " jsou víc než 30 let záznamu");
        } else {
            // HasRows turns true only further down, so the first row sets the origin and gets time
            // 0. Rows at 27.125 and 27.225 s give 0 and 0.1.
            if (!recording.HasRows) firstMillis = millis;
            time = static_cast<double>(millis - firstMillis) / 1000.0;
        }
        // Equal times pass; only a step back is refused. Gap rows take part in this order too.
        if (recording.HasRows && time < lastTime)
            return fail(lineNumber,
                        "čas jde zpět: " + Text(time) + " s po " + Text(lastTime) + " s");
        // A gap row can be the first row as well, so HasRows may be true while Rows is still 0.
        if (!recording.HasRows) {
            recording.HasRows = true;
            recording.FirstMillis = millis;
            recording.FirstSeconds = time;
        }
        lastTime = time;

        const std::size_t first = columns - kTrendInputs;
        std::size_t empty = 0;
        // Only a row with every input empty is a gap; one with some empty is refused below.
        for (std::size_t c = first; c < columns; ++c) empty += fields[c].empty() ? 1 : 0;
        if (empty == static_cast<std::size_t>(kTrendInputs)) {
            // A failed pass or a pause: no line is drawn across it.
            recording.Store.MarkGap();
            ++recording.GapRows;
            continue;
        }
        Sample sample;
        sample.Time = time;
        for (int input = 0; input < kTrendInputs; ++input) {
            const std::string_view field = fields[first + static_cast<std::size_t>(input)];
            double value = 0;
            int decimals = 0;
            if (field.empty())
                return fail(lineNumber, "AIN" + std::to_string(input) +
                                            " nemá hodnotu (jen řádek mezery je bez všech hodnot)");
            if (!Number(field, value, decimals))
                return fail(lineNumber,
                            "AIN" + std::to_string(input) + ": " + Quoted(field) + " není číslo");
            sample.Ain[static_cast<std::size_t>(input)] = static_cast<float>(value);
            // Number caps the digits at 9, so the narrowing to int8_t loses nothing.
            sample.Decimals[static_cast<std::size_t>(input)] = static_cast<int8_t>(decimals);
        }
        recording.Store.Append(sample);
        ++recording.Rows;
    }
    // Reached by text of comments and blank lines alone. A header without rows is accepted, with
    // HasRows false.
    if (!haveHeader) return fail(0, "soubor nemá hlavičku (" + ExpectedHeader() + ")");
    return true;
}

bool ReadRecording(const std::string& path, Recording& recording, RecordingError& error) {
    std::string text;
    std::string cause;
    const platform::FileRead read =
        platform::ReadRegularFile(path, text, cause, kMaxRecordingBytes);
    if (read == platform::FileRead::Missing) {
        error.Line = 0;
        error.Why = "soubor neexistuje";
        return false;
    }
    // A failed read returns before ParseRecording runs, so the recording keeps its former content.
    if (read != platform::FileRead::Read) {
        error.Line = 0;
        error.Why = cause;
        return false;
    }
    return ParseRecording(text, recording, error);
}

}  // namespace studio
