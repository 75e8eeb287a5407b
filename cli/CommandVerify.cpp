// verify N: a loop check of an analog input against a reference instrument, point by point,
// kept as a record; verify --history and fleet verify-history read the records back.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>

#include "cli/Commands.h"
#include "fleet/InventoryFile.h"
#include "link/AnalogValue.h"
#include "link/Calibration.h"
#include "link/Txxx417.h"
#include "platform/LocalTime.h"
#include "platform/NumberConversion.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/Interrupt.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"
#include "service/VerificationStore.h"

namespace ctl {

namespace {

// In per cent of the range's span, as are the errors it is compared with.
constexpr double kDefaultTolerance = 0.5;
constexpr uint32_t kDefaultSamples = 10;
constexpr uint32_t kMaxSamples = 1000;
// Goes through ParsePoints like a typed --points, so a default run has five points from the bottom
// of the range to its top.
const char* const kDefaultPoints = "0,25,50,75,100";

// A value as the user reads it, with `decimals` decimals and the locale's separator; with
// `sign` a plus before a positive value, as an error is shown.
std::string Fixed(double value, int decimals, bool sign = false) {
    // Values that would round to zero are made exactly zero. With 3 decimals the limit is 0.0005,
    // so -0.0004 is shown as 0.000; with `sign` a zero still gets a plus.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;  // no "-0,000"
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
    std::string shown = text;
    // The point is replaced afterwards, so that 4.02 is shown as 4,02 where the locale has a
    // comma.
    for (char& c : shown)
        if (c == '.') c = platform::LocaleDecimalSeparator();
    return shown;
}

// `text` filled with blanks to `width` columns of a terminal.
std::string Pad(const std::string& text, std::size_t width) {
    // Counted in columns and not in bytes, because translated words may hold characters of several
    // bytes. Text that is too wide is returned uncut: it shifts the rest of its line but loses
    // nothing.
    const std::size_t used = Utf8Width(text);
    return used >= width ? text : text + std::string(width - used, ' ');
}

// Whole numbers go without decimals, others get one: 25 gives "25", 33.333 gives "33.3". The small
// tolerance absorbs the rounding left when a percentage is calculated back from a value.
std::string PercentText(double percent) {
    return Fixed(percent, std::fabs(percent - std::round(percent)) < 1e-9 ? 0 : 1);
}

// Lines typed at the terminal or read from --applied-from, waited for so that an interrupt
// still ends the wait (the signals restart a blocked read).
class LineSource {
  public:
    // The descriptor is borrowed: this class does not close it, CloseInput in RunVerify does.
    explicit LineSource(int fd) : fd_(fd) {}
    // End means that the input is used up, Stopped that the user interrupted; RunVerify reports
    // the two differently.
    enum Outcome { Line, End, Stopped };
    // Each turn of the loop first serves what is buffered and reads more only if no full line is
    // there. `line` is set only when the result is Line.
    Outcome Next(std::string& line) {
        for (;;) {
            // One read may bring several lines, which happens with a file: "4\n12\n20\n" arrives
            // at once and is handed out over three calls.
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                // Files with CR LF line ends leave a CR here, which is dropped.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return Line;
            }
            // A last line without a newline is still delivered; the call after it finds the buffer
            // empty and returns End.
            if (ended_) {
                if (buffer_.empty()) return End;
                line.swap(buffer_);
                buffer_.clear();
                return Line;
            }
            // Looked at before each wait, and a wait lasts at most 100 ms, so an interrupt is
            // noticed soon even if nothing is typed.
            if (Interrupted()) return Stopped;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            // An interrupted poll is tried again; any other error of poll is treated as the end of
            // the input, so the loop cannot spin on it.
            if (ready < 0 && errno != EINTR) ended_ = true;
            // Covers both the timeout and the error case: back to the top, where ended_ and the
            // interrupt are looked at.
            if (ready <= 0) continue;
            char bytes[512];
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // 0 is the end of the file, a negative result a lasting error. Going round once more
            // instead of returning lets a partial line in the buffer out first.
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(bytes, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
    bool ended_ = false;
};

// The local date with year, month and day in that order and zero-filled, so that comparing two
// such texts compares the dates.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The number used when neither --document nor an open as-found record supplies one. Address 3 and
// input 2 give "RQ270-3-AIN2-" followed by the local date and time to the second.
std::string DocumentNumber(int address, int input) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return "RQ270-" + std::to_string(address) + "-AIN" + std::to_string(input) + "-" + text;
}

// May come back empty when no default folder can be found; RunVerify tests for that before it
// measures anything.
std::string RecordsFolder(const CommandArguments& args) {
    if (args.Has("--records")) return *args.Value("--records");
    return DefaultRecordsFolder();
}

// Translates for display only. Records and JSON keep the untranslated "as-found" and "as-left",
// which the code compares; a stage other than "as-left" reads as found here.
std::string StageText(const std::string& stage) {
    return stage == "as-left" ? Tr("as left") : Tr("as found");
}

std::string Verdict(bool pass) {
    return pass ? Tr("PASS") : Tr("FAIL");
}

// The module's entry of --inventory FILE --module NAME: its link becomes the line's, and its
// keys ain.N.tag, .loop and .description name the input's loop.
std::map<std::string, std::string> UseInventoryEntry(Context& context,
                                                     const CommandArguments& args) {
    // Stays empty without --inventory, which callers treat like an entry that names no loop texts.
    std::map<std::string, std::string> texts;
    // The two options work only as a pair, so either one alone is refused.
    if (!args.Has("--inventory")) {
        if (args.Has("--module"))
            throw UsageError(Tr("verify: --module NAME needs --inventory FILE"));
        return texts;
    }
    if (!args.Has("--module"))
        throw UsageError(Tr("verify: --inventory FILE needs --module NAME, the module's entry"));
    const std::string path = *args.Value("--inventory");
    std::vector<InventoryModule> modules;
    std::string error;
    if (!ParseInventory(path, ReadInputFile("verify", path), modules, error))
        throw UsageError("verify: " + error);
    const std::vector<InventoryModule> chosen =
        SelectModules(modules, *args.Value("--module"), std::string());
    const InventoryModule& module = chosen.front();
    // Replaces the link settings of the command line, so callers run this function before they
    // take the address or the link description from context.Data.
    context.Data = module.Link;
    // A timeout already in the context stays unless the entry has one of its own.
    if (module.TimeoutMs) context.Line.Link.TimeoutMs = module.TimeoutMs;
    // Kept under the full key, such as ain.2.tag, for the inputs of the whole module; RunVerify
    // picks out those of its own input.
    for (const auto& text : module.InputTexts) texts[text.first] = text.second;
    return texts;
}

// What the command line decides about a run, checked as far as possible without the module.
struct VerifyOptions {
    // Still as typed, in per cent or with a unit; ResolvePoints makes values of them once the
    // range has been read from the module.
    std::vector<PointSpec> Points;
    double Tolerance = kDefaultTolerance;
    uint32_t Samples = kDefaultSamples;
    // One of the two stage words stored with the run; --as-found merely states this default.
    std::string Stage = "as-found";
};

// Needs no connection, so a slip in these options is reported before the link is opened.
VerifyOptions OptionsOf(const CommandArguments& args) {
    VerifyOptions options;
    std::string error;
    if (!ParsePoints(args.Value("--points").value_or(kDefaultPoints), options.Points, error))
        throw UsageError(Format(Tr("verify: --points takes per cent of the range or values with "
                                   "their unit (0,25,50 or 2V,5V,9.5V), not %s"),
                                {Printable(error)}));
    if (args.Has("--tolerance")) {
        options.Tolerance = ParseDecimal(*args.Value("--tolerance"), "--tolerance");
        // Written as a negated range so that NaN, which fails every comparison, would be refused
        // as well.
        if (!(options.Tolerance > 0 && options.Tolerance <= 100))
            throw UsageError(
                Tr("verify: --tolerance must be more than 0 and at most 100 (% of "
                   "span)"));
    }
    if (args.Has("--samples"))
        options.Samples = ParseNumber(*args.Value("--samples"), 1, kMaxSamples, "--samples");
    if (args.Has("--as-found") && args.Has("--as-left"))
        throw UsageError(Tr("verify: --as-found and --as-left are two runs; give one"));
    if (args.Has("--as-left")) options.Stage = "as-left";
    return options;
}

// The readings of one point: `count` ReadChannel requests, each in the range's unit.
std::vector<double> Sample(Context& context, ModuleLink& link, int input, const VerifyRange& range,
                           uint32_t count) {
    std::vector<double> readings;
    // The applied value has just changed, so the input gets time to settle before the first
    // reading. An interrupt cuts the wait short.
    SleepUnlessInterrupted(rqlink::kCalibrationSettleTime);
    // An interrupt leaves fewer than `count` readings, perhaps none, so the caller has to test
    // Interrupted() before it evaluates them.
    for (uint32_t k = 0; k < count && !Interrupted(); ++k) {
        std::array<uint8_t, 5> b{};
        const uint8_t result =
            link.Request(context.Data.ModuleAddress, ReadChannel, static_cast<uint8_t>(input), b);
        if (result != kResultOk)
            link.Fail(Format(Tr("cannot read AIN%s"), {std::to_string(input)}), result);
        // The measured value is in bytes 1 to 4 of the reply; it is decoded and then converted to
        // the unit of the range, the one in which the applied value is given.
        readings.push_back(ReadingInUnit(range, DecodeValue(b[1], b[2], b[3], b[4])));
    }
    return readings;
}

// The text of a point's outcome, one line.
std::string PointLine(const VerifyRange& range, const PointResult& p) {
    // The mean, the deviation and the error get one decimal more than the applied value: with 2
    // decimals in the range, 5.00 applied is set against a mean such as 5.003.
    const std::string& unit = range.Unit;
    return Format(Tr("  applied %s %s, measured %s %s (s = %s %s, %s readings), error %s %s = %s % "
                     "of span, tolerance %s %: %s"),
                  {Fixed(p.Applied, range.Decimals), unit, Fixed(p.Mean, range.Decimals + 1), unit,
                   Fixed(p.StdDev, range.Decimals + 1), unit, std::to_string(p.Samples),
                   Fixed(p.Error, range.Decimals + 1, true), unit, Fixed(p.ErrorPercent, 3, true),
                   Fixed(p.Tolerance, 2), Verdict(p.Pass)});
}

// Compares the dates as text, which works as both start with the year. An instrument due today is
// not yet late, and an empty date gives no warning. The run goes on in either case.
void WarnIfDue(const std::string& due) {
    if (!due.empty() && due < Today())
        std::cerr << "rq270ctl: "
                  << Format(Tr("warning: the reference instrument's calibration was due on %s"),
                            {due})
                  << "\n";
}

// Declared here because RunVerify passes --history on to it, while the definition stands further
// down with the output code it uses.
int RunHistory(Context& context, const CommandArguments& args);

}  // namespace

// Checks the options, the records folder and the input file first, then opens the link, reads the
// range and walks through the test points. The record is saved only after the last point, so a run
// that is interrupted or fails leaves none. The exit status carries the verdict.
int RunVerify(Context& context, const Words& words) {
    const CommandArguments args("verify", words);
    // Decided before the operands are checked, since N is optional for the history and required
    // for a run.
    if (args.Has("--history")) return RunHistory(context, args);
    args.ExpectOperands(1, 1, Marked("N (the analog input, 0-5)"));
    const int input = static_cast<int>(
        ParseNumber(args.Operands()[0], 0, rqlink::kAinInputCount - 1, Marked("N (the input)")));
    const VerifyOptions options = OptionsOf(args);
    // Must come before the record takes its address and link below, as it may replace
    // context.Data.
    const std::map<std::string, std::string> keys = UseInventoryEntry(context, args);
    const std::string prefix = "ain." + std::to_string(input) + ".";
    // The option wins over the inventory's key, and without either the text is empty. For input 2,
    // the tag is looked up as ain.2.tag.
    const auto text = [&](const char* option, const char* key) {
        if (args.Has(option)) return *args.Value(option);
        const auto found = keys.find(prefix + key);
        return found == keys.end() ? std::string() : found->second;
    };
    VerificationRecord record;
    record.Input = input;
    record.Tag = text("--tag", "tag");
    record.Loop = text("--loop", "loop");
    record.Description = text("--description", "description");
    record.Instrument = args.Value("--instrument").value_or("");
    // The due date is taken out of the instrument's description, there being no option of its own
    // for it.
    record.InstrumentDue = DueDateIn(record.Instrument);
    record.Technician = args.Value("--technician").value_or("");
    record.Company = args.Value("--company").value_or("");
    record.Site = args.Value("--site").value_or("");
    record.Address = context.Data.ModuleAddress;
    record.Link = LinkDescription(context.Data);
    record.Document = args.Value("--document").value_or("");
    const std::string folder = RecordsFolder(args);
    // Checked now, because otherwise a whole run could be measured with nowhere to keep it.
    if (folder.empty())
        throw UsageError(
            Tr("verify: no folder for the records (neither XDG_DATA_HOME nor a home "
               "folder); name one with --records DIR"));
    WarnIfDue(record.InstrumentDue);

    // The as-left run completes the open as-found record of this input, when there is one.
    std::vector<std::string> skipped;
    const std::vector<StoredRecord> stored = ReadRecords(folder, skipped);
    // Points into `stored`, which must stay alive and unchanged while this is used. Null means
    // that the run gets a record of its own.
    const StoredRecord* asFound = nullptr;
    if (options.Stage == "as-left") asFound = OpenAsFound(stored, record.ModuleKey(), input);

    int inputFd = STDIN_FILENO;
    if (args.Has("--applied-from")) {
        const std::string path = *args.Value("--applied-from");
        // Opened before the link, so a wrong file name is reported without any traffic to the
        // module.
        inputFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFd < 0)
            throw UsageError(
                Format(Tr("verify: cannot read %s: %s"), {Printable(path), std::strerror(errno)}));
    }
    // Closes the --applied-from file on each way out, exceptions included, and leaves standard
    // input open.
    struct CloseInput {
        int Fd;
        ~CloseInput() {
            if (Fd != STDIN_FILENO) ::close(Fd);
        }
    } closeInput{inputFd};
    LineSource lines(inputFd);
    // The conversation goes to standard error when standard output carries the JSON.
    std::ostream& say = context.Line.Json ? std::cerr : context.Out;

