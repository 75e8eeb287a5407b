/*
 * Turns a finished ReportRecord into the commissioning report as a list of blocks, with no reading
 * of the module here. MakeDocument sets the language and lays out the sections in printing order;
 * the helpers above it each build a table, plot or list from the record. The configuration bytes
 * lie in one image with an outcome beside each address, so a value is taken from the image once
 * its outcome or SettingRead says it was read. A failed read becomes text in its own cell or
 * section and, for most parts, also an entry in the findings. NumberText formats the decimal
 * numbers, for the certificate too.
 */
#include "report/Document.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>

#include "link/Calibration.h"
#include "link/InputPlace.h"
#include "link/StatusRegister.h"
#include "protocol/ModuleCommands.h"
#include "report/ReportText.h"
#include "service/MessageText.h"

namespace report {

// Tr is the report's own (ReportText.h): the document's language, not the session's.
using ctl::Format;

namespace {

constexpr int kGainDecimals = 3;
constexpr int kBitsPerRow = 8;

std::string NotRead(const Outcome& outcome) {
    // Puts the cause into the place of the value, so a gap in the report explains itself.
    return Format(Tr("not read (%s)"), {outcome.Error});
}

std::string Hex(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// The setting's value, or why it is missing.
std::string SettingValue(const ReportRecord& record, const rqlink::ConfigSetting& setting) {
    if (record.SettingRead(setting)) return rqlink::SettingText(setting, record.Image);
    // A setting may take several addresses, and one failed byte makes the whole unreadable. The
    // first failure in address order is the one shown; the plain text below serves when no address
    // holds a failure.
    for (const uint8_t a : rqlink::SettingAddresses(setting))
        if (!record.Bytes.at(a).Ok) return NotRead(record.Bytes.at(a));
    return Tr("not read");
}

bool Differs(const ReportRecord& record, const rqlink::ConfigSetting& setting) {
    const auto& reference = record.Request.Reference;
    // False without a reference and false for a setting that was not read: a missing value is
    // reported as unread, not as a difference. The order of the tests matters, since `*reference`
    // needs a reference.
    return reference && record.SettingRead(setting) &&
           !rqlink::SettingEqual(setting, record.Image, *reference);
}

Block FieldsBlock(const std::vector<std::pair<std::string, std::string>>& fields) {
    Block block{Block::Fields, "", {}, {}, {}};
    block.Data.Widths = {0.3, 0.7};
    for (const auto& [label, value] : fields) block.Data.Rows.push_back({label, value});
    // One flag for each row, none marked; the two lists must keep the same length.
    block.Data.Marked.assign(fields.size(), false);
    return block;
}

Block Heading(const std::string& text) {
    return Block{Block::Heading, text, {}, {}, {}};
}

Block Paragraph(const std::string& text) {
    return Block{Block::Paragraph, text, {}, {}, {}};
}

Block TableBlock(std::vector<std::string> header, std::vector<double> widths) {
    Block block{Block::TableOf, "", {}, {}, {}};
    block.Data.Header = std::move(header);
    block.Data.Widths = std::move(widths);
    return block;
}

void AddRow(Block& block, std::vector<std::string> row, bool marked = false) {
    // Rows and Marked grow together here, so that flag n belongs to row n. Adding to Rows directly
    // would break that.
    block.Data.Rows.push_back(std::move(row));
    block.Data.Marked.push_back(marked);
}

std::string InputName(int i) {
    return "AIN" + std::to_string(i);
}

const char* RangeText(uint8_t config) {
    const int code = rqlink::AinRangeCode(config);
    // The code comes from a configuration byte and can lie past the end of the table of texts; the
    // test keeps the index inside it.
    return code < rqlink::kAinRangeCount ? rqlink::kAinRangeTexts[code] : "?";
}

// A value of input `input` in its unit, with one decimal more than the module gives for
// what is computed (mean, deviation).
std::string InputValue(const AnalogInput& input, double value, int extraDecimals,
                       Language language) {
    // With 2 decimals in the input's value, 0 extra gives two places and 1 extra gives three.
    return NumberText(value, input.Value.Decimals + extraDecimals, language) + " " + input.Unit;
}

Block ConfigurationTable(const ReportRecord& record) {
    const bool withReference = record.Request.Reference.has_value();
    // The reference adds two columns, one for the asterisk and one for the reference's value. In
    // both forms the widths add up to 1 and must match the number of cells in the rows below.
    Block table = withReference
                      ? TableBlock({"", Tr("item"), Tr("value"), Tr("reference"), Tr("meaning")},
                                   {0.04, 0.17, 0.17, 0.15, 0.47})
                      : TableBlock({Tr("item"), Tr("value"), Tr("meaning")}, {0.2, 0.2, 0.6});
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        const std::string value = SettingValue(record, s);
        const std::string meaning = Tr(s.Meaning);
        if (!withReference) {
            AddRow(table, {s.Key, value, meaning});
            continue;
        }
        const bool differs = Differs(record, s);
        // The reference's value is shown on every row, differing or not. The asterisk and the
        // row's mark come from the same flag, so the difference can be told without the marking.
        AddRow(table,
               {differs ? "*" : "", s.Key, value, rqlink::SettingText(s, *record.Request.Reference),
                meaning},
               differs);
    }
    return table;
}

Block ConstantsTable(const ReportRecord& record, Language language) {
    Block table = TableBlock({Tr("input"), Tr("ranges"), Tr("constant"), Tr("gain correction")},
                             {0.2, 0.3, 0.2, 0.3});
    // Two rows for each input, since its voltage and current ranges have constants at different
    // addresses.
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        for (const rqlink::RangeKind kind :
             {rqlink::RangeKind::Voltage, rqlink::RangeKind::Current}) {
            const uint8_t a = rqlink::CalibrationConstantAddress(static_cast<uint8_t>(i), kind);
            const char* ranges = kind == rqlink::RangeKind::Voltage ? Tr("voltage") : Tr("current");
            // The image holds a meaningful byte just where the read succeeded, so the outcome is
            // tested before Image[a] is used. The fourth cell stays empty to keep the row
            // complete.
            if (!record.Bytes.at(a).Ok) {
                AddRow(table, {InputName(i), ranges, NotRead(record.Bytes.at(a)), ""});
                continue;
            }
            const int constant = rqlink::CalibrationConstantValue(record.Image[a]);
            // The correction is a fraction, shown in percent: 0.0125 becomes 1.25 and prints as
            // "+1.250 %" where the decimal separator is a point. The plus is added by hand because
            // NumberText writes a sign for negative values alone.
            const double percent = rqlink::CalibrationGainCorrection(record.Image[a]) * 100.0;
            std::string gain = NumberText(percent, kGainDecimals, language) + " %";
            if (percent > 0) gain = "+" + gain;
            AddRow(table, {InputName(i), ranges, std::to_string(constant), gain});
        }
    }
    return table;
}

Block InputsTable(const ReportRecord& record, Language language, bool trend) {
    std::vector<std::string> header = {Tr("input"), Tr("range"), Tr("unit"), Tr("first reading")};
    // These four shares add up to 0.48 and the four trend columns bring 0.52, which makes 1 for
    // the wide table.
    std::vector<double> widths = {0.09, 0.12, 0.12, 0.15};
    if (trend) {
        for (const char* column : {Tr("minimum"), Tr("maximum"), Tr("mean"), Tr("std. deviation")})
            header.push_back(column);
        widths.insert(widths.end(), {0.13, 0.13, 0.13, 0.13});
    }
    Block table = TableBlock(header, widths);
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        // Config is used once ConfigRead confirms it; otherwise a byte that was never read would
        // be shown as a range.
        const std::string range = input.ConfigRead ? RangeText(input.Config) : Tr("not read");
        std::vector<std::string> row = {InputName(i), range, input.Unit};
        // An input that is not measured is told apart first, so that its lack of a reading is not
        // presented as a failed read.
        if (!input.Active) {
            row.push_back(Tr("not measured"));
        } else if (!input.Current.Ok) {
            row.push_back(NotRead(input.Current));
        } else {
            row.push_back(InputValue(input, input.Value.Value, 0, language));
        }
        if (trend) {
            const Statistics& s = input.Stats;
            if (input.Active && s.Count > 0) {
                row.insert(row.end(), {InputValue(input, s.Min, 0, language),
                                       InputValue(input, s.Max, 0, language),
                                       InputValue(input, s.Mean, 1, language),
                                       InputValue(input, s.StdDev, 1, language)});
            } else {
                // Empty cells keep the row as long as the header when there is nothing to
                // summarise.
                row.insert(row.end(), {"", "", "", ""});
            }
        }
        AddRow(table, row);
    }
    return table;
}

