/*
 * Checks the reading, editing and saving of INI files in Windows-1250, mostly by comparing exact
 * bytes. A typical test writes a file into a temporary directory, opens it as an IniFile, reads or
 * writes values by section and key, and compares Content() or the saved file with the expected
 * text. Writes change the text in memory, and Save puts it on disk through a temporary file and a
 * rename. Much of the checking is about what must not change: other lines, line endings,
 * permissions, and the old file when a save fails.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using platform::IniFile;

namespace {

// Test texts are UTF-8 in the source; the file holds Windows-1250.
std::string Cp(const std::string& utf8) {
    return platform::Utf8ToCp1250(utf8);
}

// Names come in no particular order, so a caller that expects more than one must sort them.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Save in a child without the owner's rights; the answer is "1" or "0" and the error text.
std::optional<std::string> SaveUnprivileged(const std::string& path) {
    // The file is opened inside the child as well, so reading is subject to the reduced rights
    // just as saving is. No answer at all means that the child could not be run that way.
    return RunUnprivileged([&path] {
        IniFile file(path);
        file.WriteString("A", "k", "new");
        std::string error;
        const bool saved = file.Save(error);
        return std::string(saved ? "1" : "0") + error;
    });
}

class IniFileTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
    std::string Path() const { return dir_.File("W_rq270.ini"); }

    // The file holds `before`; with the file and its directory in the given modes, a save
    // without the owner's rights fails with EACCES naming the file, and the directory then
    // holds the old file alone.
    void ExpectUnprivilegedSaveRefused(const std::string& before, mode_t fileMode,
                                       mode_t directoryMode) {
        WriteFileBytes(Path(), before);
        // The modes are set after the content is written, since they may forbid writing it.
        ASSERT_EQ(::chmod(Path().c_str(), fileMode), 0);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), directoryMode), 0);
        const std::optional<std::string> answer = SaveUnprivileged(Path());
        // The directory is opened up again before anything can end the test, so that the checks
        // below can list it and it can be removed afterwards.
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0700), 0);
        if (!answer) GTEST_SKIP() << "cannot run without the owner's rights";

        ASSERT_FALSE(answer->empty());
        EXPECT_EQ(answer->front(), '0');
        EXPECT_NE(answer->find(Path()), std::string::npos) << *answer;
        // The cause must be the refused access itself; another error would mean that the save
        // failed for a reason this test does not set up.
        EXPECT_NE(answer->find(std::strerror(EACCES)), std::string::npos) << *answer;
        EXPECT_EQ(ReadFileBytes(Path()), before);
        // A temporary file left behind would show up here as a second name.
        EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"W_rq270.ini"});
    }

    TempDir dir_;
};

}  // namespace

TEST_F(IniFileTest, ReadsTextsAndIntegers) {
    WriteFileBytes(Path(), Cp("; written by hand\n"
                              "[Připojení]\n"
                              "Rozhraní=COMx\n"
                              "Adresa = 300 \n"
                              "Rychlost=abc\n"
                              "\n"
                              "[PCI-417]\n"
                              "Bázová adresa=0x2A0\n"
                              "[COMx]\n"
                              "Číslo portu=$2A0\n"
                              "Bez nuly=x2A0\n"
                              "Se znaménkem=-0x10\n"
                              "[RQ-1417]\n"
                              "IP adresa= 10.0.0.7\t\n"
                              "Prázdný=\n"));
    const IniFile file(Path());

    struct TextCase {
        const char* section;
        const char* key;
        const char* expected;
    };
    // "Prázdný" is present with nothing after the equals sign, so it gives an empty text and not
    // the fallback. The address loses the blank before it and the tab after it.
    const TextCase texts[] = {
        {"Připojení", "Rozhraní", "COMx"}, {"RQ-1417", "IP adresa", "10.0.0.7"},
        {"RQ-1417", "Prázdný", ""},        {"Připojení", "Chybí", "jkl"},
        {"Chybí", "Rozhraní", "jkl"},      {"COMx", "Adresa", "jkl"},  // a key of another section
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.ReadString(c.section, c.key, "jkl"), c.expected);
    }

    struct IntegerCase {
        const char* section;
        const char* key;
        int32_t expected;
    };
    // Both prefixes give 2 * 256 + 10 * 16 + 0 = 672, and a minus sign may stand before the
    // prefix. An empty value is no integer, so it gives the fallback -5, a number that no line of
    // the file holds.
    const IntegerCase integers[] = {
        {"Připojení", "Adresa", 300},
        {"Připojení", "Rychlost", -5},  // letters give the fallback
        {"PCI-417", "Bázová adresa", 672},
        {"COMx", "Číslo portu", 672},
        // Hexadecimal only after "$" or "0x"; a bare "x" is no integer of the file.
        {"COMx", "Bez nuly", -5},
        {"COMx", "Se znaménkem", -16},
        {"RQ-1417", "Prázdný", -5},
        {"RQ-1417", "Chybí", -5},
    };
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(file.ReadInteger(c.section, c.key, -5), c.expected);
    }
}

TEST_F(IniFileTest, WrittenIntegersReadBackAsTheir32BitPattern) {
    IniFile file(Path());
    struct Case {
        int64_t written;
        int32_t read;
    };
    // Values are stored as full decimal text and cut to 32 bits when read. 2147483648 is
    // 0x80000000, which as a signed number is -2147483648, and 4294967295 is 0xFFFFFFFF, which is
    // -1. 4294967296 needs a 33rd bit.
    const Case cases[] = {
        {0, 0},
        {-2147483648LL, INT32_MIN},
        {2147483647, INT32_MAX},
        {2147483648LL, INT32_MIN},  // an unsigned field above the signed range
        {4294967295LL, -1},
        {4294967296LL, 99},  // beyond 32 bits: the fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(file.WriteInteger("RQ-1417", "UDP timeout", c.written));
        // The text keeps the number as it was written, even where the integer read from it
        // differs.
        EXPECT_EQ(file.ReadString("RQ-1417", "UDP timeout", ""), std::to_string(c.written));
        EXPECT_EQ(file.ReadInteger("RQ-1417", "UDP timeout", 99), c.read);
    }
}

TEST_F(IniFileTest, NamesCompareWithoutCaseAndSurroundingBlanks) {
    WriteFileBytes(Path(), Cp("[ Connection ]\n"
                              "  Port Number  = 5\n"
                              "[ČÍSLO]\n"
                              "x=1\n"
                              "[PŘIPOJENÍ]\n"
                              "ROZHRANÍ=COMx\n"
                              "[Žluťoučký kůň]\n"
                              "ĽŠČŤŽÝÁÍÉŮÚŇĎĚŘ=2\n"));
    const IniFile file(Path());
    EXPECT_EQ(file.ReadInteger("CONNECTION", "port number", 0), 5);
    // Blanks and tabs are ignored in the names asked for, not just in those of the file.
    EXPECT_EQ(file.ReadInteger(" connection\t", "\tPORT NUMBER ", 0), 5);
    // Czech letters fold as well, as they do for the Windows reader of such files.
    EXPECT_EQ(file.ReadInteger("ČÍSLO", "X", 0), 1);
    EXPECT_EQ(file.ReadInteger("číslo", "x", 0), 1);
    EXPECT_EQ(file.ReadString("Připojení", "Rozhraní", ""), "COMx");
    EXPECT_EQ(file.ReadInteger("ŽLUŤOUČKÝ KŮŇ", "ľščťžýáíéůúňďěř", 0), 2);
    // Letters that are not the same letter stay apart.
    EXPECT_EQ(file.ReadInteger("cislo", "x", 0), 0);
    // The section matches here, but it has no such key.
    EXPECT_EQ(file.ReadInteger("Číslo", "y", 0), 0);
}

TEST_F(IniFileTest, AValueInDoubleQuotesIsReadWithoutThem) {
    WriteFileBytes(Path(), Cp("[RQ-1417]\n"
                              "IP adresa=\"10.0.0.7\"\n"
                              "UDP port = \" 5000 \" \n"
                              "Prázdný=\"\"\n"
                              "Jedna=\"\n"
                              "Uvnitř=a \"b\" c\n"
                              "Jen začátek=\"abc\n"
                              "Apostrofy='x'\n"));
    const IniFile file(Path());
    struct Case {
        const char* key;
        const char* expected;
    };
    // Blanks outside the quotes go first, then one pair of quotes. A single quote mark cannot be
    // both the opening and the closing one, so "Jedna" keeps it, and quotes within a text or at
    // one end alone are part of the value.
    const Case cases[] = {
        {"IP adresa", "10.0.0.7"}, {"Prázdný", ""},          {"Jedna", "\""},
        {"Uvnitř", "a \"b\" c"},   {"Jen začátek", "\"abc"}, {"Apostrofy", "'x'"},
        {"UDP port", " 5000 "},  // what lies between the quotes is kept as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(file.ReadString("RQ-1417", c.key, "jkl"), c.expected);
    }
    WriteFileBytes(Path(), "[A]\nk=\"42\"\nh=\"0x10\"\n");
    // The quotes come off before the number is parsed, so the hexadecimal prefix is still
    // recognised behind them.
    const IniFile numbers(Path());
    EXPECT_EQ(numbers.ReadInteger("A", "k", 0), 42);
    EXPECT_EQ(numbers.ReadInteger("A", "h", 0), 16);
}

// Every byte a value can hold comes back unchanged after reading and saving, the five bytes
// without a Windows-1250 character included. Line breaks cannot be in a value.
TEST_F(IniFileTest, EveryByteOfAValueSurvivesReadingAndSaving) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') all += static_cast<char>(b);
    }
    // One key with them all and one key for each, read from one file and written anew into
    // another, as the program does when it closes.
    std::vector<std::pair<std::string, std::string>> entries = {{"all", "<" + all + ">"}};
    for (char b : all) {
        // Without the cast a signed char would number byte 255 as -1.
        entries.emplace_back("v" + std::to_string(static_cast<uint8_t>(b)),
                             std::string("<") + b + ">");
    }
    std::string stored = "[RQ-1417]\n";
    for (const auto& [key, value] : entries) stored += key + "=" + value + "\n";
    WriteFileBytes(Path(), stored);

    const IniFile original(Path());
    // The copy starts without a file, so its section, key order and LF endings come from the
    // writes alone. They must add up to exactly the stored text.
    IniFile copy(dir_.File("copy.ini"));
    for (const auto& [key, value] : entries) {
        ASSERT_TRUE(copy.WriteString("RQ-1417", key, original.ReadString("RQ-1417", key, "")));
    }
    std::string error;
    ASSERT_TRUE(copy.Save(error)) << error;
    const std::string saved = ReadFileBytes(dir_.File("copy.ini"));
    // Equal sizes keep the index below within both texts.
    ASSERT_EQ(saved.size(), stored.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // Comparing byte by byte names the first difference; printing two texts full of control
        // bytes would help nobody. The line count starts at zero.
        ASSERT_EQ(saved[i], stored[i])
            << "at " << i << " of line " << std::count(stored.begin(), stored.begin() + i, '\n');
    }
}

TEST_F(IniFileTest, FirstOfDuplicateKeysAndSectionsIsReadAndWritten) {
    const std::string before = "[A]\nk=1\nk=2\n[B]\n[A]\nk=3\nj=4\n";
    WriteFileBytes(Path(), before);
    IniFile file(Path());
    EXPECT_EQ(file.ReadString("A", "k", ""), "1");
    EXPECT_EQ(file.ReadString("A", "j", ""), "4");  // found in the second [A]
    // The key is found in spite of its upper case, and the line keeps the spelling it has in the
    // file.
    file.WriteString("A", "K", "9");
    file.WriteString("A", "j", "8");
    file.WriteString("A", "n", "7");  // new keys go to the first [A]
    // The new n follows k=2, the last key line of the first [A], while j is changed where it was
    // found, in the second.
    EXPECT_EQ(file.Content(), "[A]\nk=9\nk=2\nn=7\n[B]\n[A]\nk=3\nj=8\n");
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLineAndTheCrLfEndings) {
    const std::string before =
        Cp("; settings of the service tool\r\n"
           "[Připojení]\r\n"
           "Rozhraní = COMx  \r\n"
           "Adresa=5\r\n"
           "line without equals\r\n"
           "# another comment\r\n"
           "\r\n"
           "[RQ-1417]\r\n"
           "IP adresa=10.0.0.1\r\n"
           "Adresa=77\r\n");
    WriteFileBytes(Path(), before);
    IniFile file(Path());

    struct Step {
        const char* description;
        const char* section;
        const char* key;
        const char* value;
        std::string from;  // the part of the file that changes
        std::string to;
    };
    // The steps build on each other. In the first, the blanks around the equals sign stay and
    // those after the old value go. In the second, the new key comes before "line without equals",
    // because that line is no key line. In the third, the new section takes over the CRLF endings
    // for its blank line too.
    const Step steps[] = {
        {"existing key: only its value changes, spelling and blanks stay", "připojení", "rozhraní",
         "PCI-417", Cp("Rozhraní = COMx  \r\n"), Cp("Rozhraní = PCI-417\r\n")},
        {"missing key: after the section's last key line", "Připojení", "Rychlost", "9600",
         "Adresa=5\r\n", Cp("Adresa=5\r\nRychlost=9600\r\n")},
        {"missing section: at the end, after a blank line", "COMx", "Číslo portu", "1",
         "Adresa=77\r\n", Cp("Adresa=77\r\n\r\n[COMx]\r\nČíslo portu=1\r\n")},
    };
    std::string expected = before;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.description);
        ASSERT_TRUE(file.WriteString(s.section, s.key, s.value));
        // The expected text is edited in step with the file, so a change anywhere else would show
        // up as a difference.
        const std::size_t at = expected.rfind(s.from);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, s.from.size(), s.to);
        EXPECT_EQ(file.Content(), expected);
    }
    std::string error;
    ASSERT_TRUE(file.Save(error)) << error;
    EXPECT_EQ(ReadFileBytes(Path()), expected);

    // A fresh object checks what reached the disk, not what the writer still holds in memory. The
    // two "Adresa" keys must still have their own values.
    const IniFile reread(Path());
    EXPECT_EQ(reread.ReadString("Připojení", "Rozhraní", ""), "PCI-417");
    EXPECT_EQ(reread.ReadInteger("Připojení", "Adresa", 0), 5);
    EXPECT_EQ(reread.ReadInteger("RQ-1417", "Adresa", 0), 77);
    EXPECT_EQ(reread.ReadInteger("COMx", "Číslo portu", 0), 1);
}

TEST_F(IniFileTest, NewKeysGoBeforeTrailingBlankLinesOfTheirSection) {
    WriteFileBytes(Path(), "[A]\nx=1\n; about B\n\n[B]\ny=2\n\n\n");
    IniFile file(Path());
    file.WriteString("A", "n", "3");
    file.WriteString("B", "m", "4");
    file.WriteString("C", "o", "5");
    // The new n goes directly below x=1, so the comment and the blank line stay next to [B]. Two
    // blank lines already end the file, so [C] gets no further one before it.
    EXPECT_EQ(file.Content(), "[A]\nx=1\nn=3\n; about B\n\n[B]\ny=2\nm=4\n\n\n[C]\no=5\n");
}

TEST_F(IniFileTest, KeepsAMissingFinalLineEndingAndTheLastLinesValue) {
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    };
    // The line that was last gets an ending before anything is added, and the new last line goes
    // without one, like the old. In an LF file a closing carriage return needs just "\n" after it;
    // the CRLF file of the last case gets a full "\r\n" after the two it has. A lone "\r" becomes
    // a blank line, so [B] needs no other.
    const Case cases[] = {
        {"[A]\nk=1", "A", "[A]\nk=1\nn=2"},
        {"[A]\r\nk=1", "B", "[A]\r\nk=1\r\n\r\n[B]\r\nn=2"},
        {"[A]", "A", "[A]\nn=2"},
        // a lone carriage return does not end a line when the file is read again
        {"[A]\nk=1\r", "A", "[A]\nk=1\r\nn=2"},
        {"[A]\nk=1\r", "B", "[A]\nk=1\r\n\n[B]\nn=2"},
        {"\r", "B", "\r\n[B]\nn=2"},
        {"[A]\r\nk=1\r$\r\r", "A", "[A]\r\nk=1\r$\r\r\r\nn=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WriteFileBytes(Path(), c.before);
        IniFile file(Path());
        // The value is read before the write and compared afterwards, since adding an ending to
        // its line could change it. Files without this key give "-" both times.
        const std::string k = file.ReadString("A", "k", "-");
        file.WriteString(c.section, "n", "2");
        EXPECT_EQ(file.Content(), c.after);
        EXPECT_EQ(file.ReadString("A", "k", "-"), k);
        EXPECT_EQ(file.ReadString(c.section, "n", "-"), "2");
    }
}

TEST_F(IniFileTest, UntouchedContentComesBackByteForByte) {
    // Nothing is written between reading and saving, so mixed endings must not be made uniform.
    // The last text gives its length of 15 bytes because it holds a zero byte.
    const std::string contents[] = {
        "",
        "no line ending",
        "[A]\r\nk=1\nmixed=endings\r\n",
        "lone\rcarriage return\r",
        std::string("zero\0byte=1\n\xFF\x81\n", 15),
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        WriteFileBytes(Path(), content);
        IniFile file(Path());
        EXPECT_EQ(file.Content(), content);
        std::string error;
        ASSERT_TRUE(file.Save(error)) << error;
        EXPECT_EQ(ReadFileBytes(Path()), content);
    }
}

TEST_F(IniFileTest, ANewFileIsCreatedWithLfEndings) {
    IniFile file(Path());
    // A file that does not exist is no error: reads give the fallback, and the later save creates
    // it.
    EXPECT_EQ(file.ReadString("Připojení", "Rozhraní", "jkl"), "jkl");
    file.WriteString("Připojení", "Rozhraní", "COMx");
    file.WriteInteger("Připojení", "Adresa", 0);
    file.WriteInteger("Připojení", "Rychlost", 9600);
    file.WriteInteger("COMx", "Číslo portu", -1);
    std::string error;
    ASSERT_TRUE(file.Save(error)) << error;
    // The blank line comes between sections, not before the first, and the names are stored in
    // Windows-1250.
    EXPECT_EQ(ReadFileBytes(Path()),
              "[P\xF8ipojen\xED]\nRozhran\xED=COMx\nAdresa=0\nRychlost=9600\n\n"
              "[COMx]\n\xC8\xEDslo portu=-1\n");
    EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"W_rq270.ini"});
}

TEST_F(IniFileTest, LineBreaksInAValueCannotAddLines) {
    WriteFileBytes(Path(), "[A]\nk=1\n[B]\nx=2\n");
    IniFile file(Path());
    // Each run of line breaks becomes one blank, so "\r\n" and "\n\n" both shrink to a single one.
    // Left as they are, they would open a second [B] within the value.
    ASSERT_TRUE(file.WriteString("A", "k", "1\r\n[B]\r\nx=666\n\nend"));
    ASSERT_TRUE(file.WriteString("A", "n", "\nfresh"));
    // A leading break also becomes a blank, hence "n= fresh".
    EXPECT_EQ(file.Content(), "[A]\nk=1 [B] x=666 end\nn= fresh\n[B]\nx=2\n");
    EXPECT_EQ(file.ReadInteger("B", "x", 0), 2);
}

TEST_F(IniFileTest, NamesTheFileCannotHoldAreRefused) {
    const std::string before = "[A]\nk=1\n";
    WriteFileBytes(Path(), before);
    IniFile file(Path());
    struct Case {
        const char* section;
        const char* key;
    };
    // Each name would be read back as something else: "a=b" would end at its first equals sign,
    // "[k" would start like a section, ";k" and "#k" would be comments, "A]" would close its
    // section early, and line breaks would split the line. A key of blanks is empty once trimmed.
    const Case cases[] = {
        {"A", ""},   {"A", "   "}, {"A", "a=b"}, {"A", "[k"},     {"A", ";k"},
        {"A", "#k"}, {"A", "k\n"}, {"A]", "k"},  {"A\r\nB", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // The refusal must come before any edit, or a new section could be left without its key.
        EXPECT_FALSE(file.WriteString(c.section, c.key, "2"));
        EXPECT_EQ(file.Content(), before);
    }
}

TEST_F(IniFileTest, SaveKeepsThePermissionsOfTheFile) {
    WriteFileBytes(Path(), "[A]\nk=1\n");
    // The save puts a new file in the place of the old one, so the mode has to be carried over to
    // it.
    ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
    IniFile file(Path());
    file.WriteString("A", "k", "2");
    std::string error;
    ASSERT_TRUE(file.Save(error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    // The mask removes the file type, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(Path()), "[A]\nk=2\n");
}

TEST_F(IniFileTest, SaveIntoAnUnwritableDirectoryFailsAndKeepsTheOldFile) {
    // The file itself may be written, but the directory admits no new entry, so the temporary file
    // cannot be created. The save must not fall back to writing over the old file.
    ExpectUnprivilegedSaveRefused("[A]\nk=old\n", 0644, 0555);
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotOverwritten) {
    // The directory is open to all, so a plain save could replace the file.
    ExpectUnprivilegedSaveRefused("[A]\nk=old\n[Other]\nkeep=me\n", 0200, 0777);
}

TEST_F(IniFileTest, SaveFailuresNameTheFileAndLeaveNoTemporaryFile) {
    // A directory where the file should be: the temporary file is written, the rename fails.
    const std::string blocked = dir_.File("blocked.ini");
    // The object is made while the path is still free; the directory comes after it, so the save
    // is the first step to meet it.
    IniFile renameFails(blocked);
    renameFails.WriteString("A", "k", "1");
    ASSERT_TRUE(std::filesystem::create_directory(blocked));
    // The file inside lets the last check prove that the directory is still the same one.
    WriteFileBytes(blocked + "/inside", "x");

    // A regular file where the directory should be: nothing can be created.
    WriteFileBytes(dir_.File("plain"), "x");
    IniFile noDirectory(dir_.File("plain/W_rq270.ini"));
    noDirectory.WriteString("A", "k", "1");

    struct Case {
        const char* description;
        // A reference, so that each case saves the object prepared above.
        const IniFile& file;
    };
    const Case cases[] = {{"rename fails", renameFails}, {"no directory", noDirectory}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string error;
        EXPECT_FALSE(c.file.Save(error));
        EXPECT_NE(error.find(c.file.Path()), std::string::npos) << error;
        // The path and a short separator alone would not tell the user why the save failed.
        EXPECT_GT(error.size(), c.file.Path().size() + 2) << "the cause is missing";
    }
    std::vector<std::string> entries = Entries(dir_.Path());
    std::sort(entries.begin(), entries.end());
    // Nothing but the two entries made by the test may remain, neither beside the blocked path nor
    // in it.
    EXPECT_EQ(entries, (std::vector<std::string>{"blocked.ini", "plain"}));
    EXPECT_EQ(Entries(blocked), std::vector<std::string>{"inside"});
}

namespace {

// A reader that lists the whole file (the fleet's inventory) sees each section, key and line
// that is neither, with its number; blank lines and comments are not listed.
TEST(IniFileLines, ListsSectionsKeysAndUnreadableLinesWithTheirNumbers) {
    IniFile file("");
    // The text is set directly, so no file is needed. It mixes both kinds of line ending and has
    // none after its last line, which must still be listed.
    file.SetContent(
        Cp("; comment\r\n[Pec-č1]\r\n kind = \"lan\" \r\n\r\n# note\nnothing here\n"
           "[broken\n=5\nlast=1"));
    const std::vector<platform::IniLine> lines = file.Lines();
    const struct {
        platform::IniLine::Kind kind;
        std::size_t number;
        std::string name;
        std::string value;
    } expected[] = {
        {platform::IniLine::Section, 2, "Pec-č1", ""},
        {platform::IniLine::Key, 3, "kind", "lan"},
        {platform::IniLine::Unreadable, 6, "", "nothing here"},
        {platform::IniLine::Unreadable, 7, "", "[broken"},
        {platform::IniLine::Unreadable, 8, "", "=5"},
        {platform::IniLine::Key, 9, "last", "1"},
    };
    // A different count must end the test here, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k].LineKind, expected[k].kind);
        EXPECT_EQ(lines[k].Number, expected[k].number);
        EXPECT_EQ(lines[k].Name, expected[k].name);
        EXPECT_EQ(lines[k].Value, expected[k].value);
    }
}

}  // namespace