    // From here on an interrupt is noticed through Interrupted(), which lets the code stop at a
    // chosen place and say that no record was written.
    CatchInterrupt();
    ModuleLink link(context.Data);
    OpenLink(context, link);
    const Identity identity = link.IdentityOrFail();
    // Drops the blanks that fill up the name. For a name of blanks alone find_last_not_of returns
    // npos, and npos + 1 is 0, so the result is empty.
    record.ModuleName = identity.Name.substr(0, identity.Name.find_last_not_of(' ') + 1);
    record.ModuleVersion = identity.Version;
    // The byte decides the range, with the range code in its low four bits. The whole byte is
    // compared with that of the as-found record further down.
    uint8_t config = 0;
    uint8_t result = link.ReadConfigByte(static_cast<uint8_t>(input), config);
    if (result != kResultOk)
        link.Fail(Format(Tr("cannot read the range of AIN%s"), {std::to_string(input)}), result);
    if (!VerifyRangeOf(config, record.Range))
        throw Failure(Format(Tr("AIN%s has no measuring range (range code %s); set one first"),
                             {std::to_string(input), std::to_string(config & 0x0F)}));
    const VerifyRange& range = record.Range;
    // An input has a separate calibration constant for current and for voltage; the unit of the
    // range tells which one applies. The same choice words the calibrate hint at the end.
    const rqlink::RangeKind kind =
        range.Unit == "mA" ? rqlink::RangeKind::Current : rqlink::RangeKind::Voltage;
    uint8_t constant = 0;
    result = link.ReadConfigByte(
        rqlink::CalibrationConstantAddress(static_cast<uint8_t>(input), kind), constant);
    if (result != kResultOk)
        link.Fail(
            Format(Tr("cannot read the calibration constant of AIN%s"), {std::to_string(input)}),
            result);
    std::vector<double> nominals;
    std::string error;
    // Can only be done now that the range is known, so a point outside it or in another unit is
    // found after the link has been opened.
    if (!ResolvePoints(options.Points, range, nominals, error))
        throw UsageError(Format(Tr("verify: a test point lies outside AIN%s's range %s (or is "
                                   "not in %s)"),
                                {std::to_string(input), range.RangeText, range.Unit}));
    // Runs on different ranges or units cannot be set against each other, so the as-found record
    // is let go and this run is not joined to it.
    if (asFound != nullptr && asFound->Record.Range.Config != config) {
        std::cerr << "rq270ctl: "
                  << Format(Tr("warning: %s was found on another range or unit; this as-left "
                               "run is kept on its own"),
                            {asFound->File})
                  << "\n";
        asFound = nullptr;
    }
    // Comes after the range check above, so a run that was separated from its as-found record gets
    // a new number instead of sharing the old one.
    if (record.Document.empty())
        record.Document =
            asFound != nullptr ? asFound->Record.Document : DocumentNumber(record.Address, input);
    if (record.Created.empty()) record.Created = platform::IsoTimeNow();