// A fast link gives far more readings than a plot can show: beyond kPlotPoints, each run of
// readings becomes its lowest and highest, in the order they came, so no peak is lost.
PlotSeries Thinned(const std::string& name, const AnalogInput& input) {
    constexpr std::size_t kPlotPoints = 800;
    PlotSeries series{name, {}, {}};
    const std::size_t n = input.Samples.size();
    // Thinning yields two points from each of 800 runs, so up to 1600 readings are kept whole.
    // Above that each run holds at least two readings and is never empty.
    if (n <= 2 * kPlotPoints) {
        series.Times = input.Times;
        series.Values = input.Samples;
        return series;
    }
    for (std::size_t b = 0; b < kPlotPoints; ++b) {
        // The bounds are computed from the total each time, so the runs join without gaps and the
        // last ends at n. With 2000 readings they are 0-2, 2-5, 5-7 and so on, each without its
        // upper bound.
        const std::size_t from = b * n / kPlotPoints;
        const std::size_t to = (b + 1) * n / kPlotPoints;
        std::size_t low = from;
        std::size_t high = from;
        for (std::size_t k = from; k < to; ++k) {
            if (input.Samples[k] < input.Samples[low]) low = k;
            if (input.Samples[k] > input.Samples[high]) high = k;
        }
        // The smaller index goes first so that time never runs backwards in the curve. In a run of
        // equal readings both indices are the same and the point is entered twice, which leaves
        // the line unchanged.
        for (const std::size_t k : {std::min(low, high), std::max(low, high)}) {
            series.Times.push_back(input.Times[k]);
            series.Values.push_back(input.Samples[k]);
        }
    }
    return series;
}

