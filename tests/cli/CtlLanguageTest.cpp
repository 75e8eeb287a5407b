// rq270ctl and rq270-sim in the user's language: under cs_CZ.UTF-8 their messages come from the
// Czech catalogue the build compiled (found through RQ270_LOCALEDIR), under C they are English,
// the texts of the libraries' result codes included. What is written for programs (the
// backup file, CSV, JSON) is the same whatever the locale.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "tests/cli/CtlFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NumericLocale.h"

namespace ctl_test {
namespace {

const char* const kLocales[] = {"C", kCommaLocale};

class CtlLanguageTest : public CtlTest {
  protected:
    std::vector<std::string> In(const char* locale) const {
        std::vector<std::string> environment = Environment();
        environment.push_back(std::string("LC_ALL=") + locale);
        environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
        return environment;
    }
    CtlResult CtlIn(const char* locale, const std::vector<std::string>& command) const {
        return CtlProcess::Run(Args(command), In(locale));
    }
};

// One case: the command line (the link's options are added unless `link` is false), the exit
// code, and the beginning of its standard error or output under C and under cs_CZ.UTF-8.
struct MessageCase {
    const char* Name;
    std::vector<std::string> Command;
    bool Link;
    int ExitCode;
    bool OnOutput;  // the message is on standard output, not standard error
    std::string Said[2];
};

TEST_P(CtlLanguageTest, MessagesAreCzechUnderACzechLocaleAndEnglishUnderC) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    StartModule();
    const std::string backup = dir.File("backup.txt");
    // Over UDP the module answers no other address; on the pseudo-terminal no other speed.
    const std::vector<std::string> silent =
        GetParam() == Path::Udp ? std::vector<std::string>{"--address", "8", "info"}
                                : std::vector<std::string>{"--baud", "9600", "info"};
    const std::string where = GetParam() == Path::Udp ? "8, 19200 Bd" : "7, 9600 Bd";
    // Through the LAN converter the silence may be the converter's too.
    const std::string noReply =
        GetParam() == Path::Udp
            ? "modul neodpověděl v nastaveném čase (nebo neodpovídá LAN konvertor; po síti to "
              "nelze rozlišit)"
            : "modul neodpověděl v nastaveném čase";
    const std::string noReplyEnglish =
        GetParam() == Path::Udp
            ? "the module did not answer within the time set (or the LAN converter did not: on "
              "the network the two cannot be told apart)"
            : "the module did not answer within the time set";
    const std::string settings = std::to_string(rqlink::ConfigSettings().size());
    // A usage error ends with where to read more.
    const std::string kTry[] = {"Try rq270ctl --help, or rq270ctl COMMAND --help.\n",
                                "Zkuste rq270ctl --help nebo rq270ctl PŘÍKAZ --help.\n"};
    const MessageCase cases[] = {
        {"unknown command",
         {"bogus"},
         false,
         2,
         false,
         {"rq270ctl: unknown command \"bogus\"\n" + kTry[0],
          "rq270ctl: neznámý příkaz \"bogus\"\n" + kTry[1]}},
        {"unknown option",
         {"read", "ain", "--cont", "2"},
         false,
         2,
         false,
         {"rq270ctl: read: unknown option \"--cont\", did you mean \"--count\"?\n" + kTry[0],
          "rq270ctl: read: neznámá volba \"--cont\", nemysleli jste \"--count\"?\n" + kTry[1]}},
        {"missing operand",
         {"config", "backup"},
         false,
         2,
         false,
         {"rq270ctl: config backup: missing the FILE to save to\n" + kTry[0],
          "rq270ctl: config backup: chybí soubor FILE, kam uložit\n" + kTry[1]}},
        // The library's Czech text of the result gives way to its English one under C.
        {"link failure",
         silent,
         true,
         1,
         false,
         {"rq270ctl: no identity from the module at address " + where + ": " + noReplyEnglish +
              "\n",
          "rq270ctl: modul na adrese " + where + " neposlal identifikaci: " + noReply + "\n"}},
        // Saved once in each language: the second replaces the first.
        {"finished backup",
         {"config", "backup", backup, "--force"},
         true,
         0,
         true,
         {"saved " + settings + " settings of RQ-270   v.1.03 to " + backup + "\n",
          "uloženo " + settings + " nastavení modulu RQ-270   v.1.03 do " + backup + "\n"}},
        {"finished write",
         {"config", "set", "ain.0.range=10V"},
         true,
         0,
         true,
         {"ain.0.range = 10V  written and verified\n", "ain.0.range = 10V  zapsáno a ověřeno\n"}},
    };
    for (const MessageCase& c : cases) {
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(std::string(c.Name) + " in " + kLocales[l]);
            const CtlResult r = c.Link ? CtlIn(kLocales[l], c.Command)
                                       : CtlProcess::Run(c.Command, In(kLocales[l]));
            EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
            EXPECT_EQ(c.OnOutput ? r.Out : r.Err, c.Said[l]);
        }
    }
    // The settings' meanings in config show, a table for people, are in their language too.
    const std::string meanings[2] = {
        "the module's bus address, 0-255 (takes effect at its next start)\n",
        "adresa modulu na sběrnici, 0-255 (platí od jeho příštího startu)\n"};
    for (int l = 0; l < 2; ++l) {
        const CtlResult show = CtlIn(kLocales[l], {"config", "show"});
        EXPECT_EQ(show.ExitCode, 0) << show.Err;
        EXPECT_TRUE(Contains(show.Out, "\naddress         7           " + meanings[l]))
            << kLocales[l] << "\n"
            << show.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CtlLanguageTest, ::testing::Values(Path::Udp, Path::Pty),
                         PathName);

// What does not depend on the path to the module, on one path.
class CtlLanguageOnce : public CtlLanguageTest {};

TEST_P(CtlLanguageOnce, HelpOfBothCommandsIsCzechUnderACzechLocale) {
    const struct {
        std::vector<std::string> Argv;
        std::string Starts[2];
    } cases[] = {
        {{CtlProcess::ProgramPath(), "--help"},
         {"Usage: rq270ctl [link options] COMMAND", "Použití: rq270ctl [volby spojení] PŘÍKAZ"}},
        {{CtlProcess::ProgramPath(), "read", "--help"},
         {"Usage: rq270ctl [link options] read", "Použití: rq270ctl [volby spojení] read"}},
        {{SimProcess::ProgramPath(), "--help"},
         {"Usage: rq270-sim [options]", "Použití: rq270-sim [volby]"}},
    };
    for (const auto& c : cases) {
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(c.Argv[0] + " " + c.Argv[1] + " in " + kLocales[l]);
            const CtlResult r = CtlProcess::RunProgram(c.Argv, In(kLocales[l]));
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            EXPECT_EQ(r.Out.rfind(c.Starts[l], 0), 0u) << r.Out;
        }
    }
    // rq270-sim's usage errors too.
    const CtlResult sim =
        CtlProcess::RunProgram({SimProcess::ProgramPath(), "--name", "x"}, In(kCommaLocale));
    EXPECT_EQ(sim.ExitCode, 2);
    EXPECT_EQ(sim.Err,
              "rq270-sim: volba --name TEXT je nyní --module-name TEXT\n"
              "Zkuste rq270-sim --help.\n");
}