    const std::string name = "AIN" + std::to_string(input);
    VerifyRun run;
    run.Stage = options.Stage;
    run.Time = platform::IsoTimeNow();
    // Kept with the run, so that an as-found and an as-left run together show the constant before
    // and after the adjustment.
    run.Constant = rqlink::CalibrationConstantValue(constant);
    run.Tolerance = options.Tolerance;
    // The value in brackets after the tolerance is the whole span in the range's unit, to which
    // the per cent refer.
    say << Format(Tr("%s %s: range %s (%s to %s %s%s), tolerance %s % of span (%s %s), %s "
                     "readings a point, calibration constant %s\n"),
                  {name, StageText(run.Stage), range.RangeText, Fixed(range.Lrv, range.Decimals),
                   Fixed(range.Urv, range.Decimals), range.Unit,
                   range.Percent ? Tr(", shown in %") : std::string(), Fixed(run.Tolerance, 2),
                   Fixed(range.Span, range.Decimals), range.Unit, std::to_string(options.Samples),
                   std::to_string(run.Constant)});
    // Builds the exception and leaves the throw to the caller. `point` counts from 0 and is shown
    // from 1.
    const auto stopped = [&](std::size_t point) {
        return Interruption(Format(Tr("interrupted at test point %s of %s; no record was written"),
                                   {std::to_string(point + 1), std::to_string(nominals.size())}));
    };
    for (std::size_t i = 0; i < nominals.size(); ++i) {
        const double nominal = nominals[i];
        // Pressing Enter alone means that the nominal value was applied exactly, so this is what
        // remains if nothing is typed.
        double applied = nominal;
        // Repeats the question until the answer is blank or a number; the other ways out are
        // exceptions.
        for (;;) {
            say << Format(
                Tr("Apply %s %s (%s % of range %s) to %s, then press Enter, or type "
                   "the reference instrument's reading in %s: "),
                {Fixed(nominal, range.Decimals), range.Unit,
                 PercentText(PercentOfRange(range, nominal)), range.RangeText, name, range.Unit});
            // The prompt ends without a newline and could otherwise stay in the stream's buffer
            // while the program waits for the answer.
            say.flush();
            std::string line;
            const LineSource::Outcome outcome = lines.Next(line);
            // The newline ends the open prompt, so that the error message starts on a line of its
            // own.
            if (outcome == LineSource::Stopped) {
                say << "\n";
                throw stopped(i);
            }
            if (outcome == LineSource::End) {
                say << "\n";
                throw Failure(Format(Tr("the input ended before test point %s of %s; no record "
                                        "was written"),
                                     {std::to_string(i + 1), std::to_string(nominals.size())}));
            }
            // Lines from a file are not echoed by a terminal, so they are written out to make the
            // conversation complete.
            if (inputFd != STDIN_FILENO) say << line << "\n";
            // A line of blanks counts as empty and accepts the nominal value, also when it comes
            // from --applied-from.
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos) break;
            // Trims both ends: in "  4.02 " the first character is at 2 and the last at 5, which
            // makes a length of 4.
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            double typed = 0;
            // The point is tried first and the locale's separator second, so with a comma locale
            // both 4.02 and 4,02 are taken.
            if (platform::TryStrToFloat(line, typed, '.') ||
                platform::TryStrToFloat(line, typed, platform::LocaleDecimalSeparator())) {
                applied = typed;
                break;
            }
            // A file cannot be asked again, and skipping the line would shift the later values to
            // the wrong points, so the run ends. At the terminal the question is repeated.
            if (inputFd != STDIN_FILENO)
                throw UsageError(Format(Tr("verify: \"%s\" in --applied-from is not a number"),
                                        {Printable(line)}));
            say << Format(Tr("\"%s\" is not a number; once more.\n"), {Printable(line)});
        }
        const std::vector<double> readings = Sample(context, link, input, range, options.Samples);
        // Sample may have returned too few readings, which must not be evaluated as a full point.
        if (Interrupted()) throw stopped(i);
        run.Points.push_back(EvaluatePoint(range, nominal, applied, readings, options.Tolerance));
        say << PointLine(range, run.Points.back()) << "\n";
    }
    link.Close();
    // Catches an interrupt that came after the last point was evaluated but before anything is
    // saved; it is reported as that last point.
    if (Interrupted()) throw stopped(nominals.size() - 1);