// One plot for each unit among the measured inputs, as the studio draws a band for each: a
// shared axis would squeeze volts and milliamperes into one scale that fits neither.
std::vector<Block> TrendPlots(const ReportRecord& record) {
    std::vector<Block> plots;
    std::vector<std::string> units;
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        if (!input.Active || input.Samples.empty()) continue;
        const auto known = std::find(units.begin(), units.end(), input.Unit);
        // For a new unit this is the old length of `units`, which is also the index its plot gets
        // below. The lists must therefore grow together. With V, mA, V the bands are 0, 1, 0.
        const std::size_t band = static_cast<std::size_t>(known - units.begin());
        if (known == units.end()) {
            units.push_back(input.Unit);
            Block block{Block::PlotOf, "", {}, {}, {}};
            block.Chart.XLabel = Tr("time [s]");
            block.Chart.YLabel = std::string(Tr("value")) + " [" + input.Unit + "]";
            // The axis covers the recorded span of the trend, the same for each unit, so the plots
            // can be compared by time.
            block.Chart.Span = record.TrendSpan;
            plots.push_back(block);
        }
        PlotSeries series = Thinned(InputName(i) + " [" + input.Unit + "]", input);
        // The colour follows the input's number, not its place in the plot, so an input keeps its
        // colour whichever others are measured.
        series.Colour = static_cast<std::size_t>(i);
        plots[band].Chart.Series.push_back(std::move(series));
    }
    return plots;
}

// A signal word as four rows of eight bits, each "NAME: 0|1", from bit 0.
Block BitsTable(uint32_t word, const std::function<std::string(int)>& name) {
    // Eight equal columns of 0.125 and no header, because each cell names its own signal.
    Block table = TableBlock({}, std::vector<double>(kBitsPerRow, 1.0 / kBitsPerRow));
    for (int row = 0; row < kSignalCount / kBitsPerRow; ++row) {
        std::vector<std::string> cells;
        for (int k = 0; k < kBitsPerRow; ++k) {
            // Row 2, column 3 is bit 19. The shift brings that bit to the lowest place before it
            // is tested.
            const int bit = row * kBitsPerRow + k;
            cells.push_back(name(bit) + ": " + (((word >> bit) & 1) != 0 ? "1" : "0"));
        }
        AddRow(table, cells);
    }
    return table;
}

