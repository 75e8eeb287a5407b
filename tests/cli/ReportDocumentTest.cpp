// The report's document made from records built by hand (and one gathered from the in-process
// module): the plot's value axis, the findings of the status register and of a trend with
// failed readings, the thinning of a long trend, and the inputs measured when their number
// could not be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/ResultCodes.h"
#include "link/ConfigMemory.h"
#include "link/Txxx417.h"
#include "protocol/ConfigMap.h"
#include "report/Document.h"
#include "report/Gather.h"
#include "report/Language.h"
#include "report/PdfReport.h"
#include "report/PlotScale.h"
#include "service/ModuleLink.h"
#include "tests/cli/ReportFiles.h"
#include "tests/support/InProcessLinkTest.h"
#include "tests/support/TempDir.h"

namespace {

// The document in English, whatever language another test of the process chose.
report::Document English(const report::ReportRecord& record) {
    std::string error;
    EXPECT_TRUE(report::UseLanguage(report::Language::English, error)) << error;
    return report::MakeDocument(record, report::Language::English);
}

// A record read whole: identity, every byte, no input measured, clean signals.
report::ReportRecord ReadWhole() {
    report::ReportRecord record;
    record.IdentityRead.Ok = true;
    for (report::Outcome& byte : record.Bytes) byte.Ok = true;
    record.DinRead.Ok = true;
    record.StatusRead.Ok = true;
    return record;
}

const report::Block* BlockOf(const report::Document& document, report::Block::Kind kind) {
    for (const report::Block& block : document.Blocks)
        if (block.What == kind) return &block;
    return nullptr;
}

std::vector<std::string> Findings(const report::ReportRecord& record) {
    const report::Document document = English(record);
    const report::Block* findings = BlockOf(document, report::Block::Findings);
    EXPECT_NE(findings, nullptr);
    return findings == nullptr ? std::vector<std::string>() : findings->Items;
}

TEST(ReportPlotScale, TheValueAxisCoversEveryValueWithRoundEnds) {
    struct Case {
        double low, high;
        double axisLow, axisHigh, step;
        int decimals;
    };
    const Case cases[] = {
        {0, 9.7, 0, 10, 2, 0},           // the top rounded up to a step
        {-3.2, 4.1, -4, 6, 2, 0},        // both ends beyond the values
        {4.0, 20.0, 0, 20, 5, 0},        // a top on a step stays
        {0.12, 0.47, 0.1, 0.5, 0.1, 1},  // decimals of the step
        {-12.5, -0.3, -15, 0, 5, 0},     // all below zero
        {0, 1001, 0, 1200, 200, 0},      // just above a step
        {5, 5, 4, 6, 0.5, 1},            // a flat line gets a band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const report::Axis axis = report::AxisOver(c.low, c.high, 6);
        EXPECT_DOUBLE_EQ(axis.Low, c.axisLow);
        EXPECT_DOUBLE_EQ(axis.High, c.axisHigh);
        EXPECT_DOUBLE_EQ(axis.Step, c.step);
        EXPECT_EQ(axis.Decimals, c.decimals);
        EXPECT_GE(axis.High, c.high) << "the top below the highest value";
        EXPECT_LE(axis.Low, c.low);
        ASSERT_FALSE(axis.Ticks.empty());
        EXPECT_DOUBLE_EQ(axis.Ticks.front(), c.axisLow);
        EXPECT_NEAR(axis.Ticks.back(), c.axisHigh, c.step * 1e-9);
    }
    // Over a plot: the highest value of every series.
    report::Plot plot;
    plot.Series.push_back({"AIN0 [V]", {0, 1, 2}, {0.2, 3.0, 1.0}});
    plot.Series.push_back({"AIN1 [mA]", {0, 1, 2}, {4.0, 9.7, 5.0}});
    const report::Axis axis = report::ValueAxis(plot);
    EXPECT_DOUBLE_EQ(axis.Low, 0);
    EXPECT_DOUBLE_EQ(axis.High, 10);
}

TEST(ReportFindings, PowerOnAndResetInTheStatusRegisterAreNoFindings) {
    struct Case {
        const char* name;
        uint32_t status;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"Clean", 0, {}},
        {"Reset", 1u << 5, {}},
        {"PowerOn", 1u << 4, {}},
        {"ResetAndPowerOn", 1u << 4 | 1u << 5, {}},
        {"ResetAndAFault", 1u << 5 | 1u << 6, {"status register: ERR24 is set"}},
        {"AnUnnamedBit", 1u << 9, {"status register: 9 --- is set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::ReportRecord record = ReadWhole();
        record.Status = c.status;
        EXPECT_EQ(Findings(record), c.findings);
    }
    report::ReportRecord reset = ReadWhole();
    reset.Status = 1u << 5;
    const report::Document document = English(reset);
    const report::Block* findings = BlockOf(document, report::Block::Findings);
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(findings->Text, "No findings.");
}

TEST(ReportFindings, FailedReadingsOfTheTrendAreCountedOfAllReadings) {
    report::ReportRecord record = ReadWhole();
    report::AnalogInput& input = record.Ain[2];
    input.Active = true;
    input.Current.Ok = true;
    input.Samples.assign(97, 1.0);
    for (int k = 0; k < 97; ++k) input.Times.push_back(0.1 * k);
    input.FailedSamples = 3;
    input.Stats = report::StatisticsOf(input.Samples);
    EXPECT_EQ(Findings(record),
              (std::vector<std::string>{"AIN2: 3 of 100 readings of the trend failed"}));
}

// A trend far longer than the plot's points: its single highest and lowest readings are
// among the points drawn, each at its own time.
TEST(ReportPlot, ALongTrendKeepsItsOneSpikeAndItsOneDip) {
    struct Case {
        const char* name;
        std::size_t at;
        double value;
    };
    const Case cases[] = {
        {"Spike", 6543, 9.5},
        {"Dip", 2718, -7.25},
        {"SpikeFirst", 0, 8.0},
        {"SpikeLast", 9999, 8.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::ReportRecord record = ReadWhole();
        report::AnalogInput& input = record.Ain[0];
        input.Active = true;
        input.Current.Ok = true;
        input.Unit = "V";
        for (int k = 0; k < 10000; ++k) {
            input.Samples.push_back(1.0 + 0.001 * (k % 7));
            input.Times.push_back(0.01 * k);
        }
        input.Samples[c.at] = c.value;
        input.Stats = report::StatisticsOf(input.Samples);
        record.TrendSpan = 100;
        const report::Document document = English(record);
        const report::Block* plot = BlockOf(document, report::Block::PlotOf);
        ASSERT_NE(plot, nullptr);
        ASSERT_EQ(plot->Chart.Series.size(), 1u);
        const report::PlotSeries& series = plot->Chart.Series[0];
        ASSERT_EQ(series.Values.size(), series.Times.size());
        EXPECT_LE(series.Values.size(), 1600u) << "thinned";
        const auto found = std::find(series.Values.begin(), series.Values.end(), c.value);
        ASSERT_NE(found, series.Values.end());
        EXPECT_DOUBLE_EQ(series.Times[static_cast<std::size_t>(found - series.Values.begin())],
                         0.01 * static_cast<double>(c.at));
        // The other extreme of the quiet readings is kept too.
        const double other = c.value > 1 ? 1.0 : 1.0 + 0.001 * 6;
        EXPECT_NE(std::find(series.Values.begin(), series.Values.end(), other),
                  series.Values.end());
        EXPECT_TRUE(std::is_sorted(series.Times.begin(), series.Times.end()));
    }
}

// Volts and milliamperes never share an axis: a plot for each unit, in the order the inputs
// come, each input in its own colour whichever plot it is in.
TEST(ReportPlot, EachUnitHasAPlotOfItsOwn) {
    report::ReportRecord record = ReadWhole();
    const char* units[] = {"V", "mA", "V", "%"};
    for (int i = 0; i < 4; ++i) {
        report::AnalogInput& input = record.Ain[static_cast<std::size_t>(i)];
        input.Active = true;
        input.Current.Ok = true;
        input.Unit = units[i];
        input.Samples = {1.0 + i, 2.0 + i};
        input.Times = {0, 1};
        input.Stats = report::StatisticsOf(input.Samples);
    }
    record.TrendSpan = 1;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::size_t>>>> plots;
    for (const report::Block& block : English(record).Blocks) {
        if (block.What != report::Block::PlotOf) continue;
        plots.push_back({block.Chart.YLabel, {}});
        for (const report::PlotSeries& series : block.Chart.Series)
            plots.back().second.push_back({series.Name, series.Colour});
    }
    using Series = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(plots, (std::vector<std::pair<std::string, Series>>{
                         {"value [V]", {{"AIN0 [V]", 0}, {"AIN2 [V]", 2}}},
                         {"value [mA]", {{"AIN1 [mA]", 1}}},
                         {"value [%]", {{"AIN3 [%]", 3}}}}));
}

// The outputs at power-on: the logic state of dout.initial and the terminals' state, which
// dout.negation inverts bit by bit; without the negation the terminals are not guessed.
TEST(ReportOutputs, TheTerminalsAtPowerOnAreTheInitialStateWithTheNegationApplied) {
    struct Case {
        const char* name;
        uint32_t initial, negation;
        bool negationRead;
        std::vector<std::string> paragraphs;
    };
    const Case cases[] = {
        {"NoneNegated",
         0x00000005,
         0,
         true,
         {"logic state (dout.initial): word 0x00000005",
          "terminal state (dout.initial with dout.negation): word 0x00000005"}},
        {"AllNegated",
         0x00000005,
         0xFFFFFFFF,
         true,
         {"logic state (dout.initial): word 0x00000005",
          "terminal state (dout.initial with dout.negation): word 0xFFFFFFFA"}},
        {"SomeNegated",
         0x80000001,
         0x00000003,
         true,
         {"logic state (dout.initial): word 0x80000001",
          "terminal state (dout.initial with dout.negation): word 0x80000002"}},
        {"NegationNotRead",
         0x80000001,
         0,
         false,
         {"logic state (dout.initial): word 0x80000001",
          "terminal state: not known, the negation (dout.negation) was not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::ReportRecord record = ReadWhole();
        rqlink::SetConfigWord(record.Image, kDoutInitialAddress, c.initial);
        rqlink::SetConfigWord(record.Image, kDoutNegationAddress, c.negation);
        if (!c.negationRead) record.Bytes[kDoutNegationAddress + 3].Ok = false;
        const report::Document document = English(record);
        std::vector<std::string> said;
        bool outputs = false;
        for (const report::Block& block : document.Blocks) {
            if (block.What == report::Block::Heading) outputs = block.Text == "Digital outputs";
            if (outputs && block.What == report::Block::Paragraph &&
                block.Text.find("state") != std::string::npos)
                said.push_back(block.Text);
        }
        EXPECT_EQ(said, c.paragraphs);
    }
}

// A column narrower than a setting's name or a hexadecimal word: the PDF widens it from a
// column with room rather than break inside the word, and breaks long values between words.
TEST(ReportPdf, WordsAreNeverBrokenWhereAColumnIsNarrow) {
    report::Document document;
    document.Lang = report::Language::English;
    document.PagePattern = "Page %s of %s";
    report::Block table{report::Block::TableOf, "", {}, {}, {}};
    table.Data.Header = {"item", "value", "meaning"};
    table.Data.Widths = {0.06, 0.06, 0.88};
    const std::string list = "0xFFFFFFFF, 0x00000001, 0x80000000, 0x7FFFFFFF, 0x12345678";
    table.Data.Rows = {{"dout.negation", "0xFFFFFFFF", "the outputs' negation"},
                       {"cal.5.current", list, "a list of words"}};
    table.Data.Marked = {true, false};
    document.Blocks.push_back(table);
    std::string pdf;
    std::string error;
    ASSERT_TRUE(report::PdfReport(document, pdf, error)) << error;
    TempDir dir;
    dir.Write("t.pdf", pdf);
    std::vector<std::string> words;
    for (const ctl_test::WordBox& box : ctl_test::WordBoxes(dir.File("t.pdf")))
        words.push_back(box.Text);
    for (const char* whole : {"dout.negation", "cal.5.current", "0xFFFFFFFF,", "0x12345678"})
        EXPECT_TRUE(std::find(words.begin(), words.end(), whole) != words.end()) << whole;
    for (const std::string& word : words)
        EXPECT_EQ(word.find('-'), std::string::npos) << "no hyphen of a broken word: " << word;
}

class ReportGatherInProcess : public InProcessLinkTest {};

// ain.count that cannot be read: all six inputs are measured, not none, and the finding says
// why.
TEST_F(ReportGatherInProcess, AnUnreadInputCountMeasuresAllSixInputs) {
    OpenLink();
    module.Model().SetConfigByte(kAinCountAddress, 2);
    report::ReportRequest request;
    request.TrendSeconds = 0;
    const auto gather = [&] {
        ctl::ModuleLink link(data);
        link.UseOpenLink(data.LinkHandle);
        return report::Gather(link, request, {});
    };
    // Where the count is read among the gathering's requests.
    const report::ReportRecord clean = gather();
    const std::vector<sim::Request> sent = module.Requests();
    const auto count =
        std::find(sent.begin(), sent.end(), test_support::ReadConfigRecord(kAinCountAddress));
    ASSERT_NE(count, sent.end());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(clean.Ain[i].Active, i < 2) << "AIN" << i;

    module.ClearLog();
    module.FailRequestAt(static_cast<int>(count - sent.begin()) + 1, drivers::rcRefused);
    const report::ReportRecord record = gather();
    EXPECT_FALSE(record.Bytes[kAinCountAddress].Ok);
    std::vector<uint8_t> channels;
    for (const sim::Request& r : module.Requests())
        if (r.Command == ReadChannel && r.Channel < 6) channels.push_back(r.Channel);
    EXPECT_EQ(channels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("AIN" + std::to_string(i));
        EXPECT_TRUE(record.Ain[i].Active);
        EXPECT_TRUE(record.Ain[i].Current.Ok);
        EXPECT_EQ(record.Ain[i].Samples.size(), 1u);
    }
    const std::vector<std::string> findings = Findings(record);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rfind("ain.count was not read: ", 0), 0u) << findings[0];
}

}  // namespace
