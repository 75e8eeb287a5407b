// One language at a time: every message of rq270ctl in the session's language, whole
// sentences, never an English piece inside a Czech sentence or a Czech one inside an English
// sentence; a report's --lang changes the report only; the build's own program finds the
// build's catalogue by itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TranslationFile.h"
#include "tests/cli/CtlFixture.h"
#include "tests/support/NumericLocale.h"

namespace ctl_test {
namespace {

const char* const kLocales[] = {"C", kCommaLocale};

// The constant pieces of a catalogue's texts (split where a value goes in and at line ends)
// that belong to one language only: a piece of an English text that no Czech text holds, and
// a piece of a Czech text that no English text holds. Such a piece in the other language's
// output is a sentence that mixes both.
class MixDetector {
  public:
    explicit MixDetector(const platform::TranslationFile& catalogue) {
        std::string allEnglish, allCzech;
        for (const auto& [english, czech] : catalogue.Texts()) {
            allEnglish += english + '\n';
            allCzech += czech + '\n';
        }
        for (const auto& [english, czech] : catalogue.Texts()) {
            if (english == czech) continue;
            for (const std::string& piece : Pieces(english))
                if (allCzech.find(piece) == std::string::npos) english_.insert(piece);
            for (const std::string& piece : Pieces(czech))
                if (allEnglish.find(piece) == std::string::npos) czech_.insert(piece);
        }
    }
    std::size_t EnglishPieces() const { return english_.size(); }
    std::size_t CzechPieces() const { return czech_.size(); }

    // What in `text`, said in `czech` or in English, belongs to the other language.
    std::vector<std::string> Foreign(const std::string& text, bool czech) const {
        std::vector<std::string> found;
        for (const std::string& piece : czech ? english_ : czech_)
            if (text.find(piece) != std::string::npos) found.push_back(piece);
        if (!czech) {
            // A Czech letter in an English run, whatever the catalogue says.
            static const char* const kLetters[] = {"á", "č", "ď", "é", "ě", "í", "ň", "ó",
                                                   "ř", "š", "ť", "ú", "ů", "ý", "ž"};
            for (const char* letter : kLetters)
                if (text.find(letter) != std::string::npos) found.push_back(letter);
        }
        return found;
    }

  private:
    // Pieces of at least two words of three letters or more: shorter ones ("not", "%s Bd")
    // are as likely a value or a name as a sentence.
    static std::vector<std::string> Pieces(std::string text) {
        for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at))
            text.replace(at, 2, "\n");
        std::vector<std::string> pieces;
        std::istringstream lines(text);
        for (std::string piece; std::getline(lines, piece);) {
            const std::size_t first = piece.find_first_not_of(" \"(),;:.");
            const std::size_t last = piece.find_last_not_of(" \"(),;:.");
            if (first == std::string::npos) continue;
            piece = piece.substr(first, last - first + 1);
            if (LongWords(piece) >= 2) pieces.push_back(piece);
        }
        return pieces;
    }
    static int LongWords(const std::string& piece) {
        int words = 0;
        std::size_t letters = 0;
        for (std::size_t i = 0; i <= piece.size(); ++i) {
            const unsigned char c = i < piece.size() ? static_cast<unsigned char>(piece[i]) : ' ';
            if (std::isalpha(c) || c >= 0x80) {
                ++letters;
            } else {
                if (letters >= 3) ++words;
                letters = 0;
            }
        }
        return words;
    }

    std::set<std::string> english_, czech_;
};

class CtlOneLanguage : public CtlTest {
  protected:
    std::vector<std::string> In(const char* locale) const {
        std::vector<std::string> environment = Environment();
        environment.push_back(std::string("LC_ALL=") + locale);
        environment.push_back("RQ270_LOCALEDIR=" RQ_TEST_LOCALEDIR);
        return environment;
    }
};

// A command line and how it ends: its errors, each in both languages.
struct ErrorCase {
    const char* Name;
    std::vector<std::string> Command;
    bool Link;  // the link options of the module are added
    int ExitCode;
};