// The outputs at power-on: the logic state the module starts them in (dout.initial), and
// what their terminals then do, which a negated output (dout.negation) inverts.
std::vector<Block> OutputBlocks(const ReportRecord& record) {
    const rqlink::ConfigSetting* initial = rqlink::FindSetting("dout.initial");
    const rqlink::ConfigSetting* negation = rqlink::FindSetting("dout.negation");
    // Without the initial state neither table can be made, so a single paragraph replaces them
    // all.
    if (initial == nullptr || !record.SettingRead(*initial))
        return {
            Paragraph(Tr("The module does not report its outputs, and their "
                         "state at power-on (dout.initial) was not read."))};
    const auto output = [](int bit) { return "DOUT" + std::to_string(bit); };
    // ConfigMap.h spreads this word over addresses 32, 35, 38 and 41, between the bytes of the two
    // negation words, so it cannot be taken as four neighbouring bytes.
    const uint32_t logic = rqlink::ConfigWord(record.Image, kDoutInitialAddress);
    std::vector<Block> blocks = {
        Paragraph(Tr("The module does not report its outputs. At power-on:")),
        Paragraph(Format(Tr("logic state (dout.initial): word %s"), {Hex(logic)})),
        BitsTable(logic, output)};
    // The logic state is still worth showing when the negation is missing; the terminal state is
    // then called unknown rather than taken as equal to it.
    if (negation == nullptr || !record.SettingRead(*negation)) {
        blocks.push_back(
            Paragraph(Tr("terminal state: not known, the negation (dout.negation) was not read")));
        return blocks;
    }
    // A set negation bit flips its output and a clear one leaves it. Logic 0x5 with negation 0x6
    // gives 0x3: output 0 stays 1, output 1 goes from 0 to 1 and output 2 from 1 to 0.
    const uint32_t terminal = logic ^ rqlink::ConfigWord(record.Image, kDoutNegationAddress);
    blocks.push_back(Paragraph(
        Format(Tr("terminal state (dout.initial with dout.negation): word %s"), {Hex(terminal)})));
    blocks.push_back(BitsTable(terminal, output));
    return blocks;
}

std::string StatusName(int bit) {
    // A bit without a name of its own gets its number in front, so that such cells can be told
    // apart.
    return rqlink::StatusBitNamed(bit) ? std::string(rqlink::StatusBitName(bit))
                                       : std::to_string(bit) + " " + rqlink::StatusBitName(bit);
}

// Power-on and reset are events the register keeps, not faults.
bool SignalsFault(int bit) {
    const std::string name = rqlink::StatusBitName(bit);
    // The two exceptions are matched by name. If those names change in the status register's
    // table, these bits start to appear as findings.
    return name != "PWR" && name != "RST";
}

void InputFindings(const ReportRecord& record, Language language,
                   std::vector<std::string>& findings) {
    for (int i = 0; i < rqlink::kAinInputCount; ++i) {
        const AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        if (!input.Active) continue;
        if (!input.Current.Ok)
            findings.push_back(
                Format(Tr("%s: the value was not read: %s"), {InputName(i), input.Current.Error}));
        // Independent of the first reading: an input can have both findings. The total is the
        // failed readings plus the kept ones, so 3 failures beside 97 samples read "3 of 100".
        if (input.FailedSamples != 0) {
            findings.push_back(
                Format(Tr("%s: %s of %s readings of the trend failed"),
                       {InputName(i), std::to_string(input.FailedSamples),
                        std::to_string(input.FailedSamples + input.Samples.size())}));
        }
        rqlink::AinSpan span;
        // The range is judged from the samples, so an input without them gets no range finding
        // even when its first reading succeeded. AinSpanOf fills `span` and must succeed before
        // `span` is used.
        if (!input.ConfigRead || input.Samples.empty() || !rqlink::AinSpanOf(input.Config, span))
            continue;
        const double low = input.Stats.Min;
        const double high = input.Stats.Max;
        const std::string limits = NumberText(span.Low, 0, language) + " .. " +
                                   NumberText(span.High, 0, language) + " " + input.Unit;
        // Testing the lowest and the highest sample is enough: whatever lies between two values
        // inside the range is inside it as well.
        const auto either = [&](rqlink::InputPlace place) {
            return rqlink::PlaceIn(span, low) == place || rqlink::PlaceIn(span, high) == place;
        };
        // Outside is tested before the end of the range, so an input that reached both gets one
        // finding, the graver.
        if (either(rqlink::InputPlace::Outside)) {
            findings.push_back(Format(Tr("%s is outside its range %s (%s .. %s)"),
                                      {InputName(i), limits, InputValue(input, low, 0, language),
                                       InputValue(input, high, 0, language)}));
        } else if (either(rqlink::InputPlace::AtEnd)) {
            // The input is at the end of what it measures: the true value may lie beyond.
            findings.push_back(
                Format(Tr("%s is at the end of its range %s"), {InputName(i), limits}));
        }
    }
}

