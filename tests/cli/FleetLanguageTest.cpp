// The fleet's summary in the user's language: under cs_CZ.UTF-8 its headings, result words,
// count line and details come from the Czech catalogue, its columns still aligned although a
// Czech letter takes two bytes; under C it is English; its JSON says the result in English in
// both, and the module is asked the same either way.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/cli/CtlFixture.h"
#include "tests/support/NumericLocale.h"

namespace ctl_test {
namespace {

// What the fleet says in one language.
struct Language {
    const char* Locale;
    const char* Messages;  // LANGUAGE
    std::string Heads[5];  // MODULE, LINK, RESULT, TIME, DETAIL
    std::string Done;
    std::string Failed;
    std::string TwoCount;    // of the reached module and the failing one
    std::string OneCount;    // of the reached module alone
    std::string Into;        // between a backup's identity and its file
    std::string AsTheFile;   // a module the same as its backup
    std::string MissingDir;  // fleet backup without its DIR
};

const Language kLanguages[] = {
    {"C",
     "",
     {"MODULE", "LINK", "RESULT", "TIME", "DETAIL"},
     "done",
     "failed",
     "2 modules: 1 done, 1 failed",
     "1 module: 1 done",
     " into ",
     "as the file",
     "rq270ctl: fleet backup: missing the DIR to save to\n"},
    {kCommaLocale,
     "cs",
     {"MODUL", "SPOJENÍ", "VÝSLEDEK", "ČAS", "PODROBNOSTI"},
     "hotovo",
     "selhalo",
     "2 moduly: 1 hotov, 1 selhal",
     "1 modul: 1 hotov",
     " do ",
     "jako v souboru",
     "rq270ctl: fleet backup: chybí složka DIR, kam uložit\n"},
};

// The terminal columns before `part` in `line` (every UTF-8 character one); npos when absent.
std::size_t ColumnOf(const std::string& line, const std::string& part) {
    const std::size_t at = line.find(part);
    if (at == std::string::npos) return std::string::npos;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
    return columns;
}

std::size_t Columns(const std::string& text) {
    return ColumnOf(text + '\n', "\n");
}

class FleetLanguage : public CtlTest {
  protected:
    // The inventory: press-a is the virtual module, gone a module nothing answers for (over
    // UDP a port nobody serves, on a pseudo-terminal a COM port the port map lacks).
    std::string WriteInventory() {
        std::string reached, lost;
        if (GetParam() == Path::Udp) {
            SimProcess stopped;
            EXPECT_TRUE(stopped.Start({"--address", "7"}, true)) << stopped.Error();
            const uint16_t dead = stopped.Port();
            stopped.Stop();
            reached = "kind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(sim.Port()) +
                      "\nudp-timeout = 300\n";
            lost = "kind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(dead) +
                   "\nudp-timeout = 300\n";
        } else {
            reached = "kind = com\nport = 1\n";
            lost = "kind = com\nport = 9\n";
        }
        const std::string rest =
            "address = 7\nbaud = " + std::to_string(speed) + "\ntimeout = 300\n";
        dir.Write("plant.ini", "[press-a]\n" + reached + rest + "\n[gone]\n" + lost + rest);
        return dir.File("plant.ini");
    }
    CtlResult Fleet(const Language& language, const std::vector<std::string>& words) const {
        std::vector<std::string> environment = Environment();
        environment.push_back(std::string("LC_ALL=") + language.Locale);
        environment.push_back(std::string("LANGUAGE=") + language.Messages);
        environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
        std::vector<std::string> args = {"fleet"};
        args.insert(args.end(), words.begin(), words.end());
        return CtlProcess::Run(args, environment);
    }
    static std::string Row(const CtlResult& r, const std::string& name) {
        for (const std::string& line : Lines(r.Out))
            if (line.rfind(name + " ", 0) == 0) return line;
        return std::string();
    }
    // The table's rows begin under their headings: the result word under RESULT, the time
    // ending where TIME ends, the detail under DETAIL.
    static void ExpectAligned(const CtlResult& r, const Language& l,
                              const std::vector<std::pair<std::string, std::string>>& rows) {
        const std::string head = Lines(r.Out).empty() ? std::string() : Lines(r.Out).front();
        EXPECT_EQ(ColumnOf(head, l.Heads[0]), 0u) << r.Out;
        for (const auto& [name, result] : rows) {
            const std::string row = Row(r, name);
            SCOPED_TRACE(row);
            EXPECT_EQ(ColumnOf(row, "  " + result + " "), ColumnOf(head, "  " + l.Heads[2]))
                << r.Out;
            const std::size_t timeEnd = ColumnOf(row, " s  ") + 2;
            EXPECT_EQ(timeEnd, ColumnOf(head, l.Heads[3]) + Columns(l.Heads[3])) << r.Out;
            EXPECT_EQ(timeEnd + 2, ColumnOf(head, l.Heads[4])) << r.Out;
        }
    }
};

TEST_P(FleetLanguage, TheSummaryIsInTheUsersLanguageAlignedAndItsJsonEnglish) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    StartModule();
    const std::string inventory = WriteInventory();
    std::vector<std::string> asked[2];
    std::string pressJson[2];
    for (int k = 0; k < 2; ++k) {
        const Language& l = kLanguages[k];
        SCOPED_TRACE(l.Locale);
        const std::size_t before = Requests().size();
        const CtlResult info = Fleet(l, {"info", "--inventory", inventory});
        const std::vector<std::string> sent = Requests();
        // The address, command and channel of each (the bytes carry the link's running count).
        for (std::size_t i = before; i < sent.size(); ++i)
            asked[k].push_back(sent[i].substr(0, sent[i].find(" b=")));
        EXPECT_EQ(info.ExitCode, 1) << info.Out << info.Err;
        const std::string head = Lines(info.Out).empty() ? "" : Lines(info.Out).front();
        for (const std::string& heading : l.Heads) EXPECT_TRUE(Contains(head, heading)) << info.Out;
        EXPECT_TRUE(Contains(Row(info, "press-a"), "  " + l.Done + " ")) << info.Out;
        EXPECT_TRUE(Contains(Row(info, "press-a"), "RQ-270   v.1.03")) << info.Out;
        EXPECT_TRUE(Contains(Row(info, "gone"), "  " + l.Failed + " ")) << info.Out;
        EXPECT_TRUE(Contains(info.Out, "\n" + l.TwoCount + "\n")) << info.Out;
        ExpectAligned(info, l, {{"press-a", l.Done}, {"gone", l.Failed}});

        const std::string backups = dir.File("backups" + std::to_string(k));
        const CtlResult backup = Fleet(l, {"backup", backups, "--inventory", inventory});
        EXPECT_EQ(backup.ExitCode, 1) << backup.Out << backup.Err;
        EXPECT_TRUE(Contains(Row(backup, "press-a"),
                             "  RQ-270   v.1.03" + l.Into + backups + "/press-a.txt"))
            << backup.Out;
        EXPECT_TRUE(Contains(backup.Out, "\n" + l.TwoCount + "\n")) << backup.Out;
        ExpectAligned(backup, l, {{"press-a", l.Done}, {"gone", l.Failed}});

        const CtlResult diff =
            Fleet(l, {"diff", backups, "--inventory", inventory, "--only", "press-a"});
        EXPECT_EQ(diff.ExitCode, 0) << diff.Out << diff.Err;
        EXPECT_TRUE(Contains(Row(diff, "press-a"), "  " + l.AsTheFile)) << diff.Out;
        EXPECT_TRUE(Contains(diff.Out, "\n" + l.OneCount + "\n")) << diff.Out;

        const CtlResult usage = Fleet(l, {"backup", "--inventory", inventory});
        EXPECT_EQ(usage.ExitCode, 2);
        EXPECT_EQ(usage.Err.rfind(l.MissingDir, 0), 0u) << usage.Err;

        // For programs the result stays the English word.
        const CtlResult json = Fleet(l, {"info", "--inventory", inventory, "--json"});
        EXPECT_EQ(json.ExitCode, 1) << json.Err;
        EXPECT_TRUE(Contains(json.Out, "\"result\": \"done\"")) << json.Out;
        EXPECT_TRUE(Contains(json.Out, "\"result\": \"failed\"")) << json.Out;
        EXPECT_FALSE(Contains(json.Out, "\"" + kLanguages[1].Done + "\"")) << json.Out;
        std::smatch press;
        if (std::regex_search(json.Out, press, std::regex("\\{\"name\": \"press-a\"[^}]*\\}")))
            pressJson[k] = std::regex_replace(press.str(), std::regex("\"seconds\": [0-9.]+"),
                                              "\"seconds\": S");
    }
    EXPECT_FALSE(pressJson[0].empty());
    EXPECT_EQ(pressJson[0], pressJson[1]);
    // The module is asked the same in either language.
    EXPECT_FALSE(asked[0].empty());
    EXPECT_EQ(asked[0], asked[1]);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FleetLanguage, ::testing::Values(Path::Udp, Path::Pty),
                         PathName);

// What does not depend on the path to the module, on one path.
class FleetLanguageOnce : public FleetLanguage {};

// An inventory's mistakes are told in the user's language, with the file and line before them.
TEST_P(FleetLanguageOnce, AnInventorysErrorsAreInTheUsersLanguage) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    const std::string plant = dir.File("plant.ini");
    const struct {
        const char* Text;
        std::string Said[2];
    } cases[] = {
        {"[a b]\n",
         {":1: [a b]: a module's name is 1-64 letters, digits, '.', '_' or '-', not starting "
          "with '.'\n",
          ":1: [a b]: název modulu je 1-64 písmen, číslic, '.', '_' nebo '-', nezačíná '.'\n"}},
        {"[m]\nkind = lan\nudp-port = 1\nadress = 7\n",
         {":4: [m] adress = 7: unknown key, did you mean \"address\"?\n",
          ":4: [m] adress = 7: neznámý klíč, nemysleli jste \"address\"?\n"}},
        {"[m]\nkind = lan\nip = 127.0.0.1\naddress = 7\nbaud = 19200\n",
         {":1: [m]: udp-port is missing for kind = lan\n",
          ":1: [m]: udp-port chybí pro kind = lan\n"}},
    };
    for (const auto& c : cases) {
        dir.Write("plant.ini", c.Text);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(c.Text) + " in " + kLanguages[k].Locale);
            const CtlResult r = Fleet(kLanguages[k], {"info", "--inventory", plant});
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_EQ(r.Err.rfind("rq270ctl: fleet info: " + plant + c.Said[k], 0), 0u) << r.Err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Udp, FleetLanguageOnce, ::testing::Values(Path::Udp), PathName);

}  // namespace
}  // namespace ctl_test
