// The arithmetic of a verification (test points, errors in % of span, pass at the bound), its
// record's JSON, and the folder of records: never a file overwritten or written through a
// link, the history without the as-found records an as-left one completes, and the drift.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "report/Certificate.h"
#include "service/Verification.h"
#include "service/VerificationStore.h"
#include "tests/support/TempDir.h"

namespace {

ctl::VerifyRange RangeOf(int code, int unit = 0) {
    ctl::VerifyRange range;
    EXPECT_TRUE(ctl::VerifyRangeOf(rqlink::AinConfigValue(code, unit), range));
    return range;
}

TEST(Verification, EachRangeHasItsEndsZeroAndSpan) {
    const struct {
        int code;
        const char* unit;
        double lrv, urv, zero, span;
    } cases[] = {
        {0, "V", -10, 10, 0, 10}, {1, "V", -5, 5, 0, 5},       {2, "V", -2, 2, 0, 2},
        {3, "V", -1, 1, 0, 1},    {4, "V", -0.5, 0.5, 0, 0.5}, {5, "mA", 0, 20, 0, 20},
        {6, "mA", 4, 20, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const ctl::VerifyRange range = RangeOf(c.code);
        EXPECT_EQ(range.Unit, c.unit);
        EXPECT_EQ(range.RangeText, rqlink::kAinRangeTexts[c.code]);
        EXPECT_DOUBLE_EQ(range.Lrv, c.lrv);
        EXPECT_DOUBLE_EQ(range.Urv, c.urv);
        EXPECT_DOUBLE_EQ(range.Zero, c.zero);
        EXPECT_DOUBLE_EQ(range.Span, c.span);
    }
    ctl::VerifyRange none;
    EXPECT_FALSE(ctl::VerifyRangeOf(7, none));
    EXPECT_FALSE(ctl::VerifyRangeOf(0x1F, none));
}

TEST(Verification, PointsAndReadingsInTheRangesUnit) {
    const ctl::VerifyRange volts = RangeOf(0);
    const ctl::VerifyRange loop = RangeOf(6);
    const ctl::VerifyRange loopPercent = RangeOf(6, 1);
    EXPECT_DOUBLE_EQ(ctl::PointValue(volts, 50), 5);
    EXPECT_DOUBLE_EQ(ctl::PointValue(loop, 50), 12);
    EXPECT_DOUBLE_EQ(ctl::PointValue(loop, 0), 4);
    EXPECT_DOUBLE_EQ(ctl::PercentOfRange(loop, 20), 100);
    // The module reports volts, amperes or per cent of range.
    EXPECT_DOUBLE_EQ(ctl::ReadingInUnit(volts, 5.05), 5.05);
    EXPECT_DOUBLE_EQ(ctl::ReadingInUnit(loop, 0.012), 12);
    EXPECT_DOUBLE_EQ(ctl::ReadingInUnit(loopPercent, 25), 8);
}

TEST(Verification, ParsesPointsInPerCentOrInAUnit) {
    const ctl::VerifyRange volts = RangeOf(0);
    const ctl::VerifyRange loop = RangeOf(6);
    const struct {
        const char* text;
        const ctl::VerifyRange* range;
        bool parses;
        bool resolves;
        std::vector<double> values;
    } cases[] = {
        {"0,25,50,75,100", &volts, true, true, {0, 2.5, 5, 7.5, 10}},
        {"0,50,100", &loop, true, true, {4, 12, 20}},
        {"2V,5V,9.5V", &volts, true, true, {2, 5, 9.5}},
        {"12.5%,6mA", &loop, true, true, {6, 6}},
        {"-100,-50", &volts, true, true, {-10, -5}},
        {"5V", &loop, true, false, {}},    // a unit the range does not measure in
        {"120", &volts, true, false, {}},  // beyond the range
        {"-10", &loop, true, false, {}},   // below 4 mA
        {"10,,20", &volts, false, false, {}},
        {"ten", &volts, false, false, {}},
        {"5,5", &volts, true, true, {0.5, 0.5}},  // two points, 5 % each: a comma parts them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ctl::PointSpec> points;
        std::string error;
        ASSERT_EQ(ctl::ParsePoints(c.text, points, error), c.parses) << error;
        if (!c.parses) continue;
        std::vector<double> values;
        ASSERT_EQ(ctl::ResolvePoints(points, *c.range, values, error), c.resolves);
        if (!c.resolves) continue;
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.values[i], 1e-12);
    }
}

TEST(Verification, AnErrorPassesUpToTheToleranceAndFailsBeyond) {
    const ctl::VerifyRange volts = RangeOf(0);
    const ctl::VerifyRange loop = RangeOf(6);
    const struct {
        const ctl::VerifyRange* range;
        double applied;
        std::vector<double> readings;
        double tolerance;
        double mean, stddev, error, percent;
        bool pass;
    } cases[] = {
        // 5.05 - 5 is a rounding below or above 0.05: on the bound either way.
        {&volts, 5, {5.05, 5.05}, 0.5, 5.05, 0, 0.05, 0.5, true},
        {&volts, 5, {5.06}, 0.5, 5.06, 0, 0.06, 0.6, false},
        {&volts, 5, {4.94}, 0.5, 4.94, 0, -0.06, -0.6, false},
        {&volts, -5, {-5.04, -5.06}, 0.5, -5.05, std::sqrt(0.0002), -0.05, -0.5, true},
        {&loop, 12, {12.1, 12.1, 12.1}, 0.5, 12.1, 0, 0.1, 0.625, false},
        {&loop, 12, {12.1}, 1, 12.1, 0, 0.1, 0.625, true},
        {&volts, 5, {}, 0.5, 0, 0, -5, -50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.applied);
        const ctl::PointResult p =
            ctl::EvaluatePoint(*c.range, c.applied, c.applied, c.readings, c.tolerance);
        EXPECT_NEAR(p.Mean, c.mean, 1e-9);
        EXPECT_NEAR(p.StdDev, c.stddev, 1e-9);
        EXPECT_NEAR(p.Error, c.error, 1e-9);
        EXPECT_NEAR(p.ErrorPercent, c.percent, 1e-9);
        EXPECT_EQ(p.Pass, c.pass);
        EXPECT_EQ(p.Samples, static_cast<int>(c.readings.size()));
    }
}

ctl::VerificationRecord Sample(const std::string& document, double error) {
    ctl::VerificationRecord r;
    r.Document = document;
    r.Created = "2027-01-0" + document.substr(document.size() - 1) + "T10:00:00.000+01:00";
    r.ModuleName = "RQ-270";
    r.ModuleVersion = "1.03";
    r.Address = 7;
    r.Link = "COM1";
    r.Input = 2;
    EXPECT_TRUE(ctl::VerifyRangeOf(0, r.Range));
    r.Tag = "FT-101";
    r.Loop = "S-204";
    r.Description = "Průtok \"A\"\n";
    r.Instrument = "KAL-100, SN 4711, calibration due 2027-06-30";
    r.InstrumentDue = ctl::DueDateIn(r.Instrument);
    r.Technician = "Jan Novák";
    ctl::VerifyRun run;
    run.Stage = "as-found";
    run.Time = r.Created;
    run.Constant = -3;
    run.Tolerance = 0.5;
    for (const double percent : {0.0, 50.0}) {
        const double nominal = ctl::PointValue(r.Range, percent);
        run.Points.push_back(
            ctl::EvaluatePoint(r.Range, nominal, nominal, {nominal + error * percent / 50}, 0.5));
    }
    r.Runs.push_back(run);
    return r;
}

TEST(Verification, ARecordReadsBackAsItWasWritten) {
    ctl::VerificationRecord r = Sample("D-1", 0.02);
    r.Runs.push_back(r.Runs[0]);
    r.Runs[1].Stage = "as-left";
    r.Runs[1].Constant = 4;
    r.Completes = "D-1-as-found.json";
    EXPECT_EQ(r.InstrumentDue, "2027-06-30");
    const std::string json = ctl::RecordJson(r);
    EXPECT_NE(json.find("\"constant_before\": -3, \"constant_after\": 4, \"verdict\": \"pass\""),
              std::string::npos)
        << json;
    ctl::VerificationRecord back;
    std::string error;
    ASSERT_TRUE(ctl::ParseRecord(json, back, error)) << error;
    EXPECT_EQ(ctl::RecordJson(back), json);
    EXPECT_EQ(back.Description, r.Description);
    EXPECT_EQ(back.ConstantBefore(), -3);
    EXPECT_EQ(back.ConstantAfter(), 4);
    EXPECT_EQ(back.ModuleKey(), "COM1, address 7");
    for (const char* bad : {"{}", "[1]", "{\"kind\": \"rq270-verification\"}",
                            "{\"kind\": \"rq270-verification\", \"module\": {}, \"input\": {}, "
                            "\"runs\": []}",
                            "not json"}) {
        ctl::VerificationRecord none;
        EXPECT_FALSE(ctl::ParseRecord(bad, none, error)) << bad;
    }
}

TEST(VerificationStore, ARecordIsNeverOverwrittenNorWrittenThroughALink) {
    TempDir dir;
    const std::string folder = dir.File("a/b/records");
    std::string first, second, error;
    ASSERT_TRUE(ctl::SaveRecord(folder, Sample("D-1", 0), first, error)) << error;
    ASSERT_TRUE(ctl::SaveRecord(folder, Sample("D-1", 0.01), second, error)) << error;
    EXPECT_EQ(first, "D-1-as-found.json");
    EXPECT_EQ(second, "D-1-as-found-2.json");
    // A link planted at the next name is left alone, and so is what it points to.
    dir.Write("target", "keep");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), (folder + "/D-1-as-found-3.json").c_str()), 0);
    std::string third;
    ASSERT_TRUE(ctl::SaveRecord(folder, Sample("D-1", 0.02), third, error)) << error;
    EXPECT_EQ(third, "D-1-as-found-4.json");
    EXPECT_EQ(dir.Read("target"), "keep");
    // A document number is no path.
    std::string odd;
    ASSERT_TRUE(ctl::SaveRecord(folder, Sample("../x/D-3", 0), odd, error)) << error;
    EXPECT_EQ(odd, "_x_D-3-as-found.json");

    std::vector<std::string> skipped;
    const std::vector<ctl::StoredRecord> stored = ctl::ReadRecords(folder, skipped);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(skipped, std::vector<std::string>{"D-1-as-found-3.json"});
    // Each file holds its own run: 0, 0.01 and 0.02 V off at 50 %.
    for (const ctl::StoredRecord& r : stored) {
        const double error = r.Record.Runs.at(0).Points.at(1).Error;
        if (r.File == "D-1-as-found.json" || r.File == "_x_D-3-as-found.json")
            EXPECT_NEAR(error, 0, 1e-9) << r.File;
        else if (r.File == "D-1-as-found-2.json")
            EXPECT_NEAR(error, 0.01, 1e-9);
        else
            EXPECT_NEAR(error, 0.02, 1e-9) << r.File;
    }
}