TEST_P(CtlOneLanguage, EveryErrorIsWholeInTheSessionsLanguage) {
    ASSERT_TRUE(NumericLocale(kCommaLocale).Ok()) << kCommaLocale << " is missing: scripts/setup";
    platform::TranslationFile catalogue;
    ASSERT_TRUE(catalogue.Read(RQ_TEST_LOCALEDIR "/cs/LC_MESSAGES/rq270ctl.mo"));
    const MixDetector detector(catalogue);
    ASSERT_GT(detector.EnglishPieces(), 500u);
    ASSERT_GT(detector.CzechPieces(), 500u);
    // The sentences this test is there to catch are caught.
    EXPECT_FALSE(
        detector.Foreign("the TCP port of --modbus-tcp musí být číslo 0-65535", true).empty());
    EXPECT_FALSE(
        detector.Foreign("no identity from the module: modul neodpověděl v nastaveném čase", false)
            .empty());
    EXPECT_FALSE(detector.Foreign("zapsán r.pdf (0 findings)", false).empty());
    EXPECT_TRUE(
        detector.Foreign("TCP port volby --modbus-tcp musí být číslo 0-65535", true).empty());
    StartModule();
    const std::string inventory = dir.File("plant.ini");
    dir.Write("plant.ini", "[a]\nlink = lan\nip = 127.0.0.1\nport = x\n");
    dir.Write("bad.txt", "address = 300\n");
    const ErrorCase cases[] = {
        {"unknown command", {"flet", "info"}, false, 2},
        {"unknown option", {"read", "ain", "--cont", "2"}, false, 2},
        {"two links", {"--com", "2", "--lan", "127.0.0.1:5000", "info"}, false, 2},
        {"host name", {"--lan", "localhost:5000", "info"}, false, 2},
        {"UDP port", {"--lan", "127.0.0.1:x", "info"}, false, 2},
        {"ISA base", {"--isa", "zz", "info"}, false, 2},
        {"COM number", {"--com", "0", "info"}, false, 2},
        {"speed", {"--baud", "7", "info"}, false, 2},
#ifdef RQ_HAVE_GATEWAY  // built without it, serve refuses whatever it is given
        {"TCP port", {"serve", "--modbus-tcp", "x"}, true, 2},
#endif
        {"unknown key", {"config", "set", "adress=3"}, true, 2},
        {"memory address", {"config", "set", "mem.x=3"}, true, 2},
        {"setting's value", {"config", "set", "address=300"}, true, 2},
        {"range", {"config", "set", "ain.0.range=11V"}, true, 2},
        {"output word", {"write", "dout", "x"}, true, 2},
        {"what to read", {"read", "bogus"}, true, 2},
        {"backup folder", {"config", "restore", dir.File("")}, true, 2},
        {"backup missing", {"config", "diff", dir.File("none.txt")}, true, 2},
        {"backup's value", {"config", "restore", dir.File("bad.txt")}, true, 2},
        {"net margin", {"scan", "--net-margin", "3", "--timeout", "50"}, true, 2},
        {"audit date", {"audit", "--since", "x"}, false, 2},
        {"lock wait", {"config", "set", "address=7", "--lock-wait", "x"}, true, 2},
        {"scan speeds", {"scan", "--bauds", "7"}, true, 2},
#ifdef RQ_HAVE_GATEWAY  // built without it, serve refuses whatever it is given
        {"serve unit", {"serve", "--modbus-tcp", "1502", "--unit-id", "0"}, true, 2},
#endif
        {"report file", {"report", dir.File("r.txt")}, true, 2},
        {"trend", {"report", dir.File("r.pdf"), "--trend", "x"}, true, 2},
        {"report language", {"report", dir.File("r.pdf"), "--lang", "de"}, true, 2},
        {"calibrated input", {"calibrate", "9", "voltage", "1"}, true, 2},
        {"interval", {"read", "ain", "--interval", "x"}, true, 2},
        {"addresses", {"scan", "--addresses", "300"}, true, 2},
        {"inventory missing", {"fleet", "info"}, false, 2},
        {"inventory entry", {"fleet", "info", "--inventory", inventory}, false, 2},
        {"silent module", {"--address", "9", "--udp-timeout", "50", "info"}, true, 1},
        {"link statistics", {"--stats", "info"}, true, 0},
    };
    for (const ErrorCase& c : cases) {
        std::string said[2];
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(std::string(c.Name) + " in " + kLocales[l]);
            const CtlResult r =
                CtlProcess::Run(c.Link ? Args(c.Command) : c.Command, In(kLocales[l]));
            EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
            ASSERT_FALSE(r.Err.empty());
            said[l] = r.Err;
            const std::vector<std::string> foreign = detector.Foreign(r.Err, l == 1);
            EXPECT_TRUE(foreign.empty()) << r.Err << "holds \"" << foreign.front() << "\"";
        }
        EXPECT_NE(said[0], said[1]) << c.Name << ": not translated";
    }
}

