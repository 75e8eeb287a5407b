// rq270ctl report against rq270-sim with moving inputs: what the PDF's text holds is what the
// module served (identity, every setting, the constants, each input's statistics over the
// trend), a reference marks exactly the items that differ, a read that fails is shown as not
// read with exit code 1, the PDF's plot is drawn and the HTML is well formed with one path per
// measured input and the technician's text escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "link/ConfigMemory.h"
#include "report/Document.h"
#include "report/HtmlReport.h"
#include "report/Statistics.h"
#include "tests/cli/CtlFixture.h"
#include "tests/cli/ReportFiles.h"
#include "tests/support/NumericLocale.h"

namespace ctl_test {
namespace {

using report::Language;
using report::NumberText;

class CtlReportTest : public CtlTest {
  protected:
    // The module with two inputs moving, a walk over the digital inputs and calibration
    // constants that are not all zero.
    void StartMovingModule() {
        StartModule({"--ain", "0=sine:4:3", "--ain", "1=ramp:3:2:1", "--din-walk", "0.2",
                     "--status", "0x72"});
        const CtlResult set = Ctl({"config", "set", "cal.2.voltage=-11", "cal.4.current=7",
                                   "ain.count=3", "ain.1.range=5V"});
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
    }
    CtlResult Report(const std::vector<std::string>& options) const {
        std::vector<std::string> command = {"report"};
        command.insert(command.end(), options.begin(), options.end());
        std::vector<std::string> environment = Environment();
        environment.push_back("LC_ALL=C");
        environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
        return CtlProcess::Run(Args(command), environment);
    }
    // The configuration memory as the module holds it now, through config backup.
    rqlink::ConfigImage ModuleImage() const {
        rqlink::ConfigImage image{};
        const std::array<int, 64> memory = Memory();
        for (std::size_t a = 0; a < image.size(); ++a)
            image[a] = static_cast<uint8_t>(memory[a] < 0 ? 0 : memory[a]);
        return image;
    }
    // Each analog input's readings as the module replied them, from its log.
    std::map<int, std::vector<double>> ServedAnalog() const {
        std::map<int, std::vector<double>> served;
        int channel = -1;
        static const std::regex request(" request address=7 command=0 channel=([0-9]+) ");
        static const std::regex reply(
            " reply address=7 status=0 extra=[0-9]+ data=(..) (..) (..) (..)$");
        for (const std::string& line : Lines(dir.Read("traffic.log"))) {
            std::smatch m;
            if (std::regex_search(line, m, request)) {
                channel = std::stoi(m[1]);
                continue;
            }
            if (channel >= 0 && channel < 6 && std::regex_search(line, m, reply)) {
                uint8_t b[4];
                for (int k = 0; k < 4; ++k)
                    b[k] = static_cast<uint8_t>(std::stoi(m[k + 1], nullptr, 16));
                // The report holds a reading in single precision, as the live window does.
                served[channel].push_back(static_cast<float>(DecodeValue(b[0], b[1], b[2], b[3])));
            }
            if (Contains(line, " reply ")) channel = -1;
        }
        return served;
    }
};

// A line of the PDF's text (pdftotext -layout) whose words start with `words` in order.
bool HasRow(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::vector<std::string> got;
        for (std::string w; in >> w;) got.push_back(w);
        if (got.size() >= words.size() && std::equal(words.begin(), words.end(), got.begin()))
            return true;
    }
    return false;
}

// Nothing runs over the frame of an A4 page: the body keeps its margins and ends above the
// footer, which keeps to its own line.
void ExpectWithinTheFrame(const std::vector<WordBox>& words) {
    ASSERT_FALSE(words.empty());
    for (const WordBox& w : words) {
        const bool footer = w.Top > 780;
        EXPECT_GE(w.Left, 45.0) << w.Text << " on page " << w.Page;
        EXPECT_LE(w.Right, 550.0) << w.Text << " on page " << w.Page;
        EXPECT_LE(w.Bottom, footer ? 815.0 : 787.0) << w.Text << " on page " << w.Page;
        EXPECT_GE(w.Top, 45.0) << w.Text << " on page " << w.Page;
    }
}

std::string Fixed(double value, int decimals) {
    return NumberText(value, decimals, Language::English);
}

TEST_P(CtlReportTest, PdfTextHoldsWhatTheModuleServed) {
    StartMovingModule();
    const CtlResult made = Report({dir.File("r.pdf"), "--trend", "1", "--lang", "en", "--site",
                                   "Pump station 3", "--technician", "Jiří Novák"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string text = PdfText(dir.File("r.pdf"));
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(Contains(text, "RQ-270 commissioning report"));
    EXPECT_TRUE(HasRow(text, {"module", "RQ-270", "v.1.03"}));
    EXPECT_TRUE(Contains(text, "Jiří Novák"));
    EXPECT_TRUE(HasRow(text, {"site", "Pump", "station", "3"}));
    EXPECT_TRUE(HasRow(text, {"address", "7"}));
    EXPECT_TRUE(HasRow(text, {"speed", std::to_string(speed), "Bd"}));
    // Every setting with the value the module holds, in the order of the table.
    const rqlink::ConfigImage image = ModuleImage();
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings())
        EXPECT_TRUE(HasRow(text, {s.Key, rqlink::SettingText(s, image)})) << s.Key;
    // The constants as numbers and as gain corrections: -11/1024 and 7/1024.
    EXPECT_TRUE(HasRow(text, {"AIN2", "voltage", "-11", "-1.074", "%"}));
    EXPECT_TRUE(HasRow(text, {"AIN4", "current", "7", "+0.684", "%"}));
    EXPECT_TRUE(HasRow(text, {"AIN0", "voltage", "0", "0.000", "%"}));
    // The measured inputs' statistics, from the replies the module sent; the rest not measured.
    const auto served = ServedAnalog();
    EXPECT_EQ(served.size(), 3u);
    const struct {
        int Input;
        const char* Range;
    } inputs[] = {{0, "+/-"}, {1, "+/-"}, {2, "+/-"}};
    for (const auto& [input, range] : inputs) {
        const std::vector<double>& values = served.at(input);
        ASSERT_GT(values.size(), 5u) << "AIN" << input << ": a second holds many passes";
        const report::Statistics s = report::StatisticsOf(values);
        const std::string ain = "AIN" + std::to_string(input);
        EXPECT_TRUE(HasRow(text, {ain, range, input == 1 ? "5V" : "10V", "V", Fixed(values[0], 2),
                                  "V", Fixed(s.Min, 2), "V", Fixed(s.Max, 2), "V", Fixed(s.Mean, 3),
                                  "V", Fixed(s.StdDev, 3), "V"}))
            << ain << " " << text;
    }
    EXPECT_GT(report::StatisticsOf(served.at(0)).StdDev, 0.0) << "the sine moved";
    for (const char* idle : {"AIN3", "AIN4", "AIN5"})
        EXPECT_TRUE(HasRow(text, {idle, "+/-", "10V", "V", "not", "measured"})) << idle;
    // Status 0x72: FN and ERR24 are faults; PWR and RST are not.
    EXPECT_TRUE(Contains(text, "status register: FN is set"));
    EXPECT_TRUE(Contains(text, "status register: ERR24 is set"));
    EXPECT_FALSE(Contains(text, "PWR is set"));
    EXPECT_TRUE(Contains(text, "Page 1 of "));
}

TEST_P(CtlReportTest, AReferenceMarksExactlyTheItemsThatDiffer) {
    StartMovingModule();
    const std::string backup = dir.File("as-found.txt");
    ASSERT_EQ(Ctl({"config", "backup", backup}).ExitCode, 0);
    std::string found = dir.Read("as-found.txt");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"ain.0.unit = V,mA", "ain.0.unit = %"},
             {"cal.2.voltage = -11", "cal.2.voltage = 3"}}) {
        const std::size_t at = found.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        found.replace(at, from.size(), to);
    }
    dir.Write("as-found.txt", found);
    const CtlResult made =
        Report({dir.File("r.pdf"), "--trend", "0", "--lang", "en", "--reference", backup});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string text = PdfText(dir.File("r.pdf"));
    std::set<std::string> marked;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::string star, key;
        if (in >> star >> key && star == "*" && rqlink::FindSetting(key) != nullptr)
            marked.insert(key);
    }
    EXPECT_EQ(marked, (std::set<std::string>{"ain.0.unit", "cal.2.voltage"}));
    EXPECT_TRUE(HasRow(text, {"*", "ain.0.unit", "V,mA", "%"}));
    EXPECT_TRUE(HasRow(text, {"*", "cal.2.voltage", "-11", "3"}));
    EXPECT_TRUE(HasRow(text, {"cal.4.current", "7", "7"})) << "an equal item shows both, unmarked";
    // In the narrow columns of a table with a reference, no setting's name and no value is
    // broken: each row holds its words whole, in either language.
    const rqlink::ConfigImage image = ModuleImage();
    const std::map<std::string, std::string> changed = {{"ain.0.unit", "%"},
                                                        {"cal.2.voltage", "3"}};
    for (const char* language : {"en", "cs"}) {
        SCOPED_TRACE(language);
        const CtlResult again = Report({dir.File(std::string("r-") + language + ".pdf"), "--trend",
                                        "0", "--lang", language, "--reference", backup});
        ASSERT_EQ(again.ExitCode, 0) << again.Err;
        const std::string both = PdfText(dir.File(std::string("r-") + language + ".pdf"));
        for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
            const auto other = changed.find(s.Key);
            const std::string value = rqlink::SettingText(s, image);
            std::vector<std::string> row = {s.Key, value,
                                            other == changed.end() ? value : other->second};
            if (other != changed.end()) row.insert(row.begin(), "*");
            EXPECT_TRUE(HasRow(both, row)) << s.Key;
        }
    }
    EXPECT_TRUE(Contains(text, "ain.0.unit differs from the reference: module V,mA, reference %"));
    EXPECT_TRUE(
        Contains(text, "cal.2.voltage differs from the reference: module -11, reference 3"));
}

