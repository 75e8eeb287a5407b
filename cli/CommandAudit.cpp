// audit: the log of writes to modules, as a table or as the JSON lines it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/LocalTime.h"
#include "platform/WriteLog.h"
#include "service/Errors.h"
#include "service/JsonReader.h"
#include "service/MessageText.h"
#include "service/ModuleWrite.h"

namespace ctl {

namespace {

// Reads the log of writes into memory, keeps the records that pass --module and --since, and
// prints them either as the log's own JSON lines or as an aligned table. RunAudit cuts the text
// from ReadLog into lines, ReadRecord fills a Record from each line or rejects it, and Changes and
// Padded shape the cells of the table. Records go to context.Out while notes about skipped lines
// or an empty result go to stderr, so the two can be separated. A log that does not exist and a
// filter that selects nothing both end with kExitOk.
struct Record {
    std::string Line;  // as the log holds it
    std::string Time;
    // Time as ParseIsoTime reads it, the form --since is compared in; Time itself stays text for
    // the table.
    int64_t Millis = 0;
    std::string User;
    std::string Writer;  // "rq270ctl config set"
    std::string Module;
    // A second name for the module: --module selects a record when either Module or Link equals
    // it.
    std::string Link;
    std::vector<AuditItem> Items;
    std::string Outcome;
    std::string Message;
};

// The record a line holds; false for a line that is no whole record.
bool ReadRecord(const std::string& line, Record& record) {
    JsonValue value;
    std::string ignored;
    // The parser's message is dropped, since the caller reports a bad line by its number.
    if (!ParseJson(line, value, ignored) || value.Type != JsonValue::ObjectValue) return false;
    record.Line = line;
    record.Time = value.StringAt("time");
    record.Module = value.StringAt("module");
    record.Outcome = value.StringAt("outcome");
    const JsonValue* items = value.Find("items");
    // A whole record has a time that parses, a module, an outcome and an array of items; the
    // fields read below may be empty.
    if (!platform::ParseIsoTime(record.Time, record.Millis) || record.Module.empty() ||
        record.Outcome.empty() || items == nullptr || items->Type != JsonValue::ArrayValue)
        return false;
    record.User = value.StringAt("user");
    record.Writer = value.StringAt("program");
    const std::string command = value.StringAt("command");
    // "rq270ctl" and "config set" become "rq270ctl config set"; with only one of the two there is
    // no stray space.
    if (!command.empty()) record.Writer += (record.Writer.empty() ? "" : " ") + command;
    record.Link = value.StringAt("link");
    record.Message = value.StringAt("message");
    for (const JsonValue& item : items->Items) {
        const JsonValue* old = item.Find("old");
        // One bad item rejects the whole record; the caller then drops the Record with the items
        // read so far.
        if (item.Type != JsonValue::ObjectValue || item.StringAt("key").empty()) return false;
        AuditItem read{item.StringAt("key"), std::nullopt, item.StringAt("new")};
        // An old value that is missing or not a string leaves Old unset, so Changes shows only the
        // new value.
        if (old != nullptr && old->Type == JsonValue::StringValue) read.Old = old->Text;
        record.Items.push_back(read);
    }
    return true;
}

// The log's text; false when there is none yet. Only a regular file is read, and never is
// a FIFO waited on.
bool ReadLog(const std::string& path, std::string& text) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat could
    // refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as no log; a file that exists but may not be read is a
        // Failure.
        if (errno == ENOENT) return false;
        throw Failure(Format(Tr("cannot read %s: %s"), {path, std::strerror(errno)}));
    }
    struct stat st {};
    // The open descriptor is checked, not the path, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(Format(Tr("cannot read %s: %s"), {path, Tr("not a regular file")}));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the cause is kept first.
            const int cause = errno;
            ::close(fd);
            throw Failure(Format(Tr("cannot read %s: %s"), {path, std::strerror(cause)}));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// What changed: "ain.2.unit V,mA -> %, dout.initial 0x00000000 -> 0x80000001, 19 unchanged".
std::string Changes(const Record& record) {
    std::string text;
    std::size_t same = 0;
    for (const AuditItem& item : record.Items) {
        // An item without an old value is listed even so, as "key -> new", and never counted as
        // unchanged.
        if (item.Old && *item.Old == item.New) {
            ++same;
            continue;
        }
        text += (text.empty() ? "" : ", ") + item.Key + " " + (item.Old ? *item.Old + " " : "") +
                "-> " + item.New;
    }
    if (same > 0)
        text += (text.empty() ? "" : ", ") + Format(Tr("%s unchanged"), {std::to_string(same)});
    // Only a record without items gives "-"; if all three of its items are the same, the text is
    // "3 unchanged".
    return text.empty() ? "-" : text;
}

// Pads by the width Utf8Width gives, not by bytes, so that accented names keep the columns
// straight. Text wider than the column comes back whole; without the comparison the unsigned
// subtraction would wrap to a huge count.
std::string Padded(const std::string& text, std::size_t width) {
    const std::size_t used = Utf8Width(text);
    return text + std::string(width > used ? width - used : 0, ' ');
}

}  // namespace

