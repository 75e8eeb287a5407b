// A recording read back: the studio's form and rq270ctl's, with and without the seconds
// column, comments, gaps and line ends of either kind; and every other form refused with its
// line and why.
#include <gtest/gtest.h>

#include <string>

#include "link/AinCsv.h"
#include "studio/RecordingFile.h"
#include "tests/support/TempDir.h"

namespace {

using studio::ParseRecording;
using studio::Recording;
using studio::RecordingError;
using studio::RecordingModule;

// Eight columns: the time, the seconds and the six inputs, each with its unit in brackets. It has
// no line end of its own, so every text built from it adds "\n" before its first row.
const std::string kHeader = "time,seconds,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]";

TEST(RecordingFile, TheStudiosRecordingReadsBackWithItsModuleTimesValuesAndGaps) {
    // Four data rows, of which the one at 0.2 s has six empty values. The comment line in the
    // middle of the data must be skipped without ending the recording or counting as a row.
    const std::string text =
        "# module: RQ-270   v.1.03; address: 7; site: Hala 3, linka 2\n" + kHeader +
        "\n"
        "2027-01-03T15:12:27.125+01:00,0,1.25,4.000,20.0,0.00,0.00,-0.50\n"
        "2027-01-03T15:12:27.225+01:00,0.1000234,1.30,4.125,20.5,0.00,0.00,-0.50\n"
        "# a note someone added\n"
        "2027-01-03T15:12:27.325+01:00,0.2,,,,,,\n"
        "2027-01-03T15:12:29.000+01:00,1.875,1.35,4.250,21.0,0.00,0.00,-0.50\n";
    Recording r;
    RecordingError error;
    ASSERT_TRUE(ParseRecording(text, r, error)) << error.Line << ": " << error.Why;
    // The run of spaces inside the identity comes back unchanged. The site below contains a comma,
    // which is no separator here: the fields of the module's line are parted by ';'.
    EXPECT_EQ(r.Module.Identity, "RQ-270   v.1.03");
    EXPECT_EQ(r.Module.Address, 7);
    EXPECT_EQ(r.Module.Site, "Hala 3, linka 2");
    EXPECT_TRUE(r.HasSecondsColumn);
    EXPECT_EQ(r.Units[0], "V");
    EXPECT_EQ(r.Units[1], "mA");
    EXPECT_EQ(r.Units[2], "%");
    // The row without values becomes no sample; it is counted in GapRows alone, so four data rows
    // give three samples. This is an ASSERT because the checks below index the store up to sample
    // 2.
    ASSERT_EQ(r.Store.Size(), 3u);
    EXPECT_EQ(r.Rows, 3u);
    EXPECT_EQ(r.GapRows, 1u);
    // The seconds exactly as written, the gap between the second and third sample.
    EXPECT_EQ(r.Store.Time(1), 0.1000234);
    // Sample 2 is the row at 1.875 s, not the one at 0.2 s, since the empty row takes no index. It
    // leaves its trace only as the gap before this sample.
    EXPECT_EQ(r.Store.Time(2), 1.875);
    EXPECT_FALSE(r.Store.GapBefore(1));
    EXPECT_TRUE(r.Store.GapBefore(2));
    // The input comes first and the sample second: input 1 of sample 1 is the "4.125" of the
    // second data row.
    EXPECT_FLOAT_EQ(r.Store.Ain(1, 1), 4.125f);
    EXPECT_FLOAT_EQ(r.Store.Ain(5, 0), -0.5f);
    // Each value's decimals as the file gives them.
    EXPECT_EQ(r.Store.Decimals(0, 0), 2);
    // Trailing zeros count: "4.000" has three decimals although its value is a whole number, so
    // the precision can't be worked out from the stored float.
    EXPECT_EQ(r.Store.Decimals(1, 0), 3);
    EXPECT_EQ(r.Store.Decimals(2, 0), 1);
    // The first row's moment: 14:12:27.125 UTC.
    EXPECT_EQ(r.FirstMillis, 1798985547125);
    EXPECT_EQ(r.FirstSeconds, 0);
}

// rq270ctl's file, and one written before the seconds column (times from the time column),
// with the line ends of another system.
TEST(RecordingFile, Rq270ctlsFileAndOneWithoutSecondsRead) {
    const struct {
        const char* what;
        std::string text;
        bool seconds;
    } cases[] = {
        {"rq270ctl read ain --csv",
         kHeader + "\n2027-01-03T15:12:27.125+01:00,0.25,1.25,4.000,20.0,0.00,0.00,-0.50\n"
                   "2027-01-03T15:12:28.125+01:00,1.2500001,1.25,4.000,20.0,0.00,0.00,-0.50\n",
         true},
        {"without seconds, CRLF",
         "time,AIN0 [V],AIN1 [mA],AIN2 [%],AIN3 [V],AIN4 [V],AIN5 [V]\r\n"
         "2027-01-03T15:12:27.125+01:00,1.25,4.000,20.0,0.00,0.00,-0.50\r\n"
         "2027-01-03T15:12:28.125+01:00,1.25,4.000,20.0,0.00,0.00,-0.50\r\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recording r;
        RecordingError error;
        ASSERT_TRUE(ParseRecording(c.text, r, error)) << error.Line << ": " << error.Why;
        // Neither text has a module line, and the recording is accepted all the same with its
        // module left unknown.
        EXPECT_FALSE(r.Module.Known());
        EXPECT_EQ(r.HasSecondsColumn, c.seconds);
        ASSERT_EQ(r.Store.Size(), 2u);
        // Written seconds are taken as they stand and not shifted to start at zero, so the first
        // sample stays at 0.25. Without the column the first row is 0, and the second is the
        // difference of the time column: 15:12:28.125 less 15:12:27.125 is 1.0.
        EXPECT_EQ(r.Store.Time(0), c.seconds ? 0.25 : 0.0);
        EXPECT_EQ(r.Store.Time(1), c.seconds ? 1.2500001 : 1.0);
        // AIN5 is the last column, so in the CRLF case its header cell is the one next to the
        // '\r', which must not end up in the unit.
        EXPECT_EQ(r.Units[5], "V");
    }
}

TEST(RecordingFile, AFileOfAnotherFormIsRefusedWithItsLineAndWhy) {
    // A good row that the cases below damage in one place: cut at its last comma it has 7 columns,
    // and from its first comma on it takes "yesterday" as its time.
    const std::string row = "2027-01-03T15:12:27.125+01:00,0,1.25,4.000,20.0,0.00,0.00,-0.50";
    const struct {
        const char* what;
        std::string text;
        std::size_t line;
        const char* why;
    } cases[] = {
        {"empty", "", 0, "soubor je prázdný"},
        {"comments only", "# module: X; address: 1; site: \n", 0, "soubor nemá hlavičku"},
        {"a backup file", "# RQ-270 configuration backup\n[config]\n0=0\n", 2,
         "hlavička nezačíná sloupcem „time“, ale „[config]“"},
        {"rq270ctl read din", "time,seconds,DIN word,DIN0\n", 1,
         "sloupec 3 hlavičky je „DIN word“, ne „AIN0 [jednotka]“"},
        {"fleet read ain", "module,time,AIN0,AIN0 unit\n", 1,
         "hlavička nezačíná sloupcem „time“, ale „module“"},
        {"a unit without brackets", "time,seconds,AIN0 V,AIN1 [V]\n", 1,
         "sloupec 3 hlavičky je „AIN0 V“"},
        {"inputs out of order", "time,seconds,AIN1 [V],AIN0 [V]\n", 1,
         "sloupec 3 hlavičky je „AIN1 [V]“, ne „AIN0 [jednotka]“"},
        {"five inputs", "time,seconds,AIN0 [V],AIN1 [V],AIN2 [V],AIN3 [V],AIN4 [V]\n", 1,
         "hlavička má 7 sloupců, záznam analogových vstupů jich má 8"},
        {"a column too many", kHeader + "\n" + row + ",1\n", 2, "řádek má 9 sloupců, hlavička 8"},
        {"a column too few", kHeader + "\n" + row.substr(0, row.rfind(',')) + "\n", 2,
         "řádek má 7 sloupců, hlavička 8"},
        {"a time that is none",
         kHeader + "\n" + row + "\n" + "yesterday" + row.substr(row.find(',')), 3,
         "čas „yesterday“ není místní čas ISO 8601"},
        {"a date that does not exist", kHeader + "\n2027-02-30T10:00:00.000+01:00,0,1,1,1,1,1,1\n",
         2, "čas „2027-02-30T10:00:00.000+01:00“ není místní čas ISO 8601"},
        {"seconds that are no number", kHeader + "\n2027-01-03T15:12:27.125+01:00,1s,1,1,1,1,1,1\n",
         2, "sekundy „1s“ nejsou číslo"},
        {"negative seconds", kHeader + "\n2027-01-03T15:12:27.125+01:00,-1,1,1,1,1,1,1\n", 2,
         "sekundy „-1“ jsou záporné"},
        {"seconds beyond any recording",
         kHeader + "\n2027-01-03T15:12:27.125+01:00,1e300,1,1,1,1,1,1\n", 2,
         "sekundy „1e300“ jsou víc než 30 let záznamu"},
        {"time going back",
         kHeader + "\n" + row + "\n2027-01-03T15:12:28.125+01:00,2,1,1,1,1,1,1\n" +
             "2027-01-03T15:12:29.125+01:00,1.5,1,1,1,1,1,1\n",
         4, "čas jde zpět: 1.5 s po 2 s"},
        {"a value with a comma's half",
         kHeader + "\n2027-01-03T15:12:27.125+01:00,0,1;25,1,1,1,1,1\n", 2,
         "AIN0: „1;25“ není číslo"},
        {"not a number", kHeader + "\n2027-01-03T15:12:27.125+01:00,0,1,1,1,nan,1,1\n", 2,
         "AIN3: „nan“ není číslo"},
        {"one value missing", kHeader + "\n2027-01-03T15:12:27.125+01:00,0,1,1,,1,1,1\n", 2,
         "AIN2 nemá hodnotu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recording r;
        RecordingError error;
        EXPECT_FALSE(ParseRecording(c.text, r, error));
        EXPECT_EQ(error.Line, c.line);
        // rfind from position 0 can match only at the very start, so the table may give just the
        // beginning of a message.
        EXPECT_EQ(error.Why.rfind(c.why, 0), 0u) << error.Why;
        // Nothing of a refused file is kept.
        EXPECT_TRUE(r.Store.Empty());
    }
}

TEST(RecordingFile, AFolderOrAMissingFileIsRefusedAsAWhole) {
    // Nothing is created in the folder, so "none.csv" is missing, while the empty name is expected
    // to lead to the folder itself.
    TempDir dir;
    const struct {
        std::string path;
        const char* why;
    } cases[] = {{dir.File("none.csv"), "soubor neexistuje"}, {dir.File(""), "složka"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Recording r;
        RecordingError error;
        EXPECT_FALSE(studio::ReadRecording(c.path, r, error));
        EXPECT_EQ(error.Line, 0u);
        // Found anywhere in the message, unlike the refusals above, which must begin with the
        // expected words.
        EXPECT_NE(error.Why.find(c.why), std::string::npos) << error.Why;
    }
}

// The module's line reads back what was written, a ';' of a value turned into a ','.
TEST(RecordingFile, TheModulesLineReadsBack) {
    // The module as written, then as it must read back. A line break in the site turns into a
    // space, because the module has a single line and the rest would otherwise land on a line
    // without '#'. The addresses -1 and 255 both survive.
    const struct {
        RecordingModule module;
        RecordingModule read;
    } cases[] = {
        {{"RQ-270   v.1.03", 1, ""}, {"RQ-270   v.1.03", 1, ""}},
        {{"RQ-270", -1, "Hala 3; linka 2"}, {"RQ-270", -1, "Hala 3, linka 2"}},
        {{"", 255, "a\nb"}, {"", 255, "a b"}},
    };
    for (const auto& c : cases) {
        const std::string line = studio::RecordingModuleLine(c.module);
        SCOPED_TRACE(line);
        RecordingModule read;
        ASSERT_TRUE(studio::ParseRecordingModuleLine(line, read));
        EXPECT_EQ(read.Identity, c.read.Identity);
        EXPECT_EQ(read.Address, c.read.Address);
        EXPECT_EQ(read.Site, c.read.Site);
    }
    RecordingModule none;
    // One past the 255 accepted above. The second text is a comment too, but not a module's line,
    // so a leading '#' is not enough.
    EXPECT_FALSE(studio::ParseRecordingModuleLine("# module: X; address: 256; site: ", none));
    EXPECT_FALSE(studio::ParseRecordingModuleLine("# RQ-270 configuration backup", none));
}

// The seconds column holds every digit of its number and reads back as the same one.
TEST(RecordingFile, TheSecondsTextKeepsEveryDigit) {
    // 1e-7 must be written out in full, without an exponent. 86400.123456789 needs 14 significant
    // digits; a stream's default of six would leave 86400.1.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0"},
                 {0.1, "0.1"},
                 {0.1000234, "0.1000234"},
                 {3600.25, "3600.25"},
                 {1e-7, "0.0000001"},
                 {86400.123456789, "86400.123456789"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rqlink::CsvSecondsText(c.seconds), c.text);
        // Compared exactly, with no tolerance: the text must lead back to the very same double.
        EXPECT_EQ(std::stod(rqlink::CsvSecondsText(c.seconds)), c.seconds);
    }
    // The new column goes right after the time, whatever columns follow; here it is a header of
    // the digital inputs.
    EXPECT_EQ(rqlink::WithSecondsColumn("time,DIN word"), "time,seconds,DIN word");
}

}  // namespace