TEST(VerificationStore, TheHistoryLeavesOutWhatALaterRecordCompletesAndShowsTheDrift) {
    std::vector<ctl::StoredRecord> records;
    // Three checks of one loop, the second adjusted (its as-found completed by an as-left).
    records.push_back({"D-1-as-found.json", Sample("D-1", 0.02)});
    records.push_back({"D-2-as-found.json", Sample("D-2", 0.04)});
    ctl::VerificationRecord left = Sample("D-2", 0.04);
    left.Completes = "D-2-as-found.json";
    left.Runs.push_back(left.Runs[0]);
    left.Runs[1].Stage = "as-left";
    records.push_back({"D-2-as-left.json", left});
    records.push_back({"D-3-as-found.json", Sample("D-3", 0.07)});
    ctl::VerificationRecord other = Sample("D-4", 0);
    other.Input = 3;
    other.Tag = "TT-9";
    records.push_back({"D-4-as-found.json", other});

    const std::vector<const ctl::StoredRecord*> history =
        ctl::HistoryOf(records, "COM1, address 7", 2, "");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]->File, "D-1-as-found.json");
    EXPECT_EQ(history[1]->File, "D-2-as-left.json");
    EXPECT_EQ(history[2]->File, "D-3-as-found.json");
    EXPECT_EQ(ctl::HistoryOf(records, "COM1, address 7", -1, "").size(), 4u);
    EXPECT_EQ(ctl::HistoryOf(records, "", -1, "TT-9").size(), 1u);
    EXPECT_EQ(ctl::HistoryOf(records, "COM2, address 7", -1, "").size(), 0u);

    const std::vector<ctl::PointDrift> drift = ctl::DriftOf(history);
    ASSERT_EQ(drift.size(), 2u);
    EXPECT_DOUBLE_EQ(drift[0].Percent, 0);
    EXPECT_DOUBLE_EQ(drift[1].Percent, 50);
    ASSERT_EQ(drift[1].Errors.size(), 3u);
    EXPECT_NEAR(drift[1].Errors[0], 0.2, 1e-9);
    EXPECT_NEAR(drift[1].Errors[1], 0.4, 1e-9);
    EXPECT_NEAR(drift[1].Errors[2], 0.7, 1e-9);
    EXPECT_NEAR(drift[1].Drift, 0.5, 1e-9);
    EXPECT_NEAR(drift[0].Drift, 0, 1e-9);

    // The as-found of D-3 is still open; D-2's is completed.
    const ctl::StoredRecord* open = ctl::OpenAsFound(records, "COM1, address 7", 2);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->File, "D-3-as-found.json");
    records.pop_back();
    records.pop_back();
    EXPECT_EQ(ctl::OpenAsFound(records, "COM1, address 7", 2), nullptr);
}

// The certificate's plot: each run in a colour of its own, the tolerance's two bounds in one
// shared colour that no run has.
TEST(Certificate, EachRunHasItsColourAndTheToleranceBandOneOfItsOwn) {
    ctl::VerificationRecord r = Sample("D-1", 0.02);
    r.Runs.push_back(r.Runs[0]);
    r.Runs.back().Stage = "as-left";
    std::vector<std::size_t> colours;
    for (const report::Block& block : report::CertificateBlocks({r}, report::Language::English))
        if (block.What == report::Block::PlotOf)
            for (const report::PlotSeries& series : block.Chart.Series)
                colours.push_back(series.Colour);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_EQ(colours[2], colours[3]);
    EXPECT_NE(colours[2], colours[0]);
    EXPECT_NE(colours[2], colours[1]);
}

}  // namespace
