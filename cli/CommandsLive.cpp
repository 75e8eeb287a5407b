// read ain|din|status, write dout and clear-status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/ReadSource.h"
#include "cli/Terminal.h"
#include "link/AinCsv.h"
#include "link/AnalogValue.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "service/CsvFile.h"
#include "service/Errors.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"

namespace ctl {

namespace {

// Runs the commands that work with a live module: single or repeated readings, writing the output
// word and clearing the status register. Each command checks its operands and options before it
// opens the link, so a usage error sends no request. The read loop takes readings from a Source
// chosen by the operand and sends each good one out as CSV, JSON or text, while failed ones go to
// standard error. The two writing commands take the lock first, then open the link, and hand
// ModuleWrite the values for the log together with the callback that sends the request.
constexpr double kMaxIntervalSeconds = 86400;

}  // namespace

int RunRead(Context& context, const Words& words) {
    const CommandArguments args("read", words);
    args.ExpectOperands(1, 1, Marked("what to read: ain, din or status"));
    const std::string& what = args.Operands().front();
    CheckReadWhat("read", what);
    std::optional<double> interval;
    if (args.Has("--interval")) {
        interval = ParseDecimal(*args.Value("--interval"), "--interval");
        // The range is tested as a negated "inside" condition, so a NaN, for which both
        // comparisons are false, is refused as well. The message spells out the limit; change it
        // together with the constant.
        if (!(*interval >= 0 && *interval <= kMaxIntervalSeconds))
            throw UsageError(Tr("--interval must be 0-86400 seconds"));
    }
    std::optional<uint32_t> count;
    if (args.Has("--count")) count = ParseNumber(*args.Value("--count"), 1, 0xFFFFFFFF, "--count");
    // One reading unless told otherwise; an interval without a count goes on until Ctrl+C.
    if (!interval && !count) count = 1;
    // --count 1 alone still counts as single, but --count 1 with --interval 5 is a watch and
    // prints the time-stamped form.
    const bool single = count && *count == 1 && !interval;

    CsvFile csvFile;
    bool csvToFile = false;
    bool csvToOut = false;
    if (args.Has("--csv")) {
        const std::string path = *args.Value("--csv");
        if (path == "-") {
            csvToOut = true;
        } else {
            csvFile.Open("read", path, args.Has("--force"));
            csvToFile = true;
        }
    }
    // Without --csv this does nothing, so callers need no test of their own. Rows on standard
    // output are flushed one by one, so that a program reading the pipe gets each reading as it is
    // taken.
    const auto csvRow = [&](const std::string& row) {
        if (!csvToFile && !csvToOut) return;
        if (csvToFile) csvFile.Row(row);
        if (csvToOut) context.Out << row << "\n" << std::flush;
    };

    CatchInterrupt();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    const std::unique_ptr<Source> source = MakeReadSource(what, link);
    source->Prepare();
    // Beside the local time, the seconds since the first reading by the steady clock: a
    // change of the system's clock or zone during the watch does not move them.
    csvRow(rqlink::WithSecondsColumn(source->CsvHeader()));
    std::optional<std::chrono::steady_clock::time_point> firstReading;

    bool anyFailed = false;
    // Rounded to whole milliseconds: 0.25 gives 250 ms, and 0.0004 gives 0. Without --interval the
    // period is 0, so the readings of --count 5 follow one another with no pause.
    const auto period = std::chrono::milliseconds(
        static_cast<int64_t>(std::llround(interval.value_or(0) * 1000.0)));
    auto next = std::chrono::steady_clock::now();
    uint64_t taken = 0;
    // A failed reading also counts towards --count, because continue still runs ++taken. Without a
    // count only an interrupt ends the loop.
    for (; !count || taken < *count; ++taken) {
        if (taken > 0) {
            // The period is added to the planned time, not to the end of the last reading, so
            // reading time does not add up. With 1000 ms and readings of 200 ms, they start at 0,
            // 1000 and 2000. After one that took 2500 ms the next starts at 2500 and the one after
            // at 3500; missed turns are not made up.
            next += period;
            const auto now = std::chrono::steady_clock::now();
            // A reading that took longer than the interval is followed at once.
            if (next < now) next = now;
            SleepUnlessInterrupted(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now));
        }
        // Checked after the pause and before the request, so taken holds only finished readings
        // when the loop is left here.
        if (Interrupted()) break;
        const std::string time = platform::IsoTimeNow();
        const auto started = std::chrono::steady_clock::now();
        // Set before the result is known: if the first reading fails, the first CSV row shows the
        // seconds since that failed attempt, not 0.
        if (!firstReading) firstReading = started;
        const Reading reading = source->Read();
        if (!reading.Ok) {
            anyFailed = true;
            const std::string error = "read " + what + ": " + reading.Error;
            if (context.Line.Json)
                std::cerr << JsonWriter()
                                 .BeginObject()
                                 .String("time", time)
                                 .String("error", error)
                                 .EndObject()
                                 .Text()
                          << std::endl;
            else
                std::cerr << "rq270ctl: " << time << " " << error << std::endl;
            continue;
        }
        csvRow(
            time + "," +
            rqlink::CsvSecondsText(std::chrono::duration<double>(started - *firstReading).count()) +
            source->CsvRow(reading));
        // CSV on standard output replaces the JSON or text there, which would break the table.
        // With a CSV file, both are written.
        if (csvToOut) continue;
        if (context.Line.Json) {
            JsonWriter json;
            json.BeginObject().String("time", time);
            source->Json(reading, json);
            context.Out << json.EndObject().Text() << "\n";
        } else if (single)
            context.Out << source->Text(reading, true);
        else
            context.Out << time << source->Text(reading, false) << "\n";
        context.Out.flush();
    }
    // A watch without a count ends by Ctrl+C; one with a count that ends early says so.
    if (count && taken < *count) {
        // If a --count 10 watch is stopped in the pause after its third reading, this says 3 of
        // 10, failed readings included.
        throw Interruption(Format(Tr("interrupted after %s of %s readings"),
                                  {std::to_string(taken), std::to_string(*count)}));
    }
    // One failed reading is enough for the failure code, even if later ones succeeded. An endless
    // watch ended by Ctrl+C returns from here too.
    return anyFailed ? kExitFailure : kExitOk;
}