int RunAudit(Context& context, const Words& words) {
    const CommandArguments args("audit", words);
    args.ExpectOperands(0, 0, "");
    const std::optional<std::string> module = args.Value("--module");
    // Unset means no lower limit, which a plain 0 could not tell from a real time.
    std::optional<int64_t> since;
    if (args.Has("--since")) {
        int64_t millis = 0;
        if (!platform::ParseIsoTime(*args.Value("--since"), millis))
            throw UsageError(Format(Tr("--since must be a date, or a date and time, such as "
                                       "2027-01-02 or 2027-01-02T09:30, not \"%s\""),
                                    {Printable(*args.Value("--since"))}));
        since = millis;
    }
    const std::string path = platform::WritesLogPath();
    std::string text;
    if (path.empty() || !ReadLog(path, text)) {
        std::cerr << "rq270ctl: "
                  << Format(Tr("no write is recorded yet (%s does not exist)"),
                            {path.empty() ? std::string("writes.log") : path})
                  << "\n";
        return kExitOk;
    }
    std::vector<Record> records;
    std::size_t number = 0;
    std::size_t all = 0;
    // A last line without a newline is read too: for "a\nb" the second search finds nothing, end
    // becomes 3, start becomes 4 and the loop ends.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Empty lines count as well, so the number in the message is the line's place in the file.
        ++number;
        if (line.empty()) continue;
        Record record;
        if (!ReadRecord(line, record)) {
            // A line cut short by a writer that died, or damaged by hand: the others count.
            std::cerr << "rq270ctl: "
                      << Format(Tr("%s: line %s is no whole record of a write, skipped"),
                                {path, std::to_string(number)})
                      << "\n";
            continue;
        }
        // Counted before the filters, for the "none of the N records" message.
        ++all;
        if (module && record.Module != *module && record.Link != *module) continue;
        if (since && record.Millis < *since) continue;
        records.push_back(std::move(record));
    }
    std::ostream& out = context.Out;
    if (context.Line.Json) {
        // With --json an empty selection prints nothing at all, not even the note below.
        for (const Record& r : records) out << r.Line << "\n";
        return kExitOk;
    }
    if (records.empty()) {
        std::cerr << "rq270ctl: "
                  << Format(Tr("none of the %s records of %s is selected"),
                            {std::to_string(all), path})
                  << "\n";
        return kExitOk;
    }
    const char* const heads[] = {"TIME", "USER", "PROGRAM", "MODULE", "OUTCOME"};
    // The starting widths are those of the headings, except 19 for a date and time to the second;
    // that column does not grow.
    std::size_t width[5] = {19, 4, 7, 6, 7};
    for (const Record& r : records) {
        // Measured after Printable, because that is the text the rows print.
        width[1] = std::max(width[1], Utf8Width(Printable(r.User)));
        width[2] = std::max(width[2], Utf8Width(Printable(r.Writer)));
        width[3] = std::max(width[3], Utf8Width(Printable(r.Module)));
        width[4] = std::max(width[4], Utf8Width(Printable(r.Outcome)));
    }
    for (int k = 0; k < 5; ++k) out << Padded(heads[k], width[k]) << "  ";
    out << "CHANGES\n";
    for (const Record& r : records) {
        // "2027-01-02T09:30:00.250Z" is shown as "2027-01-02 09:30:00"; the size test leaves a
        // bare date alone.
        std::string time = r.Time.substr(0, 19);
        if (time.size() > 10) time[10] = ' ';
        out << Padded(Printable(time), width[0]) << "  " << Padded(Printable(r.User), width[1])
            << "  " << Padded(Printable(r.Writer), width[2]) << "  "
            << Padded(Printable(r.Module), width[3]) << "  "
            << Padded(Printable(r.Outcome), width[4]) << "  " << Printable(Changes(r)) << "\n";
        if (!r.Message.empty()) out << "    " << Printable(r.Message) << "\n";
    }
    return kExitOk;
}

}  // namespace ctl