// The date line of a backup says when it was read; every other byte is the same.
std::string WithoutDate(const std::string& backup) {
    return std::regex_replace(backup, std::regex("\n# read: [^\n]*\n"), "\n# read: DATE\n");
}
// A CSV row's first two columns, its time stamp and seconds, say when it was read.
std::string WithoutTimes(const std::string& csv) {
    // The local time and the seconds since the first reading.
    return std::regex_replace(csv, std::regex("(^|\n)[^,\n]*,[^,\n]*,"), "$1TIME,");
}

TEST_P(CtlLanguageOnce, FilesForProgramsAreTheSameInEveryLocale) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    StartModule({"--ain", "0=4.5", "--ain", "1=-1.25"});
    std::string backups[2], csvs[2], json[2];
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(kLocales[l]);
        const std::string backup = dir.File("backup" + std::to_string(l) + ".txt");
        const std::string csv = dir.File("inputs" + std::to_string(l) + ".csv");
        ASSERT_EQ(CtlIn(kLocales[l], {"config", "backup", backup}).ExitCode, 0);
        ASSERT_EQ(CtlIn(kLocales[l], {"read", "ain", "--count", "2", "--csv", csv}).ExitCode, 0);
        const CtlResult j = CtlIn(kLocales[l], {"--json", "read", "ain"});
        ASSERT_EQ(j.ExitCode, 0) << j.Err;
        backups[l] = WithoutDate(ReadFileBytes(backup));
        csvs[l] = WithoutTimes(ReadFileBytes(csv));
        json[l] = std::regex_replace(j.Out, std::regex("\"time\": \"[^\"]*\""), "\"time\": T");
    }
    EXPECT_EQ(backups[0], backups[1]);
    EXPECT_EQ(csvs[0], csvs[1]);
    EXPECT_EQ(json[0], json[1]);
    // The point, not the comma, in each.
    EXPECT_NE(csvs[1].find(",4.50"), std::string::npos) << csvs[1];
    EXPECT_NE(json[1].find("4.50"), std::string::npos) << json[1];
    // While the display follows the locale.
    const CtlResult shown = CtlIn(kCommaLocale, {"read", "ain"});
    EXPECT_NE(shown.Out.find("4,50 V"), std::string::npos) << shown.Out;
}

INSTANTIATE_TEST_SUITE_P(Udp, CtlLanguageOnce, ::testing::Values(Path::Udp), PathName);

}  // namespace
}  // namespace ctl_test