    // The new record takes over the earlier runs and names the file it completes. The runs are
    // copied before the new one is appended, which keeps as found ahead of as left.
    if (asFound != nullptr) {
        record.Runs = asFound->Record.Runs;
        record.Completes = asFound->File;
        // What the as-found record named stays, unless this run names it anew.
        for (auto [mine, theirs] :
             {std::pair{&record.Tag, &asFound->Record.Tag},
              std::pair{&record.Loop, &asFound->Record.Loop},
              std::pair{&record.Description, &asFound->Record.Description},
              std::pair{&record.Instrument, &asFound->Record.Instrument},
              std::pair{&record.InstrumentDue, &asFound->Record.InstrumentDue},
              std::pair{&record.Technician, &asFound->Record.Technician},
              std::pair{&record.Company, &asFound->Record.Company},
              std::pair{&record.Site, &asFound->Record.Site}})
            if (mine->empty()) *mine = *theirs;
        // The completed record keeps the time of the as-found run, which is the date the history
        // shows for it.
        record.Created = asFound->Record.Created;
    }
    record.Runs.push_back(run);
    std::string file;
    // The one place in a run where a record is saved. If it fails, the results shown point by
    // point are not kept, and the message says so.
    if (!SaveRecord(folder, record, file, error))
        throw Failure(
            Format(Tr("the verification is done, but its record cannot be saved: %s"), {error}));
    const std::string path = folder + "/" + file;
    const bool pass = run.Pass();
    // The prompts went to standard error in this mode, so standard output holds this one object
    // and can be parsed as it is.
    if (context.Line.Json) {
        JsonWriter json;
        // The record is inserted as finished JSON text, less the last character of what RecordJson
        // returns.
        json.BeginObject()
            .String("file", path)
            .String("stage", run.Stage)
            .Bool("pass", pass)
            .Key("record")
            .Written(RecordJson(record).substr(0, RecordJson(record).size() - 1))
            .EndObject();
        context.Out << json.Text() << "\n";
    } else {
        context.Out << Format(Tr("%s %s: %s (largest error %s % of span, tolerance %s %)\n"),
                              {name, StageText(run.Stage), Verdict(pass),
                               Fixed(run.LargestError(), 3), Fixed(run.Tolerance, 2)});
        // Shown only when an as-left run has an as-found run beside it in the record; an as-left
        // run kept on its own has no "before" to show.
        if (const VerifyRun* found = record.Run("as-found");
            found != nullptr && found != &run && run.Stage == "as-left") {
            context.Out << Format(Tr("as found %s, as left %s; calibration constant %s before, "
                                     "%s after\n"),
                                  {Verdict(found->Pass()), Verdict(pass),
                                   std::to_string(found->Constant), std::to_string(run.Constant)});
        }
        context.Out << Format(Tr("record %s (document %s)\n"), {path, record.Document});
        // The hint is for a first run that failed. After a failed as-left run the adjustment has
        // already been tried, so it is left out.
        if (!pass && run.Stage == "as-found")
            context.Out << Format(
                Tr("to adjust: rq270ctl calibrate %s %s VALUE, then rq270ctl "
                   "verify %s --as-left\n"),
                {std::to_string(input), kind == rqlink::RangeKind::Voltage ? "voltage" : "current",
                 std::to_string(input)});
    }
    // A loop out of tolerance gives the failure status although its record was saved, so a script
    // can tell the verdict without reading the output.
    return pass ? kExitOk : kExitFailure;
}