TEST_P(CtlReportTest, AReferenceTheModuleAgreesWithIsNoFindingAndHasNoLegendOfDifferences) {
    StartMovingModule();
    const std::string backup = dir.File("as-left.txt");
    ASSERT_EQ(Ctl({"config", "backup", backup}).ExitCode, 0);
    const CtlResult made =
        Report({dir.File("r.pdf"), "--trend", "0", "--lang", "en", "--reference", backup});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string text = PdfText(dir.File("r.pdf"));
    EXPECT_TRUE(Contains(text, "The module agrees with the reference")) << text;
    EXPECT_FALSE(Contains(text, "differs from the reference")) << text;
}

TEST_P(CtlReportTest, AFailedReadIsShownAsNotReadAndExitsOne) {
    // The 30th reply is dropped, and the 31st, that of the same read asked once more: the 3
    // identity requests come first, then the configuration bytes in the table's order, so the
    // 27th byte is the one that fails.
    StartModule({"--drop-reply", "30", "--drop-reply", "31"});
    const uint8_t failing = rqlink::AllSettingAddresses().at(26);
    const rqlink::ConfigSetting* setting = nullptr;
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        const std::vector<uint8_t> a = rqlink::SettingAddresses(s);
        if (std::find(a.begin(), a.end(), failing) != a.end()) setting = &s;
    }
    ASSERT_NE(setting, nullptr);
    const CtlResult made = Report({dir.File("r.pdf"), "--trend", "0", "--lang", "en"});
    EXPECT_EQ(made.ExitCode, 1) << made.Err;
    EXPECT_TRUE(Contains(made.Err, "not read")) << made.Err;
    const std::string text = PdfText(dir.File("r.pdf"));
    ASSERT_FALSE(text.empty()) << "the report is written all the same";
    EXPECT_TRUE(HasRow(text, {setting->Key, "not", "read"})) << text;
    EXPECT_TRUE(Contains(text, setting->Key + " was not read:"));
    // Only that one: every other setting has its value.
    std::size_t notRead = 0;
    for (const std::string& line : Lines(text)) notRead += Contains(line, " was not read:") ? 1 : 0;
    EXPECT_EQ(notRead, 1u);
    EXPECT_TRUE(HasRow(text, {"ain.count", "6"}));
    EXPECT_TRUE(Contains(text, "the link was not clean: 2 of "))
        << "the timeouts are a finding too";
}

