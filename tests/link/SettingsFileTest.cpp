// The settings file W_rq270.ini: what reading takes from it, what writing changes and keeps.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "link/Dekl.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace {

// ReadSettings and WriteSettings are given only a directory and add this name themselves.
const char* const kFile = "W_rq270.ini";

// The link settings of a record, compared as one.
auto Settings(const TData& d) {
    // The casts to int make a failed comparison print numbers, as gtest shows byte-sized fields as
    // characters. make_tuple copies the values, so a tuple taken before a call stays a snapshot of
    // the record.
    return std::make_tuple(int(d.Kind), int(d.ModuleAddress), d.BaudRate, int(d.IsaBaseAddress),
                           int(d.ComPortNumber), d.IpAddress, d.UdpPort, d.UdpTimeout);
}

TData Defaults() {
    TData data;
    SetDefaults(&data);
    return data;
}

// A file as another program would have written it: Windows-1250, CRLF line ends.
std::string Cp1250File(const std::string& utf8) {
    std::string crlf;
    // Going byte by byte is right for UTF-8, because the byte of '\n' never occurs inside a
    // multi-byte letter. The conversion to Windows-1250 comes last, on the whole text.
    for (char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return platform::Utf8ToCp1250(crlf);
}

// FullFile fills in the %s; the text never goes through printf. Address, rate and port differ from
// the defaults 0, 9600 and 1, so a key that was not read shows up. TakeFullFile holds the same
// values and must change together with this text.
const char* const kFullFile =
    "[Připojení]\n"
    "Rozhraní=%s\n"
    "Adresa=7\n"
    "Rychlost=4800\n"
    "[PCI-417]\n"
    "Bázová adresa=0x2A0\n"
    "[COMx]\n"
    "Číslo portu=3\n"
    "[RQ-1417]\n"
    "IP adresa=10.1.2.3\n"
    "UDP port=6000\n"
    "UDP timeout=500\n";

std::string FullFile(const std::string& interfaceText) {
    std::string text = kFullFile;
    // The 2 is the length of "%s". The marker must be present: otherwise find returns npos and
    // replace throws out_of_range.
    text.replace(text.find("%s"), 2, interfaceText);
    return text;
}

// Every field of the full file, with the kind it names.
void TakeFullFile(TData& d, InterfaceKind kind) {
    d.Kind = kind;
    d.ModuleAddress = 7;
    d.BaudRate = 4800;
    d.IsaBaseAddress = 0x2A0;
    d.ComPortNumber = 3;
    d.IpAddress = "10.1.2.3";
    d.UdpPort = 6000;
    d.UdpTimeout = 500;
}

struct ReadCase {
    const char* Name;
    std::optional<std::string> File;  // UTF-8 text, stored as Windows-1250; none: no file
    bool Read;
    std::function<void(TData&)> Expected;  // applied to the defaults
};

TEST(ReadSettings, TakesWhatTheFileHolds) {
    const auto none = [](TData&) {};
    // The interface entry decides the result. Without it, or with the text jkl in it, the read
    // returns false and takes nothing, even though other keys are in the file. With any other
    // text, even an empty one, the read succeeds and the remaining keys are taken.
    const std::vector<ReadCase> cases = {
        {"no file", std::nullopt, false, none},
        {"empty file", "", false, none},
        {"no interface entry", "[Připojení]\nAdresa=5\nRychlost=19200\n[COMx]\nČíslo portu=4\n",
         false, none},
        {"interface entry holding the sentinel", FullFile("jkl"), false, none},
        {"COMx", FullFile("COMx"), true, [](TData& d) { TakeFullFile(d, 0); }},
        {"PCI-417", FullFile("PCI-417"), true, [](TData& d) { TakeFullFile(d, 1); }},
        {"PCI-1417", FullFile("PCI-1417"), true, [](TData& d) { TakeFullFile(d, 2); }},
        {"USB-1417", FullFile("USB-1417"), true, [](TData& d) { TakeFullFile(d, 3); }},
        {"RQ-1417", FullFile("RQ-1417"), true, [](TData& d) { TakeFullFile(d, 4); }},
        // Letter case counts for the interface; every other key is still read.
        {"small letters", FullFile("pci-417"), true, [](TData& d) { TakeFullFile(d, 0); }},
        {"empty interface text", FullFile(""), true, [](TData& d) { TakeFullFile(d, 0); }},
        {"interface entry alone", "[Připojení]\nRozhraní=USB-1417\n", true,
         [](TData& d) { d.Kind = 3; }},
        {"narrow fields keep the low bits",
         "[Připojení]\nRozhraní=COMx\nAdresa=300\n[PCI-417]\nBázová adresa=70000\n"
         "[COMx]\nČíslo portu=-1\n",
         true,
         [](TData& d) {
             // The low 8 bits: 300 - 256 = 44.
             d.ModuleAddress = 44;
             // The low 16 bits: 70000 - 65536 = 4464.
             d.IsaBaseAddress = 70000 - 65536;
             // -1 has all bits set, so its low 8 bits are 255.
             d.ComPortNumber = 255;
         }},
        {"letters keep the value", "[Připojení]\nRozhraní=COMx\nAdresa=abc\nRychlost=12x\n", true,
         none},
        {"hexadecimal with $", "[Připojení]\nRozhraní=PCI-417\n[PCI-417]\nBázová adresa=$2A0\n",
         true,
         [](TData& d) {
             d.Kind = 1;
             // $2A0 is 2 * 256 + 10 * 16 = 672. The x2A0 case below keeps the default base
             // instead, although ParseByteInRange does accept a bare x.
             d.IsaBaseAddress = 672;
         }},
        {"hexadecimal with 0X", "[Připojení]\nRozhraní=PCI-417\n[PCI-417]\nBázová adresa=0X2a0\n",
         true,
         [](TData& d) {
             d.Kind = 1;
             d.IsaBaseAddress = 672;
         }},
        {"hexadecimal without $ or 0x is no integer",
         "[Připojení]\nRozhraní=PCI-417\n[PCI-417]\nBázová adresa=x2A0\n", true,
         [](TData& d) { d.Kind = 1; }},
        {"unsigned fields above the signed range",
         "[Připojení]\nRozhraní=RQ-1417\nRychlost=-1\n[RQ-1417]\nUDP timeout=-2\n", true,
         [](TData& d) {
             d.Kind = 4;
             // In 32 unsigned bits -1 becomes 4294967295, and the timeout of -2 becomes
             // 4294967294.
             d.BaudRate = 0xFFFFFFFF;
             d.UdpTimeout = 0xFFFFFFFE;
         }},
        {"names without their Czech letters are other names", "[Pripojeni]\nRozhrani=RQ-1417\n",
         false, none},
    };
    for (const ReadCase& c : cases) {
        TempDir dir;
        if (c.File) dir.Write(kFile, Cp1250File(*c.File));
        // The record read and the expected one both start from the defaults, so each case lists
        // only what the file changes. Comparing all fields also catches one changed by mistake,
        // and that holds for the reads that return false.
        TData data = Defaults();
        EXPECT_EQ(ReadSettings(&data, dir.Path()), c.Read) << c.Name;
        TData expected = Defaults();
        c.Expected(expected);
        EXPECT_EQ(Settings(data), Settings(expected)) << c.Name;
    }
}

TEST(ReadSettings, MissingKeysKeepTheCurrentValues) {
    TempDir dir;
    dir.Write(kFile, Cp1250File("[Připojení]\nRozhraní=nic\n"));
    TData data = Defaults();
    // Kind 2 is not the default. The file names an interface that does not exist, so the read
    // succeeds but must keep 2 and not fall back to 0. The small-letters case above cannot show
    // this, as it starts from kind 0.
    TakeFullFile(data, 2);
    data.IpAddress = "172.16.0.1";
    const auto before = Settings(data);
    EXPECT_TRUE(ReadSettings(&data, dir.Path()));
    EXPECT_EQ(Settings(data), before);
}

TEST(ReadSettings, RateNotInTheTablePreselectsTheDefaultSpeed) {
    TempDir dir;
    dir.Write(kFile, Cp1250File("[Připojení]\nRozhraní=COMx\nRychlost=14400\n"));
    TData data = Defaults();
    ASSERT_TRUE(ReadSettings(&data, dir.Path()));
    EXPECT_EQ(data.BaudRate, 14400u);
    // The record keeps the odd rate of 14400; only the code derived from it falls back to 4.
    EXPECT_EQ(BaudRateToCode(data.BaudRate), 4);
}

TEST(ReadSettings, NoRecordReadsNothing) {
    TempDir dir;
    // The file is complete and readable, so the null record alone accounts for the false.
    dir.Write(kFile, Cp1250File(FullFile("COMx")));
    EXPECT_FALSE(ReadSettings(nullptr, dir.Path()));
}

// ---------------------------------------------------------------------------------------------
// Writing

TData Record(InterfaceKind kind) {
    // Fills the fields of every kind at once, so that a write test can tell whether keys of the
    // kinds not in use stay out of the file.
    TData data = Defaults();
    data.Kind = kind;
    data.ModuleAddress = 12;
    data.BaudRate = 38400;
    data.IsaBaseAddress = 0x280;
    data.ComPortNumber = 4;
    data.IpAddress = "10.20.30.40";
    data.UdpPort = 5005;
    data.UdpTimeout = 750;
    return data;
}

TEST(WriteSettings, WritesTheKeysOfTheKindInUse) {
    // ReadString returns this default when the key is missing. No value written here is "-", so it
    // marks a key that was not written.
    const std::string absent = "-";
    struct Case {
        InterfaceKind Kind;
        std::string Interface, ComPort, IsaBase, Ip, UdpPort, UdpTimeout;
    };
    // The ISA base is written in decimal: 0x280 is 640. Kinds 5 and 255 name no interface and are
    // written like kind 0, with the COM port.
    const std::vector<Case> cases = {
        {0, "COMx", "4", absent, absent, absent, absent},
        {1, "PCI-417", absent, "640", absent, absent, absent},
        {2, "PCI-1417", absent, absent, absent, absent, absent},
        {3, "USB-1417", absent, absent, absent, absent, absent},
        {4, "RQ-1417", absent, absent, "10.20.30.40", "5005", "750"},
        {5, "COMx", "4", absent, absent, absent, absent},
        {255, "COMx", "4", absent, absent, absent, absent},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const TData data = Record(c.Kind);
        // A successful write must not touch the error text, so it starts with something
        // recognisable.
        std::string error = "untouched";
        ASSERT_TRUE(WriteSettings(&data, dir.Path(), error)) << int(c.Kind);
        EXPECT_EQ(error, "untouched");
        const platform::IniFile file(dir.File(kFile));
        const auto read = [&](const char* section, const char* key) {
            return file.ReadString(section, key, absent);
        };
        const int kind = c.Kind;
        EXPECT_EQ(read("Připojení", "Rozhraní"), c.Interface) << kind;
        EXPECT_EQ(read("Připojení", "Adresa"), "12") << kind;
        EXPECT_EQ(read("Připojení", "Rychlost"), "38400") << kind;
        EXPECT_EQ(read("COMx", "Číslo portu"), c.ComPort) << kind;
        EXPECT_EQ(read("PCI-417", "Bázová adresa"), c.IsaBase) << kind;
        EXPECT_EQ(read("RQ-1417", "IP adresa"), c.Ip) << kind;
        EXPECT_EQ(read("RQ-1417", "UDP port"), c.UdpPort) << kind;
        EXPECT_EQ(read("RQ-1417", "UDP timeout"), c.UdpTimeout) << kind;
    }
}

TEST(WriteSettings, FirstRunCreatesAWindows1250File) {
    TempDir dir;
    const TData data = Defaults();
    ASSERT_TRUE(WriteSettings(&data, dir.Path()));
    const std::string bytes = dir.Read(kFile);
    // The bytes are Windows-1250: F8 is ř, ED is í and C8 is Č. A \x escape swallows all
    // hexadecimal digits that follow it, so a letter from a to f directly after one would need a
    // split literal.
    for (const char* line : {"[P\xF8ipojen\xED]", "Rozhran\xED=COMx", "Adresa=0", "Rychlost=9600",
                             "[COMx]", "\xC8\xEDslo portu=1"}) {
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
    // C5 99 is ř in UTF-8.
    EXPECT_EQ(bytes.find("\xC5\x99"), std::string::npos) << "no UTF-8 letters";
}

TEST(WriteSettings, WhatIsWrittenReadsBack) {
    for (InterfaceKind kind = 0; kind < kInterfaceKindCount; ++kind) {
        TempDir dir;
        TData written = Record(kind);
        ASSERT_TRUE(WriteSettings(&written, dir.Path()));
        // Starts from the defaults, so the address 12 and the rate 38400 can only come from the
        // file. Just the three fields written for every kind are compared; the port, the base and
        // the LAN values are in the file only for their own kind.
        TData read = Defaults();
        ASSERT_TRUE(ReadSettings(&read, dir.Path()));
        EXPECT_EQ(read.Kind, kind);
        EXPECT_EQ(read.ModuleAddress, written.ModuleAddress);
        EXPECT_EQ(read.BaudRate, written.BaudRate);
    }
}

// A file of another program and of earlier runs: its other lines stay byte for byte.
TEST(WriteSettings, KeepsEveryOtherLineOfTheFile) {
    // Kept apart from the rest of the file so that the whole section can be searched for as one
    // block of bytes.
    const std::string oldLan = Cp1250File(
        "[RQ-1417]\n"
        "IP adresa=192.168.1.50\n"
        "UDP port=7000\n"
        "UDP timeout=3000\n");
    const std::string old = Cp1250File(
                                "; nastavení programu\n"
                                "[Připojení]\n"
                                "Rozhraní=RQ-1417\n"
                                "Adresa=3\n"
                                "Rychlost=19200\n"
                                "\n"
                                "[Jiné]\n"
                                "klíč=hodnota s mezerou\n") +
                            oldLan;
    TempDir dir;
    dir.Write(kFile, old);
    // This kind has no section of its own, so only the three keys in [Připojení] may change and
    // the LAN section must survive.
    const TData data = Record(ikPciCard);
    ASSERT_TRUE(WriteSettings(&data, dir.Path()));

    const std::string bytes = dir.Read(kFile);
    EXPECT_NE(bytes.find(oldLan), std::string::npos) << "the LAN section, byte for byte";
    for (const char* line :
         {"; nastaven\xED programu\r\n", "[Jin\xE9]\r\n", "kl\xED\xE8=hodnota s mezerou\r\n",
          "Rozhran\xED=PCI-1417\r\n", "Adresa=12\r\n", "Rychlost=38400\r\n"}) {
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
    // The old entry must be replaced, not left in place beside a second one.
    EXPECT_EQ(bytes.find("Rozhran\xED=RQ-1417"), std::string::npos);
    // Every line still ends in CRLF.
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        // Guards the access to bytes[i - 1] when the file begins with a line feed.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(bytes[i - 1], '\r') << "at " << i;
    }
}

TEST(WriteSettings, NoRecordWritesNothing) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteSettings(nullptr, dir.Path(), error));
    // Not even an empty file may appear in the directory.
    EXPECT_TRUE(dir.Names().empty());
}