namespace {

// The history of the records of `module` (a module key; its input `input`, -1 for all) or of
// `tag`, as lines for people or as one JSON object.
void WriteHistory(std::ostream& out, bool asJson, const std::vector<StoredRecord>& stored,
                  const std::string& module, int input, const std::string& tag,
                  const std::string& title) {
    // Pointers into `stored`, which therefore has to outlive this call's work.
    const std::vector<const StoredRecord*> history = HistoryOf(stored, module, input, tag);
    // One drift a loop: by tag when asked for a tag, else by input.
    std::map<int, std::vector<const StoredRecord*>> loops;
    // Without a tag the key is the input number, so the loops come out in the order of the inputs.
    // With a tag the records share the key 0, even if the tag has moved from one input to another.
    for (const StoredRecord* s : history) loops[tag.empty() ? s->Record.Input : 0].push_back(s);
    if (asJson) {
        JsonWriter json;
        json.BeginObject()
            .String("title", title)
            .String("module", module)
            .String("tag", tag)
            .Key("records")
            .BeginArray();
        for (const StoredRecord* s : history) {
            const VerificationRecord& r = s->Record;
            // A record without a run that decides its verdict is given a largest error of 0.
            const double largest = r.VerdictRun() != nullptr ? r.VerdictRun()->LargestError() : 0;
            json.BeginObject()
                .String("file", s->File)
                .String("document", r.Document)
                .String("created", r.Created)
                .Int("input", r.Input)
                .String("tag", r.Tag)
                .String("verdict", r.Pass() ? "pass" : "fail")
                .Double("largest_error_percent", largest, 10)
                .Key("stages")
                .BeginArray();
            for (const VerifyRun& run : r.Runs) json.String(run.Stage);
            json.EndArray().EndObject();
        }
        json.EndArray().Key("drift").BeginArray();
        for (const auto& [loop, records] : loops) {
            for (const PointDrift& d : DriftOf(records)) {
                json.BeginObject();
                // Left out when asked for a tag, because `loop` is then the shared key 0 and not
                // an input number.
                if (tag.empty()) json.Int("input", loop);
                json.Double("percent", d.Percent, 10).Key("errors").BeginArray();
                for (const double e : d.Errors) json.Double(e, 10);
                json.EndArray().Double("drift", d.Drift, 10).EndObject();
            }
        }
        json.EndArray().EndObject();
        out << json.Text() << "\n";
        return;
    }
    out << Format(TrN("%s: %s record\n", "%s: %s records\n", history.size()),
                  {title, std::to_string(history.size())});
    // People get just the line with the count of 0, while the JSON form above still writes its
    // empty arrays.
    if (history.empty()) return;
    // The widths here must match those of the rows below. The date takes 19 columns: 10 for the
    // day, a blank and 8 for the time.
    out << "  " << Pad(Tr("date"), 19) << "  " << Pad("AIN", 4) << "  " << Pad(Tr("tag"), 10)
        << "  " << Pad(Tr("document"), 32) << "  " << Pad(Tr("runs"), 30) << "  "
        << Pad(Tr("verdict"), 9) << "  " << Tr("largest error") << "\n";
    for (const StoredRecord* s : history) {
        const VerificationRecord& r = s->Record;
        // Joined in the order in which the runs are stored, so a completed record reads "as found
        // + as left".
        std::string stages;
        for (const VerifyRun& run : r.Runs)
            stages += (stages.empty() ? "" : " + ") + StageText(run.Stage);
        // The largest error of the run that decides the verdict, beside it.
        const double largest = r.VerdictRun() != nullptr ? r.VerdictRun()->LargestError() : 0;
        // Counts on the ISO layout of Created: the date is characters 0 to 9, the letter T at 10
        // is skipped, and the time is the 8 characters from 11.
        const std::string date = r.Created.substr(0, 10) + " " + r.Created.substr(11, 8);
        out << "  " << Pad(date, 19) << "  " << Pad(std::to_string(r.Input), 4) << "  "
            << Pad(r.Tag.empty() ? "-" : Printable(r.Tag), 10) << "  "
            << Pad(Printable(r.Document), 32) << "  " << Pad(stages, 30) << "  "
            << Pad(Verdict(r.Pass()), 9) << "  " << Fixed(largest, 3) << " %\n";
    }
    for (const auto& [loop, records] : loops) {
        out << (tag.empty() ? Format(Tr("drift of AIN%s's error as found, % of span:\n"),
                                     {std::to_string(loop)})
                            : Format(Tr("drift of %s's error as found, % of span:\n"), {tag}));
        // Two blanks and 8 columns make the 10 to which the rows below are filled. Each date adds
        // two blanks and 10 characters, the width of an error cell.
        std::string head = "  " + Pad(Tr("point"), 8);
        for (const StoredRecord* s : records) head += "  " + s->Record.Created.substr(0, 10);
        out << head << "  " << Tr("drift") << "\n";
        for (const PointDrift& d : DriftOf(records)) {
            std::string line = "  " + PercentText(d.Percent) + " %";
            // Fills the first column up to the header's width: "  25 %" has 6 characters and gets
            // 4 blanks.
            line.resize(10, ' ');
            for (const double e : d.Errors) {
                // NaN stands where a record has no error for this point; a dash keeps the later
                // cells under their dates.
                std::string cell = std::isnan(e) ? std::string("-") : Fixed(e, 3, true);
                // Aligns to the right: "+0.125" has 6 characters and gets 4 blanks in front. The
                // size is tested first because the subtraction is unsigned and would wrap for a
                // longer cell.
                cell.insert(0, cell.size() < 10 ? 10 - cell.size() : 0, ' ');
                line += "  " + cell;
            }
            out << line << "  " << Fixed(d.Drift, 3, true) << "\n";
        }
    }
}

// The records of `folder`; a file there that is none is named in a warning and left out.
std::vector<StoredRecord> RecordsWarningOfOthers(const std::string& folder) {
    std::vector<std::string> skipped;
    std::vector<StoredRecord> stored = ReadRecords(folder, skipped);
    // The warnings go to standard error, so they do not disturb the JSON on standard output.
    for (const std::string& file : skipped)
        std::cerr << "rq270ctl: "
                  << Format(Tr("warning: %s is no verification record; skipped"),
                            {folder + "/" + file})
                  << "\n";
    return stored;
}

// Works from the stored records alone: no link is opened, so the module need not be connected.
int RunHistory(Context& context, const CommandArguments& args) {
    args.ExpectOperands(0, 1, Marked("N (the analog input, 0-5)"));
    // -1 stands for all inputs of the module, both in the title below and in WriteHistory.
    int input = -1;
    if (!args.Operands().empty())
        input = static_cast<int>(ParseNumber(args.Operands()[0], 0, rqlink::kAinInputCount - 1,
                                             Marked("N (the input)")));
    // Called for its effect on context.Data, which names the module below; the loop texts it
    // returns are not needed here.
    UseInventoryEntry(context, args);
    const std::string folder = RecordsFolder(args);
    const std::vector<StoredRecord> stored = RecordsWarningOfOthers(folder);
    // RunFleetVerifyHistory builds its module key in the same form, so the two have to be changed
    // together.
    const std::string module =
        LinkDescription(context.Data) + ", address " + std::to_string(context.Data.ModuleAddress);
    const std::string tag = args.Value("--tag").value_or("");
    // A tag is the title by itself, since its records are listed as one loop; otherwise the module
    // is named, with the input if one was given.
    const std::string title =
        tag.empty() ? (input < 0 ? module : module + ", AIN" + std::to_string(input)) : tag;
    WriteHistory(context.Out, context.Line.Json, stored, module, input, tag, title);
    // The status says that the history was shown; failed verdicts in it do not change it.
    return kExitOk;
}

}  // namespace

// Reads the folder once and then writes one history for each selected module, in the order of the
// selection. With JSON each module gives an object on a line of its own, not one array for the
// fleet.
int RunFleetVerifyHistory(Context& context, const Words& words) {
    const CommandArguments args("fleet verify-history", words);
    args.ExpectOperands(0, 0, "");
    const std::vector<InventoryModule> modules = SelectedModules("fleet verify-history", args);
    const std::string folder = RecordsFolder(args);
    const std::vector<StoredRecord> stored = RecordsWarningOfOthers(folder);
    for (const InventoryModule& m : modules) {
        const std::string module =
            LinkDescription(m.Link) + ", address " + std::to_string(m.Link.ModuleAddress);
        // No input and no tag are given, so the listing covers the module's inputs with a drift
        // table for each one that has records.
        WriteHistory(context.Out, context.Line.Json, stored, module, -1, std::string(),
                     m.Name + " (" + module + ")");
    }
    return kExitOk;
}

}  // namespace ctl