TEST_P(CtlReportTest, PdfPagesRenderWithThePlotDrawnFontsEmbeddedAndNothingCut) {
    StartMovingModule();
    for (const char* lang : {"cs", "en"}) {
        const std::string pdf = dir.File(std::string("r-") + lang + ".pdf");
        const CtlResult made = Report({pdf, "--trend", "1", "--lang", lang});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        const std::vector<WordBox> words = WordBoxes(pdf);
        const PlotArea area = FindPlotArea(words, std::string(lang) == "cs" ? "čas" : "time");
        ASSERT_GT(area.Page, 0) << lang << ": no plot's axis label found";
        const Raster page = RenderPage(pdf, area.Page);
        ASSERT_GT(page.Width, 0) << lang;
        // Coloured pixels are the series: grid, axes and text are grey or black.
        EXPECT_GT(page.ColouredIn(area.Left, area.Top, area.Right, area.Bottom), 200u) << lang;
        const std::size_t pages = PageCount(pdf);
        EXPECT_GE(pages, 2u);
        for (std::size_t p = 1; p <= pages; ++p)
            EXPECT_GT(RenderPage(pdf, static_cast<int>(p)).Inked(), 1000u) << lang << " page " << p;
        ExpectWithinTheFrame(words);
        std::string fonts;
        EXPECT_TRUE(AllFontsEmbedded(pdf, fonts)) << fonts;
        EXPECT_TRUE(Contains(fonts, "DejaVuSans")) << fonts;
        // The configuration runs over a page break with its header repeated.
        const std::string head =
            std::string(lang) == "cs" ? "položka hodnota význam" : "item value meaning";
        std::set<int> headed;
        for (std::size_t k = 2; k < words.size(); ++k) {
            if (words[k - 2].Text + " " + words[k - 1].Text + " " + words[k].Text == head)
                headed.insert(words[k].Page);
        }
        EXPECT_GE(headed.size(), 2u) << lang;
    }
}

