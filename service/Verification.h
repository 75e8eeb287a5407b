#pragma once
// A loop check of an analog input against a reference instrument: its test points, the errors
// of the readings in the input's unit and in per cent of span, pass or fail against a
// tolerance, and the record that keeps an as-found run, an as-left run, the calibration
// constant before and after and the verdict. rq270ctl and the studio share these, and the
// certificate is drawn from the record alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

// The input's range as a verification uses it. Applied values are in the range's own unit
// (V or mA) whatever unit the module reports in; a point's per cent counts as the module's
// percent unit does (0 % at Zero: 0 V, 0 mA or 4 mA; 100 % at full scale), and the errors'
// per cent is of Span, the full scale above Zero (10 V on +/- 10V, 16 mA on 4-20mA), so one
// per cent of span is one per cent as the module shows it.
struct VerifyRange {
    uint8_t Config = 0;     // the input's configuration byte
    std::string RangeText;  // "+/- 10V", as the windows name it
    std::string Unit;       // "V" or "mA"
    bool Percent = false;   // the module reports per cent of range
    double Lrv = 0;         // the range's lower and upper values, in Unit
    double Urv = 0;
    double Zero = 0;   // the value shown as 0 %
    double Span = 0;   // the value at 100 % minus Zero
    int Decimals = 0;  // of a value in Unit as the module resolves it
};
// False for a range code without a range (7-15).
bool VerifyRangeOf(uint8_t config, VerifyRange& range);
// The value of a point at `percent` of the range, in Unit.
double PointValue(const VerifyRange& range, double percent);
double PercentOfRange(const VerifyRange& range, double value);
// A decoded reading of the module (volts, amperes or per cent) in Unit.
double ReadingInUnit(const VerifyRange& range, double reading);

// A test point as typed: "50" is per cent of the range, "5V" or "12mA" a value in a unit.
struct PointSpec {
    double Number = 0;
    std::string Unit;  // empty: per cent of the range
};
// "0,25,50,75,100" or "2V,5V,9.5V" (a point as the decimal mark); false with the fault.
bool ParsePoints(const std::string& text, std::vector<PointSpec>& points, std::string& error);
// The points' values in Unit; false when a point's unit is not the range's, or a value lies
// outside the range.
bool ResolvePoints(const std::vector<PointSpec>& points, const VerifyRange& range,
                   std::vector<double>& values, std::string& error);

// One test point measured.
struct PointResult {
    double Percent = 0;  // of the range
    double Nominal = 0;  // asked to apply, in Unit
    double Applied = 0;  // the reference instrument's reading (the nominal when none was typed)
    int Samples = 0;
    double Mean = 0;  // of the readings, in Unit
    double StdDev = 0;
    double Error = 0;         // Mean - Applied, in Unit
    double ErrorPercent = 0;  // of Span
    double Tolerance = 0;     // in per cent of span
    bool Pass = false;
};
// The point from the readings (in Unit); a point passes when its error is within the
// tolerance, the bound included.
PointResult EvaluatePoint(const VerifyRange& range, double nominal, double applied,
                          const std::vector<double>& readings, double tolerance);

// One pass over the test points: as found (before any adjustment) or as left (after it).
struct VerifyRun {
    std::string Stage;  // "as-found" or "as-left"
    std::string Time;   // ISO 8601, local with its zone
    int Constant = 0;   // the calibration constant of the range when measured
    double Tolerance = 0;
    std::vector<PointResult> Points;
    bool Pass() const;
    double LargestError() const;  // the largest |ErrorPercent|
};

struct VerificationRecord {
    std::string Document;  // the document number
    std::string Created;   // ISO 8601
    // The module.
    std::string ModuleName;
    std::string ModuleVersion;
    int Address = 0;
    std::string Link;  // "RQ-1417 127.0.0.1:5000", "COM1"
    // The loop.
    int Input = 0;
    VerifyRange Range;
    std::string Tag;
    std::string Loop;
    std::string Description;
    // The reference instrument: "type, serial, calibration due YYYY-MM-DD".
    std::string Instrument;
    std::string InstrumentDue;  // the due date found in it, "YYYY-MM-DD"; empty when none
    std::string Technician;
    std::string Company;
    std::string Site;
    std::vector<VerifyRun> Runs;  // as found, then as left
    // The record of the as-found run this one completes (its file name); empty when none.
    std::string Completes;
    const VerifyRun* Run(const std::string& stage) const;
    // The constant before (as found) and after (as left), when the runs hold them.
    std::optional<int> ConstantBefore() const;
    std::optional<int> ConstantAfter() const;
    // The run that decides the loop's verdict: the as-left run when there is one, else the
    // as-found run; null for a record without runs.
    const VerifyRun* VerdictRun() const;
    bool Pass() const;
    // The module as a record names it, for finding a module's records: "LINK, address N".
    std::string ModuleKey() const;
};

// The calibration due date in an instrument's text ("..., calibration due 2027-06-30" or any
// YYYY-MM-DD in it); empty when there is none.
std::string DueDateIn(const std::string& instrument);

// A record as its JSON file holds it, and back; false with the fault.
std::string RecordJson(const VerificationRecord& record);
bool ParseRecord(const std::string& text, VerificationRecord& record, std::string& error);

// The mean and the sample standard deviation (0 for fewer than two values).
double MeanOf(const std::vector<double>& values);
double StdDevOf(const std::vector<double>& values);

}  // namespace ctl