std::vector<std::string> Findings(const ReportRecord& record, Language language) {
    std::vector<std::string> findings;
    if (!record.IdentityRead.Ok)
        findings.push_back(
            Format(Tr("the identity was not read: %s"), {record.IdentityRead.Error}));
    // Each setting yields at most one finding, either unread or different. An unread setting
    // cannot be compared, so that case comes first.
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        if (!record.SettingRead(s)) {
            for (const uint8_t a : rqlink::SettingAddresses(s)) {
                if (record.Bytes.at(a).Ok) continue;
                findings.push_back(
                    Format(Tr("%s was not read: %s"), {s.Key, record.Bytes.at(a).Error}));
                // One failed address is enough to name the cause; without this a setting of
                // several bytes would be listed once for each.
                break;
            }
        } else if (Differs(record, s)) {
            findings.push_back(Format(Tr("%s differs from the reference: module %s, reference %s"),
                                      {s.Key, rqlink::SettingText(s, record.Image),
                                       rqlink::SettingText(s, *record.Request.Reference)}));
        }
    }
    InputFindings(record, language, findings);
    if (!record.DinRead.Ok)
        findings.push_back(
            Format(Tr("the digital inputs were not read: %s"), {record.DinRead.Error}));
    if (!record.StatusRead.Ok) {
        findings.push_back(
            Format(Tr("the status register was not read: %s"), {record.StatusRead.Error}));
    } else {
        // The bits are examined when the register was read; otherwise the read failure above is
        // the finding.
        for (int bit = 0; bit < kSignalCount; ++bit) {
            if (((record.Status >> bit) & 1) != 0 && SignalsFault(bit))
                findings.push_back(Format(Tr("status register: %s is set"), {StatusName(bit)}));
        }
    }
    // The counters are optional, and without them the report says nothing about the link's health.
    if (record.HasLinkStats) {
        const ctl::LinkStatsBlock& w = record.LinkStats;
        // Three kinds of dropped frame are shown as one number: 2 bad CRCs and 1 stale reply give
        // 3. Timeouts and other failures stay separate because they count requests, not frames.
        const uint32_t dropped = w[lsBadCrcs] + w[lsStaleDropped] + w[lsForeignDropped];
        // Any one of these counters above zero brings the finding. Bytes that made no frame
        // (lsNoFrames) do not raise it by themselves.
        if (w[lsTimeouts] + w[lsFailures] + dropped + w[lsResyncs] + w[lsReopenings] != 0) {
            findings.push_back(Format(
                Tr("the link was not clean: %s of %s requests timed out, %s failed otherwise, %s "
                   "frames dropped, %s resynchronisations, %s reopenings"),
                {std::to_string(w[lsTimeouts]), std::to_string(w[lsRequests]),
                 std::to_string(w[lsFailures]), std::to_string(dropped),
                 std::to_string(w[lsResyncs]), std::to_string(w[lsReopenings])}));
        }
    }
    return findings;
}

}  // namespace

std::string NumberText(double value, int decimals, Language language) {
    std::ostringstream out;
    // The classic locale guarantees a point and no grouping of thousands, whatever the program's
    // locale is; the test for zero and the replacement below count on that.
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    std::string text = out.str();
    // A negative value that rounds to zero would keep its minus: -0.004 with 2 decimals prints as
    // "-0.00" and becomes "0.00". Text with any other digit, such as "-0.01", is left alone.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    // Done last, since the test above looks for the point. Where the separator is a comma, 1234.5
    // ends as "1234,5".
    std::replace(text.begin(), text.end(), '.', DecimalSeparator(language));
    return text;
}