TEST_P(CtlReportTest, ANoteLongerThanAPageFlowsOnWhole) {
    StartModule();
    std::string note;
    for (int k = 0; k < 3000; ++k) note += "word" + std::to_string(k) + " ";
    const CtlResult made =
        Report({dir.File("r.pdf"), "--trend", "0", "--lang", "en", "--note", note + "END"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::vector<WordBox> words = WordBoxes(dir.File("r.pdf"));
    ExpectWithinTheFrame(words);
    // Every word once, in order, over the pages it needs; then the rest of the report.
    int next = 0;
    bool ended = false;
    for (const WordBox& w : words) {
        if (w.Text.rfind("word", 0) == 0 && w.Text != "word") {
            EXPECT_EQ(w.Text, "word" + std::to_string(next)) << "on page " << w.Page;
            ++next;
        }
        ended = ended || w.Text == "END";
    }
    EXPECT_EQ(next, 3000);
    EXPECT_TRUE(ended);
    EXPECT_GE(PageCount(dir.File("r.pdf")), 8u);
    EXPECT_TRUE(HasRow(PdfText(dir.File("r.pdf")), {"cal.5.current", "0"}));
}

TEST_P(CtlReportTest, HtmlIsWellFormedWithOnePathPerMeasuredInput) {
    StartMovingModule();
    const std::string hostile = "<script>alert('x')</script> & \"quoted\"";
    const CtlResult made = Report({dir.File("r.html"), "--trend", "1", "--site", hostile, "--note",
                                   "</td></tr></table><img src=x>"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string html = dir.Read("r.html");
    HtmlCheck check = CheckHtml(html);
    EXPECT_TRUE(check.Error.empty()) << check.Error;
    EXPECT_EQ(check.Elements["svg"], 1u);
    EXPECT_EQ(check.Elements["path"], 3u) << "ain.count is 3";
    EXPECT_EQ(check.Elements["script"], 0u);
    EXPECT_EQ(check.Elements["img"], 0u);
    EXPECT_TRUE(
        Contains(html, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;quoted&quot;"));
    // Czech by default; nothing fetched from outside.
    EXPECT_TRUE(Contains(html, "<html lang=\"cs\">"));
    EXPECT_TRUE(Contains(html, "Protokol o uvedení do provozu modulu RQ-270"));
    EXPECT_FALSE(Contains(html, "http://") && !Contains(html, "http://www.w3.org/2000/svg"));
    EXPECT_FALSE(Contains(html, "https://"));
}

TEST_P(CtlReportTest, LanguageFollowsLangThenTheLocale) {
    StartModule();
    const struct {
        std::vector<std::string> Options;
        const char* Locale;
        const char* Title;
    } cases[] = {
        {{}, "C", "Protokol o uvedení do provozu modulu RQ-270"},
        {{"--lang", "en"}, "C", "RQ-270 commissioning report"},
        {{}, "en_GB.UTF-8", "RQ-270 commissioning report"},
        {{"--lang", "cs"}, "en_GB.UTF-8", "Protokol o uvedení do provozu modulu RQ-270"},
        {{"--lang", "en"}, kCommaLocale, "RQ-270 commissioning report"},
        {{}, kCommaLocale, "Protokol o uvedení do provozu modulu RQ-270"},
    };
    for (const auto& c : cases) {
        // One file, made again in each case.
        std::vector<std::string> command = {"report", dir.File("r.html"), "--trend", "0",
                                            "--force"};
        command.insert(command.end(), c.Options.begin(), c.Options.end());
        std::vector<std::string> environment = Environment();
        environment.push_back(std::string("LC_ALL=") + c.Locale);
        environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
        const CtlResult made = CtlProcess::Run(Args(command), environment);
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        EXPECT_TRUE(Contains(dir.Read("r.html"), c.Title)) << c.Locale;
    }
    // A locale with a decimal comma changes the report's texts, never the SVG's numbers.
    std::vector<std::string> comma = Environment();
    comma.push_back(std::string("LC_ALL=") + kCommaLocale);
    comma.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
    ASSERT_EQ(
        CtlProcess::Run(Args({"report", dir.File("r.html"), "--trend", "0.3", "--force"}), comma)
            .ExitCode,
        0);
    const std::string html = dir.Read("r.html");
    // std::regex recurses per character; a path of a thousand points is scanned by hand.
    std::size_t paths = 0;
    for (std::size_t at = html.find(" d=\""); at != std::string::npos;
         at = html.find(" d=\"", at + 1), ++paths) {
        const std::size_t from = at + 4;
        const std::string d = html.substr(from, html.find('"', from) - from);
        EXPECT_EQ(d.rfind('M', 0), 0u) << d.substr(0, 80);
        EXPECT_EQ(d.find_first_not_of("0123456789.- ML"), std::string::npos) << d.substr(0, 80);
    }
    EXPECT_EQ(paths, 6u);
    EXPECT_TRUE(Contains(html, "viewBox=\"0 0 700.0 "));
    // Without the Czech catalogue the default gives way to English, said on standard error;
    // Czech asked for fails.
    std::vector<std::string> bare = Environment();
    bare.push_back("LC_ALL=C");
    bare.push_back("RQ270_LOCALEDIR=" + dir.File("no-catalogues"));
    const CtlResult fallback =
        CtlProcess::Run(Args({"report", dir.File("r.html"), "--trend", "0", "--force"}), bare);
    EXPECT_EQ(fallback.ExitCode, 0) << fallback.Err;
    EXPECT_TRUE(Contains(fallback.Err, "the report is written in English")) << fallback.Err;
    EXPECT_TRUE(Contains(dir.Read("r.html"), "RQ-270 commissioning report"));
    const CtlResult czech = CtlProcess::Run(
        Args({"report", dir.File("r.html"), "--trend", "0", "--lang", "cs", "--force"}), bare);
    EXPECT_EQ(czech.ExitCode, 1);
    EXPECT_TRUE(Contains(czech.Err, "--lang en writes the report in English")) << czech.Err;

    const CtlResult wrong = Report({dir.File("r.txt")});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_TRUE(Contains(wrong.Err, "ends neither in .pdf nor in .html")) << wrong.Err;
    const CtlResult lang = Report({dir.File("r.pdf"), "--lang", "de"});
    EXPECT_EQ(lang.ExitCode, 2);
}

TEST_P(CtlReportTest, InputsOutOfRangeOrAtItsEndAreFindings) {
    // AIN0 is driven past +/- 10V (the module stops at 10 V), AIN1 lies inside 5V, AIN2 carries
    // 2 mA on 4-20mA (a broken loop), AIN3 reads 0 V, well inside.
    StartModule({"--ain", "0=12", "--ain", "1=2.5", "--ain", "2=0.002"});
    ASSERT_EQ(
        Ctl({"config", "set", "ain.1.range=5V", "ain.2.range=4-20mA", "ain.count=4"}).ExitCode, 0);
    const CtlResult made = Report({dir.File("r.pdf"), "--trend", "0.3", "--lang", "en"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string text = PdfText(dir.File("r.pdf"));
    EXPECT_TRUE(Contains(text, "AIN0 is at the end of its range -10 .. 10 V")) << text;
    EXPECT_TRUE(Contains(text, "AIN2 is outside its range 4 .. 20 mA (2.000 mA .. 2.000 mA)"))
        << text;
    for (const char* calm : {"AIN1 is", "AIN3 is"}) EXPECT_FALSE(Contains(text, calm)) << calm;
}

TEST_P(CtlReportTest, CtrlCDuringTheTrendEndsItWithoutAReport) {
    StartModule({"--ain", "0=sine:4:3"});
    CtlProcess ctl;
    std::vector<std::string> environment = Environment();
    environment.push_back("LC_ALL=C");
    ASSERT_TRUE(ctl.Start(Args({"report", dir.File("r.pdf"), "--trend", "60", "--lang", "en"}),
                          environment));
    // Well into the trend: the gathering before it takes far less than a second here.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ctl.Interrupt();
    const CtlResult r = ctl.Wait(10000);
    EXPECT_EQ(r.ExitCode, 130) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "interrupted while gathering; no report was written")) << r.Err;
    EXPECT_FALSE(std::ifstream(dir.File("r.pdf")).good());
}

INSTANTIATE_TEST_SUITE_P(Paths, CtlReportTest, ::testing::Values(Path::Udp, Path::Pty), PathName);

TEST(ReportHtml, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(report::HtmlEscaped("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(report::HtmlEscaped("Čerpací stanice"), "Čerpací stanice");
}

TEST(ReportStatistics, OfReadings) {
    const report::Statistics s = report::StatisticsOf({1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(s.Count, 4u);
    EXPECT_DOUBLE_EQ(s.Min, 1.0);
    EXPECT_DOUBLE_EQ(s.Max, 4.0);
    EXPECT_DOUBLE_EQ(s.Mean, 2.5);
    EXPECT_DOUBLE_EQ(s.StdDev, std::sqrt(1.25));
    // A large offset does not swallow the spread.
    const report::Statistics offset = report::StatisticsOf({1e9 + 1, 1e9 + 3});
    EXPECT_DOUBLE_EQ(offset.StdDev, 1.0);
    EXPECT_EQ(report::StatisticsOf({}).Count, 0u);
}

}  // namespace
}  // namespace ctl_test