TEST(WriteSettings, MissingDirectoryIsReportedWithTheFileName) {
    TempDir dir;
    // The directory is never created. Its name has a Czech letter, and the message must show the
    // path in the same UTF-8 bytes, not in the file's Windows-1250.
    const std::string missing = dir.Path() + "/chybí";
    const TData data = Defaults();
    std::string error;
    EXPECT_FALSE(WriteSettings(&data, missing, error));
    EXPECT_NE(error.find(missing + "/W_rq270.ini"), std::string::npos) << error;
    EXPECT_FALSE(WriteSettings(&data, missing));  // no error text asked for
}

// Lets no file grow beyond `bytes` while it lives, as a full disk would (also for root).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write fail with EFBIG, so this has to come before the limit is lowered.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The reverse order of the constructor: the limit goes back first, so the signal is still
        // ignored for as long as the low limit applies.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST(WriteSettings, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string old = Cp1250File("[Připojení]\nRozhraní=COMx\n");
    dir.Write(kFile, old);
    const TData data = Record(ikLanConverter);
    std::string error;
    bool written = true;
    {
        // The old file is 13 + 15 = 28 bytes with its CRLFs. The LAN record needs more keys than
        // that, so writing the new content must hit the limit. The limit covers the whole process,
        // so the block ends before the checks and before gtest prints anything.
        FileSizeLimit limit(old.size());
        written = WriteSettings(&data, dir.Path(), error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(dir.File(kFile)), std::string::npos) << error;
    EXPECT_EQ(dir.Read(kFile), old);
    // Exactly one name may remain, so a temporary file left by the failed write would show here.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{kFile}) << "no half-written file is left";
}

}  // namespace