TEST_P(CtlOneLanguage, ContradictionsAndSlipsAreUsageErrorsWithTheNearestWord) {
    const struct {
        std::vector<std::string> Command;
        std::string Said;  // the error's line, without "rq270ctl: "
    } cases[] = {
        {{"flet", "info"}, "unknown command \"flet\", did you mean \"fleet\"?"},
        {{"confg", "show"}, "unknown command \"confg\", did you mean \"config\"?"},
        {{"raed", "ain"}, "unknown command \"raed\", did you mean \"read\"?"},
        // Two options begin with it (--modbus-tcp, --modbus-tls): neither is guessed.
        {{"--modbus", "serve"}, "unknown option \"--modbus\""},
        {{"serve", "--modbus-tc", "1502"},
         "serve: unknown option \"--modbus-tc\", did you mean \"--modbus-tcp\"?"},
        {{"report", "r.pdf", "--not", "x"},
         "report: unknown option \"--not\", did you mean \"--note\"?"},
        {{"config", "set", "adress=3"},
         "config set: unknown key \"adress\", did you mean "
         "\"address\"?"},
        {{"config", "set", "ain.2.rnage=5V"},
         "config set: unknown key \"ain.2.rnage\", did you mean \"ain.2.range\"?"},
        {{"config", "set", "bogus=1"}, "config set: unknown key \"bogus\""},
        {{"--com", "2", "--lan", "127.0.0.1:45002", "info"},
         "--com and --lan name two links; info takes one (only fleet discover scans several)"},
        {{"--lan", "127.0.0.1:45002", "--usb", "config", "show"},
         "--lan and --usb name two links; config show takes one (only fleet discover scans "
         "several)"},
        {{"--com", "1", "--com", "2", "read", "ain"},
         "--com and --com name two links; read takes one (only fleet discover scans several)"},
        {{"--lan", "localhost:45002", "info"},
         "--lan needs the converter's IP address, not the host name \"localhost\" (names are "
         "not looked up; e.g. 192.168.0.99:5000)"},
        {{"--lan", "192.168.0:45002", "info"},
         "--lan needs the converter's IP address (four numbers 0-255, e.g. 192.168.0.99:5000), "
         "not \"192.168.0\""},
        {{"--lan", "127.0.0.1", "info"},
         "--lan must be IP:PORT (e.g. 192.168.0.99:5000), not \"127.0.0.1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command.front());
        const CtlResult r = CtlProcess::Run(c.Command, In("C"));
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        EXPECT_EQ(r.Err,
                  "rq270ctl: " + c.Said + "\nTry rq270ctl --help, or rq270ctl COMMAND --help.\n");
    }
    // Several links stay what a discovery scans.
    const CtlResult discover = CtlProcess::Run(
        {"--lan", "127.0.0.1:1", "--lan", "127.0.0.1:2", "fleet", "discover", "--addresses", "7",
         "--bauds", "9600", "--udp-timeout", "20", "--inventory", dir.File("found.ini")},
        In("C"));
    EXPECT_NE(discover.ExitCode, 2) << discover.Err;
    EXPECT_EQ(discover.Err.find("name two links"), std::string::npos) << discover.Err;
}

TEST_P(CtlOneLanguage, TheReportsLanguageChangesTheReportOnly) {
    StartModule();
    const struct {
        const char* Locale;
        const char* Lang;
        const char* Said;   // the start of the line on standard output
        const char* Title;  // in the file
    } cases[] = {
        {"C", "cs", "wrote ", "Protokol o uvedení do provozu modulu RQ-270"},
        {"C", "en", "wrote ", "RQ-270 commissioning report"},
        {kCommaLocale, "en", "zapsán ", "RQ-270 commissioning report"},
        {kCommaLocale, "cs", "zapsán ", "Protokol o uvedení do provozu modulu RQ-270"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Locale) + " --lang " + c.Lang);
        const std::string file = dir.File("r.html");
        const CtlResult r = CtlProcess::Run(
            Args({"report", file, "--trend", "0", "--lang", c.Lang, "--force"}), In(c.Locale));
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out.rfind(c.Said, 0), 0u) << r.Out;
        EXPECT_NE(dir.Read("r.html").find(c.Title), std::string::npos);
    }
    // The progress and an error after the report's language was chosen stay the session's.
    const CtlResult failed =
        CtlProcess::Run(Args({"--address", "9", "--udp-timeout", "50", "report", dir.File("s.html"),
                              "--trend", "0", "--lang", "cs"}),
                        In("C"));
    EXPECT_EQ(failed.ExitCode, 1) << failed.Err;
    EXPECT_NE(failed.Err.find("some values could not be read"), std::string::npos) << failed.Err;
    EXPECT_NE(dir.Read("s.html").find("nepřečteno"), std::string::npos);
}

TEST_P(CtlOneLanguage, TheBuildsProgramFindsTheBuildsCatalogueByItself) {
    // Whatever the test's own environment says, the program is left to find it.
    const char* named = std::getenv("RQ270_LOCALEDIR");
    const std::string kept = named != nullptr ? named : "";
    unsetenv("RQ270_LOCALEDIR");
    std::vector<std::string> environment = Environment();
    environment.push_back(std::string("LC_ALL=") + kCommaLocale);
    const CtlResult r = CtlProcess::Run({"bogus"}, environment);
    if (named != nullptr) setenv("RQ270_LOCALEDIR", kept.c_str(), 1);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err.rfind("rq270ctl: neznámý příkaz \"bogus\"", 0), 0u) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Udp, CtlOneLanguage, ::testing::Values(Path::Udp), PathName);

}  // namespace
}  // namespace ctl_test
