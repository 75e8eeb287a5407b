// The report's note keeps the lines it was typed in, in the PDF (as a reader's tool extracts
// its text) and in the HTML, whichever line ends it came with; any other control byte is
// still written as \xNN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CtlFixture.h"
#include "tests/cli/ReportFiles.h"

namespace ctl_test {
namespace {

class CtlReportNote : public CtlTest {};

// The lines of `text` that hold one of `words`, as the layout put them.
std::vector<std::string> LinesWith(const std::string& text, const std::vector<std::string>& words) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        for (const std::string& word : words) {
            if (!Contains(line, word)) continue;
            found.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
            break;
        }
    }
    return found;
}

TEST_P(CtlReportNote, TheNotesLinesStayLinesInThePdfAndTheHtml) {
    StartModule();
    const struct {
        const char* Name;
        std::string Note;
    } cases[] = {
        {"LF", "first alpha\nsecond beta\nthird gamma"},
        {"CRLF", "first alpha\r\nsecond beta\r\nthird gamma"},
        {"CR", "first alpha\rsecond beta\rthird gamma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* file : {"r.pdf", "r.html"}) {
            std::vector<std::string> environment = Environment();
            environment.push_back("LC_ALL=C");
            environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
            const CtlResult made =
                CtlProcess::Run(Args({"report", dir.File(file), "--trend", "0", "--lang", "en",
                                      "--force", "--note", c.Note}),
                                environment);
            ASSERT_EQ(made.ExitCode, 0) << made.Err;
        }
        const std::string text = PdfText(dir.File("r.pdf"));
        ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
        EXPECT_EQ(text.find("\\x0"), std::string::npos) << text;
        const std::vector<std::string> lines = LinesWith(text, {"alpha", "beta", "gamma"});
        ASSERT_EQ(lines.size(), 3u) << text;
        // The first beside its label, the others under it, each a line of its own.
        const std::size_t column = lines[0].find("first alpha");
        EXPECT_EQ(lines[0].rfind("note ", 0), 0u) << text;
        EXPECT_EQ(lines[0].substr(column), "first alpha") << text;
        EXPECT_EQ(lines[1], std::string(column, ' ') + "second beta") << text;
        EXPECT_EQ(lines[2], std::string(column, ' ') + "third gamma") << text;

        const std::string html = dir.Read("r.html");
        EXPECT_TRUE(CheckHtml(html).Error.empty()) << CheckHtml(html).Error;
        EXPECT_TRUE(Contains(html, "<td>first alpha<br>second beta<br>third gamma</td>")) << html;
    }
    // Other control bytes of a note are still shown, never passed on.
    std::vector<std::string> environment = Environment();
    environment.push_back("LC_ALL=C");
    const CtlResult made = CtlProcess::Run(Args({"report", dir.File("t.html"), "--trend", "0",
                                                 "--lang", "en", "--note", "tab\there\x1b[31m"}),
                                           environment);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_TRUE(Contains(dir.Read("t.html"), "<td>tab\\x09here\\x1B[31m</td>"));
}

INSTANTIATE_TEST_SUITE_P(Udp, CtlReportNote, ::testing::Values(Path::Udp), PathName);

}  // namespace
}  // namespace ctl_test