Document MakeDocument(const ReportRecord& record, Language language) {
    // Must be alive before the first Tr, here and in the helpers called below, since Tr is given
    // no language.
    const TextLanguage speaking(language);
    Document doc;
    doc.Lang = language;
    doc.Title = Tr("RQ-270 commissioning report");
    doc.PagePattern = Tr("Page %s of %s");
    doc.AnyReadFailed = record.AnyReadFailed();
    const ReportRequest& request = record.Request;
    // The name without the blanks that pad it to eight characters: a run of blanks would
    // stand as a column gap in the text a reader extracts.
    std::string name = record.Identity.Name;
    // Five letters and three blanks keep the five letters. A name of blanks alone gives npos,
    // whose successor is 0, so everything is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    const std::string module = name + " v." + record.Identity.Version;
    const std::string identity = record.IdentityRead.Ok ? module : NotRead(record.IdentityRead);
    // The field list shows why the identity is missing, but the footer is repeated on the pages
    // and falls back to the plain model name.
    doc.Footer = (record.IdentityRead.Ok ? module : std::string("RQ-270")) + ", " + record.Date;

    doc.Blocks.push_back(Block{Block::Title, doc.Title, {}, {}, {}});
    std::vector<std::pair<std::string, std::string>> fields = {
        {Tr("date and time"), record.Date},
        {Tr("site"), request.Site},
        {Tr("technician"), request.Technician},
        {Tr("program"), request.Program + " " + record.ProgramVersion},
        {Tr("link"), record.Link},
        {Tr("module"), identity},
        {Tr("address"), std::to_string(record.Address)},
        {Tr("speed"), std::to_string(record.Baud) + " Bd"},
        {Tr("reference"), request.Reference ? request.ReferenceName : Tr("none")},
    };
    // The note is the one field that is left out when empty; the others always keep their row.
    if (!request.Note.empty()) fields.push_back({Tr("note"), request.Note});
    doc.Blocks.push_back(FieldsBlock(fields));

    doc.Blocks.push_back(Heading(Tr("Configuration")));
    if (request.Reference) {
        const auto& settings = rqlink::ConfigSettings();
        // Unread settings do not count as differing, which is why the sentence of agreement speaks
        // of every setting read. Those not read appear in the findings.
        const auto differing = std::count_if(settings.begin(), settings.end(),
                                             [&](const auto& s) { return Differs(record, s); });
        doc.Blocks.push_back(Paragraph(
            differing == 0
                ? Format(Tr("The module agrees with the reference %s in every setting read."),
                         {request.ReferenceName})
                : Format(Tr("* the module differs from the reference %s; both values are shown"),
                         {request.ReferenceName})));
    }
    doc.Blocks.push_back(ConfigurationTable(record));

    doc.Blocks.push_back(Heading(Tr("Calibration constants")));
    doc.Blocks.push_back(ConstantsTable(record, language));

    doc.Blocks.push_back(Heading(Tr("Analog inputs")));
    // Decided by what was requested, not by what came back, so the trend's columns and paragraph
    // stay even if no reading succeeded. The plots then are simply absent.
    const bool trend = request.TrendSeconds > 0;
    doc.Blocks.push_back(InputsTable(record, language, trend));
    if (trend) {
        // The span printed is the recorded one, which need not equal the seconds requested.
        doc.Blocks.push_back(Paragraph(Format(
            Tr("Trend over %s s: %s passes over the measured inputs, as fast as the link answers."),
            {NumberText(record.TrendSpan, 1, language), std::to_string(record.TrendPasses)})));
        // The returned vector lives until the loop ends, so its blocks can be moved out instead of
        // copied, plots with all their points included.
        for (Block& plot : TrendPlots(record)) doc.Blocks.push_back(std::move(plot));
    }

    doc.Blocks.push_back(Heading(Tr("Digital inputs")));
    if (record.DinRead.Ok) {
        doc.Blocks.push_back(Paragraph(Format(Tr("word %s"), {Hex(record.Din)})));
        doc.Blocks.push_back(
            BitsTable(record.Din, [](int bit) { return "DIN" + std::to_string(bit); }));
    } else {
        doc.Blocks.push_back(Paragraph(NotRead(record.DinRead)));
    }

    doc.Blocks.push_back(Heading(Tr("Digital outputs")));
    for (Block& block : OutputBlocks(record)) doc.Blocks.push_back(std::move(block));

    doc.Blocks.push_back(Heading(Tr("Status register")));
    if (record.StatusRead.Ok) {
        doc.Blocks.push_back(Paragraph(Format(Tr("word %s"), {Hex(record.Status)})));
        // The whole register is shown here, power-on and reset included; the filter for faults
        // applies to the findings alone.
        doc.Blocks.push_back(BitsTable(record.Status, StatusName));
    } else {
        doc.Blocks.push_back(Paragraph(NotRead(record.StatusRead)));
    }

    doc.Blocks.push_back(Heading(Tr("Findings")));
    Block findings{Block::Findings, "", {}, {}, Findings(record, language)};
    // An explicit sentence, so that an empty list is not mistaken for a section left out.
    if (findings.Items.empty()) findings.Text = Tr("No findings.");
    doc.Blocks.push_back(findings);

    doc.Blocks.push_back(Heading(Tr("Signatures")));
    // The two items are the roles that sign, one signature line for each.
    doc.Blocks.push_back(Block{Block::Signatures, "", {}, {}, {Tr("technician"), Tr("customer")}});
    return doc;
}

}  // namespace report