int RunWriteDout(Context& context, const Words& words) {
    const CommandArguments args("write", words);
    args.ExpectOperands(2, 2, Marked("what to write: dout WORD"));
    if (args.Operands()[0] != "dout")
        throw UsageError(Format(Tr("write: \"%s\" is not dout"), {args.Operands()[0]}));
    uint32_t word = 0;
    if (!rqlink::ParseWord(args.Operands()[1], word))
        throw UsageError(
            Format(Tr("write dout: \"%s\" is not a 32-bit word (decimal, or hexadecimal after 0x)"),
                   {args.Operands()[1]}));
    const std::chrono::milliseconds wait = LockWait(args);
    ProtectWrites();
    ModuleWrite write(context.Data, "rq270ctl", "write dout");
    write.Lock(wait);
    // The link is declared after write and is therefore destroyed first, while write still exists.
    ModuleLink link(context.Data);
    OpenLink(context, link);
    // The last point at which an interrupt can end the command with the outputs untouched; later
    // ones are reported after the write.
    if (Interrupted()) throw Interruption(Tr("interrupted before anything was written"));
    // Byte 0 stays 0 and the word fills bytes 1 to 4, the same places from which RunClearStatus
    // reads its word.
    std::array<uint8_t, 5> b{0, SignalWordByte(word, 0), SignalWordByte(word, 1),
                             SignalWordByte(word, 2), SignalWordByte(word, 3)};
    // The module cannot say which outputs were on: the log has no old value.
    write.Run({{"dout", std::nullopt, WordText(word)}}, [&] {
        const uint8_t result =
            link.Request(context.Data.ModuleAddress, WriteChannel, kDigitalChannel, b);
        if (result != kResultOk) link.Fail(Tr("cannot write the digital outputs"), result);
    });
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    if (context.Line.Json)
        context.Out << JsonWriter().BeginObject().Int("dout", word).EndObject().Text() << "\n";
    else
        context.Out << Format(Tr("DOUT %s written\n"), {text});
    // The result is printed before this exception, so the user learns that the outputs did change
    // although the command ends as interrupted.
    if (Interrupted())
        throw Interruption(Format(Tr("interrupted, but DOUT %s was written first"), {text}));
    return kExitOk;
}

int RunClearStatus(Context& context, const Words& words) {
    const CommandArguments args("clear-status", words);
    args.ExpectOperands(0, 0, "");
    const std::chrono::milliseconds wait = LockWait(args);
    ProtectWrites();
    ModuleWrite write(context.Data, "rq270ctl", "clear-status");
    write.Lock(wait);
    ModuleLink link(context.Data);
    OpenLink(context, link);
    // The bits it clears, for the log of writes.
    std::array<uint8_t, 5> before{};
    // The status must be read before it is cleared, since afterwards the old bits could not be
    // logged.
    const uint8_t read = link.Request(context.Data.ModuleAddress, ReadStatus, 0, before);
    if (read != kResultOk)
        link.Fail(Tr("cannot read the status register (nothing was written)"), read);
    if (Interrupted()) throw Interruption(Tr("interrupted before anything was written"));
    const uint32_t set = SignalWordFromBytes(before[1], before[2], before[3], before[4]);
    // A separate zeroed buffer for the clearing request, so the bytes read above are not sent
    // back.
    std::array<uint8_t, 5> b{};
    write.Run({{"status", WordText(set), WordText(0)}}, [&] {
        const uint8_t result = link.Request(context.Data.ModuleAddress, ClearStatus, 0, b);
        if (result != kResultOk) link.Fail(Tr("cannot clear the status register"), result);
    });
    if (context.Line.Json)
        context.Out << JsonWriter().BeginObject().Bool("cleared", true).EndObject().Text() << "\n";
    else
        context.Out << Tr("status register cleared\n");
    if (Interrupted())
        throw Interruption(Tr("interrupted, but the status register was cleared first"));
    return kExitOk;
}

}  // namespace ctl
