/*
 * Does the arithmetic and record keeping for verifying a module's analog input against a reference
 * instrument. VerifyRangeOf turns a configuration byte into a range, ParsePoints and ResolvePoints
 * turn the user's list into values inside that range, and EvaluatePoint compares the readings at
 * one point with the value applied. The results collect in runs, "as-found" and "as-left", from
 * which the record derives its verdict. RecordJson and ParseRecord store and reload the record;
 * conclusions such as the verdict are written for readers but worked out again from the runs after
 * loading.
 */
#include "service/Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "link/ConfigMemory.h"
#include "platform/NumberConversion.h"
#include "service/Json.h"
#include "service/JsonReader.h"

namespace ctl {

namespace {

// Zero is the value at 0 per cent, which is not always the low end: a range of -10 to 10 V counts
// from 0, so its low end is -100 per cent. Current selects mA over V.
struct RangeRow {
    double Low, High, Zero;
    bool Current;
};
// The ends of each range code in its own unit, and the value its per cent counts from.
constexpr RangeRow kRanges[rqlink::kAinRangeCount] = {
    {-10, 10, 0, false},   {-5, 5, 0, false}, {-2, 2, 0, false}, {-1, 1, 0, false},
    {-0.5, 0.5, 0, false}, {0, 20, 0, true},  {4, 20, 4, true},
};

// A point's error may come out a rounding above the tolerance it equals on paper (5.05 - 5
// is 0.04999... or 0.05000...1); what lies within a millionth of the span is on the bound.
constexpr double kBoundSlack = 1e-6;

// The point is the decimal separator whatever the locale, which leaves the comma free to separate
// points in ParsePoints.
bool ParseNumberText(const std::string& text, double& value) {
    return !text.empty() && platform::TryStrToFloat(text, value, '.');
}

}  // namespace

// The range code indexes both kRanges and kAinRangeTexts, so the two tables must keep the same
// order. For a code beyond them the result is false and `range` is left as it was.
bool VerifyRangeOf(uint8_t config, VerifyRange& range) {
    const int code = rqlink::AinRangeCode(config);
    if (code >= rqlink::kAinRangeCount) return false;
    const RangeRow& row = kRanges[code];
    range.Config = config;
    range.RangeText = rqlink::kAinRangeTexts[code];
    range.Unit = row.Current ? "mA" : "V";
    range.Percent = rqlink::AinUnit(config) == 1;
    range.Lrv = row.Low;
    range.Urv = row.High;
    range.Zero = row.Zero;
    // Measured from Zero, not from the low end: 16 for 4-20 mA, but 10 for -10 to 10 V. Errors in
    // per cent are therefore relative to 10 V there, not to 20 V.
    range.Span = row.High - row.Zero;
    range.Decimals = 3;
    return true;
}

// On 4-20 mA, 50 per cent gives 4 + 0.5 * 16 = 12 mA; on -10 to 10 V, -50 per cent gives -5 V.
double PointValue(const VerifyRange& range, double percent) {
    return range.Zero + percent / 100.0 * range.Span;
}

double PercentOfRange(const VerifyRange& range, double value) {
    // A range loaded by ParseRecord takes its span from the text, so a span of 0 is possible and
    // must not be divided by.
    return range.Span == 0 ? 0 : (value - range.Zero) / range.Span * 100.0;
}

// A module set to per cent reports a share of the range, which PointValue converts. Otherwise a
// current reading is multiplied by 1000 to reach mA (0.012 becomes 12), while a voltage is already
// in V.
double ReadingInUnit(const VerifyRange& range, double reading) {
    if (range.Percent) return PointValue(range, reading);
    return range.Unit == "mA" ? reading * 1000.0 : reading;
}

// Splits a list such as "4mA,50%,12" into numbers with units. A bare number and one with "%" both
// end with an empty unit, which ResolvePoints takes as per cent of the range. Empty text or an
// empty place between commas is an error, so success means at least one point.
bool ParsePoints(const std::string& text, std::vector<PointSpec>& points, std::string& error) {
    points.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // When there is no further comma, npos as the length takes the rest of the text.
        std::string word = text.substr(start, comma == std::string::npos ? comma : comma - start);
        PointSpec point;
        for (const char* unit : {"mA", "V", "%"}) {
            const std::string u = unit;
            // The word must be longer than the unit, so "mA" alone keeps its letters and is then
            // refused as no number.
            if (word.size() > u.size() && word.compare(word.size() - u.size(), u.size(), u) == 0) {
                word.resize(word.size() - u.size());
                point.Unit = u == "%" ? "" : u;
                break;
            }
        }
        if (!ParseNumberText(word, point.Number)) {
            // Quotes the word from the original text, since `word` may have lost its unit by now.
            error = "\"" + text.substr(start, comma == std::string::npos ? comma : comma - start) +
                    "\"";
            return false;
        }
        points.push_back(point);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Needs the range, which is why it is separate from ParsePoints. The first unsuitable point ends
// it, and `error` then holds only that point's unit, empty for a point in per cent; `values` is
// complete only when the result is true.
bool ResolvePoints(const std::vector<PointSpec>& points, const VerifyRange& range,
                   std::vector<double>& values, std::string& error) {
    values.clear();
    for (const PointSpec& point : points) {
        if (!point.Unit.empty() && point.Unit != range.Unit) {
            error = point.Unit;
            return false;
        }
        const double value = point.Unit.empty() ? PointValue(range, point.Number) : point.Number;
        // The limits are the ends of the range in its own unit, so -5 per cent of 4-20 mA (3.2 mA)
        // is refused, while -5 per cent of -10 to 10 V (-0.5 V) is accepted.
        if (value < range.Lrv - kBoundSlack || value > range.Urv + kBoundSlack) {
            error = point.Unit;
            return false;
        }
        values.push_back(value);
    }
    return true;
}

double MeanOf(const std::vector<double>& values) {
    // Avoids 0 / 0; EvaluatePoint relies on its own check for readings, not on this 0, to fail an
    // empty point.
    if (values.empty()) return 0;
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// The sample standard deviation, with n - 1 as the divisor, which is why fewer than two readings
// give 0. For 1, 2 and 3 the squares add up to 2, and the result is sqrt(2 / 2) = 1.
double StdDevOf(const std::vector<double>& values) {
    if (values.size() < 2) return 0;
    // Equal readings scatter by nothing, not by the rounding of their mean.
    if (std::all_of(values.begin(), values.end(), [&](double v) { return v == values.front(); }))
        return 0;
    const double mean = MeanOf(values);
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// The error is taken against `applied`, the value really present at the input, while `nominal`
// only places the point on the range. On 4-20 mA with 12.01 applied and a mean of 12.05, the error
// is 0.04 mA, or 0.04 / 16 = 0.25 per cent.
PointResult EvaluatePoint(const VerifyRange& range, double nominal, double applied,
                          const std::vector<double>& readings, double tolerance) {
    PointResult point;
    point.Percent = PercentOfRange(range, nominal);
    point.Nominal = nominal;
    point.Applied = applied;
    point.Samples = static_cast<int>(readings.size());
    point.Mean = MeanOf(readings);
    point.StdDev = StdDevOf(readings);
    point.Error = point.Mean - applied;
    point.ErrorPercent = range.Span == 0 ? 0 : point.Error / range.Span * 100.0;
    point.Tolerance = tolerance;
    // The slack is a fraction of the span and the error is in per cent, hence the factor 100.
    // Without the check for readings, a point at 0 V with none would pass, because its mean is 0
    // too.
    point.Pass =
        std::fabs(point.ErrorPercent) <= tolerance + kBoundSlack * 100.0 && !readings.empty();
    return point;
}

// all_of is true for an empty list, so a run without points has to be excluded explicitly.
bool VerifyRun::Pass() const {
    return !Points.empty() &&
           std::all_of(Points.begin(), Points.end(), [](const PointResult& p) { return p.Pass; });
}

// Compares magnitudes, so -0.3 outweighs 0.2 and is returned as 0.3.
double VerifyRun::LargestError() const {
    double largest = 0;
    for (const PointResult& p : Points) largest = std::max(largest, std::fabs(p.ErrorPercent));
    return largest;
}

// Finds the first run of that stage, or null. The pointer leads into Runs and is good only until
// that vector changes.
const VerifyRun* VerificationRecord::Run(const std::string& stage) const {
    for (const VerifyRun& run : Runs)
        if (run.Stage == stage) return &run;
    return nullptr;
}

std::optional<int> VerificationRecord::ConstantBefore() const {
    if (const VerifyRun* run = Run("as-found")) return run->Constant;
    return std::nullopt;
}

std::optional<int> VerificationRecord::ConstantAfter() const {
    if (const VerifyRun* run = Run("as-left")) return run->Constant;
    return std::nullopt;
}

// The state the input was left in decides, wherever the runs stand in the list: a failed
// "as-found" followed by a passed "as-left" gives a pass. With only "as-found" present, that one
// decides.
const VerifyRun* VerificationRecord::VerdictRun() const {
    if (const VerifyRun* run = Run("as-left")) return run;
    return Run("as-found");
}

bool VerificationRecord::Pass() const {
    const VerifyRun* run = VerdictRun();
    // A record without either stage has no verdict run and does not pass.
    return run != nullptr && run->Pass();
}

std::string VerificationRecord::ModuleKey() const {
    return Link + ", address " + std::to_string(Address);
}

// Picks the first text shaped like 2027-01-02 out of a free description. Only the shape is tested,
// not whether the month and day exist. The pattern is static, so it is compiled once.
std::string DueDateIn(const std::string& instrument) {
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    std::smatch found;
    if (!std::regex_search(instrument, found, date)) return std::string();
    return found.str();
}

namespace {

constexpr int kDigits = 10;

void WritePoint(JsonWriter& json, const PointResult& p) {
    json.BeginObject()
        .Double("percent", p.Percent, kDigits)
        .Double("nominal", p.Nominal, kDigits)
        .Double("applied", p.Applied, kDigits)
        .Int("samples", p.Samples)
        .Double("mean", p.Mean, kDigits)
        .Double("stddev", p.StdDev, kDigits)
        .Double("error", p.Error, kDigits)
        .Double("error_percent", p.ErrorPercent, kDigits)
        .Double("tolerance", p.Tolerance, kDigits)
        .Bool("pass", p.Pass)
        .EndObject();
}

// `ok` is only ever cleared here, so ParseRecord can pass one flag through many reads and test it
// once at the end. A value of another type counts as missing.
double NumberAt(const JsonValue& object, const char* key, bool& ok) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr || v->Type != JsonValue::NumberValue) {
        ok = false;
        return 0;
    }
    return v->Number;
}

}  // namespace

// The keys must match those ParseRecord looks for. A run's "pass" and "largest_error_percent", the
// two constants and the verdict are derived from the runs while writing, and ParseRecord does not
// read them back.
std::string RecordJson(const VerificationRecord& r) {
    JsonWriter json;
    json.BeginObject()
        .String("kind", "rq270-verification")
        .Int("format", 1)
        .String("document", r.Document)
        .String("created", r.Created)
        .Key("module")
        .BeginObject()
        .String("name", r.ModuleName)
        .String("version", r.ModuleVersion)
        .Int("address", r.Address)
        .String("link", r.Link)
        .EndObject()
        .Key("input")
        .BeginObject()
        .Int("number", r.Input)
        .Int("config", r.Range.Config)
        .String("range", r.Range.RangeText)
        .String("unit", r.Range.Unit)
        .Bool("percent", r.Range.Percent)
        .Double("lrv", r.Range.Lrv, kDigits)
        .Double("urv", r.Range.Urv, kDigits)
        .Double("zero", r.Range.Zero, kDigits)
        .Double("span", r.Range.Span, kDigits)
        .String("tag", r.Tag)
        .String("loop", r.Loop)
        .String("description", r.Description)
        .EndObject()
        .String("instrument", r.Instrument)
        .String("instrument_due", r.InstrumentDue)
        .String("technician", r.Technician)
        .String("company", r.Company)
        .String("site", r.Site)
        .String("completes", r.Completes)
        .Key("runs")
        .BeginArray();
    for (const VerifyRun& run : r.Runs) {
        json.BeginObject()
            .String("stage", run.Stage)
            .String("time", run.Time)
            .Int("constant", run.Constant)
            .Double("tolerance", run.Tolerance, kDigits)
            .Bool("pass", run.Pass())
            .Double("largest_error_percent", run.LargestError(), kDigits)
            .Key("points")
            .BeginArray();
        for (const PointResult& p : run.Points) WritePoint(json, p);
        json.EndArray().EndObject();
    }
    json.EndArray();
    // A stage that was not carried out leaves its constant out altogether, instead of writing a
    // number that could be taken for a real one.
    if (const std::optional<int> before = r.ConstantBefore()) json.Int("constant_before", *before);
    if (const std::optional<int> after = r.ConstantAfter()) json.Int("constant_after", *after);
    json.String("verdict", r.Pass() ? "pass" : "fail").EndObject();
    return json.Text() + "\n";
}

// `r` may be used only when the result is true: it stays untouched until the outer structure has
// been accepted, but a fault found later leaves it partly filled.
bool ParseRecord(const std::string& text, VerificationRecord& r, std::string& error) {
    JsonValue root;
    if (!ParseJson(text, root, error)) return false;
    if (root.Type != JsonValue::ObjectValue || root.StringAt("kind") != "rq270-verification") {
        error = "not a verification record";
        return false;
    }
    const JsonValue* module = root.Find("module");
    const JsonValue* input = root.Find("input");
    const JsonValue* runs = root.Find("runs");
    if (module == nullptr || input == nullptr || runs == nullptr ||
        runs->Type != JsonValue::ArrayValue) {
        error = "a record without its module, input or runs";
        return false;
    }
    bool ok = true;
    r = VerificationRecord{};
    r.Document = root.StringAt("document");
    r.Created = root.StringAt("created");
    r.ModuleName = module->StringAt("name");
    r.ModuleVersion = module->StringAt("version");
    r.Address = static_cast<int>(NumberAt(*module, "address", ok));
    r.Link = module->StringAt("link");
    r.Input = static_cast<int>(NumberAt(*input, "number", ok));
    r.Range.Config = static_cast<uint8_t>(NumberAt(*input, "config", ok));
    r.Range.RangeText = input->StringAt("range");
    r.Range.Unit = input->StringAt("unit");
    const JsonValue* percent = input->Find("percent");
    r.Range.Percent = percent != nullptr && percent->Boolean;
    r.Range.Lrv = NumberAt(*input, "lrv", ok);
    r.Range.Urv = NumberAt(*input, "urv", ok);
    r.Range.Zero = NumberAt(*input, "zero", ok);
    r.Range.Span = NumberAt(*input, "span", ok);
    // RecordJson does not write this value, so it is set to the same 3 that VerifyRangeOf uses.
    r.Range.Decimals = 3;
    r.Tag = input->StringAt("tag");
    r.Loop = input->StringAt("loop");
    r.Description = input->StringAt("description");
    r.Instrument = root.StringAt("instrument");
    r.InstrumentDue = root.StringAt("instrument_due");
    r.Technician = root.StringAt("technician");
    r.Company = root.StringAt("company");
    r.Site = root.StringAt("site");
    r.Completes = root.StringAt("completes");
    for (const JsonValue& item : runs->Items) {
        VerifyRun run;
        run.Stage = item.StringAt("stage");
        run.Time = item.StringAt("time");
        run.Constant = static_cast<int>(NumberAt(item, "constant", ok));
        run.Tolerance = NumberAt(item, "tolerance", ok);
        const JsonValue* points = item.Find("points");
        if (points == nullptr || points->Type != JsonValue::ArrayValue) {
            error = "a run without its points";
            return false;
        }
        for (const JsonValue& p : points->Items) {
            PointResult point;
            point.Percent = NumberAt(p, "percent", ok);
            point.Nominal = NumberAt(p, "nominal", ok);
            point.Applied = NumberAt(p, "applied", ok);
            point.Samples = static_cast<int>(NumberAt(p, "samples", ok));
            point.Mean = NumberAt(p, "mean", ok);
            point.StdDev = NumberAt(p, "stddev", ok);
            point.Error = NumberAt(p, "error", ok);
            point.ErrorPercent = NumberAt(p, "error_percent", ok);
            point.Tolerance = NumberAt(p, "tolerance", ok);
            const JsonValue* pass = p.Find("pass");
            // A missing "pass" counts as not passed. The stored flag is taken over without
            // comparing the error with the tolerance again, and both the run's and the record's
            // verdict rest on it.
            point.Pass = pass != nullptr && pass->Boolean;
            run.Points.push_back(point);
        }
        // Run, VerdictRun and the two constants look for exactly these two names, so a run of
        // another stage would be carried along without ever counting.
        if (run.Stage != "as-found" && run.Stage != "as-left") {
            error = "a run of an unknown stage \"" + run.Stage + "\"";
            return false;
        }
        r.Runs.push_back(run);
    }
    // Tested after all the numbers have been read, so the message cannot say which of them was
    // missing.
    if (!ok) {
        error = "a number of the record is missing";
        return false;
    }
    return true;
}

}  // namespace ctl
