// The port map: parsing, defaults and where the file is looked for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drivers/PortMap.h"
#include "drivers/ResultCodes.h"
#include "tests/drivers/ResultPrinting.h"
#include "tests/support/TempDir.h"

using namespace drivers;

// Exercises the port map from text to device name. Parsing turns lines into entries and collects
// the numbers of refused lines; lookup answers from those entries, and resolving adds defaults or
// an error code. Loading puts a file in front of the same parser and carries a missing file, a
// folder or a refused line along as a problem that stops later resolving. The tests that choose
// the file through the environment variable change state of the whole process, so they unset it
// before they end. Result texts rest on a shared detail that the last failing call leaves behind.
TEST(PortMap, ReadsEntriesOfEveryKind) {
    const PortMap map = PortMap::Parse(
        "# test bench\n"
        "COM1=/dev/ttyS4\n"
        "  com12 = /dev/serial/by-id/usb-Acme_RS485-if00-port0  \r\n"
        "ISA 300=/dev/ttyS5\n"
        "isa 0x2F8 = /dev/ttyS6\n"
        "\n"
        "   # indented comment\n"
        "PCI=/dev/ttyS7\n"
        "USB=/tmp/rq270 pty\n");
    // Blank lines and comment lines count as neither entries nor errors, even when the comment is
    // indented.
    EXPECT_TRUE(map.BadLines().empty());
    struct Case {
        PortKind kind;
        uint32_t number;
        const char* device;
    };
    // Keywords match in either case, and an ISA address may carry 0x or not. "ISA 300" is stored
    // as 0x300, which is 768, so a lookup with decimal 300 (0x12C) finds nothing. An interface
    // without an entry, such as COM2 here, yields an empty name rather than a default.
    const Case cases[] = {
        {PortKind::Com, 1, "/dev/ttyS4"},
        {PortKind::Com, 12, "/dev/serial/by-id/usb-Acme_RS485-if00-port0"},
        {PortKind::Com, 2, ""},
        {PortKind::Isa, 0x300, "/dev/ttyS5"},
        {PortKind::Isa, 0x2F8, "/dev/ttyS6"},
        {PortKind::Isa, 300, ""},  // the base address is hexadecimal
        {PortKind::Pci, 0, "/dev/ttyS7"},
        {PortKind::Pci, 5, "/dev/ttyS7"},  // the number means nothing for PCI and USB
        {PortKind::Usb, 0, "/tmp/rq270 pty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.device, map.Find(c.kind, c.number))
            << static_cast<int>(c.kind) << " " << c.number;
    }
}

// Ten refused lines stand between two good ones, so the test also shows that parsing goes on after
// an error.
TEST(PortMap, ReportsLinesThatAreNoEntries) {
    const PortMap map = PortMap::Parse(
        "COM1=/dev/ttyS0\n"            // 1 good
        "COM0=/dev/ttyS9\n"            // 2 there is no COM0
        "COM=/dev/ttyS9\n"             // 3 no number
        "COMx=/dev/ttyS9\n"            // 4
        "ISA=/dev/ttyS9\n"             // 5 no address
        "ISA 3G0=/dev/ttyS9\n"         // 6 not hexadecimal
        "ISA300=/dev/ttyS9\n"          // 7 the address is set apart by a blank
        "PCI\n"                        // 8 no '='
        "USB=\n"                       // 9 no device
        "LPT1=/dev/lp0\n"              // 10 unknown interface
        "COM99999999999=/dev/ttyS9\n"  // 11 beyond 32 bits
        "COM2=/dev/ttyS1\n");          // 12 good
    // Line numbers count from 1 and come in file order. All refused lines are kept, not just the
    // first.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), map.BadLines());
    EXPECT_EQ("/dev/ttyS0", map.Find(PortKind::Com, 1));
    EXPECT_EQ("/dev/ttyS1", map.Find(PortKind::Com, 2));
    // A refused line leaves no half-made entry: "PCI" and "USB=" are reported above and the lookup
    // still finds nothing.
    EXPECT_EQ("", map.Find(PortKind::Pci));
    EXPECT_EQ("", map.Find(PortKind::Usb));
}

// One line each: what COM1 becomes, or that the line is no entry.
TEST(PortMap, ReadsCommentsAfterBlanksAndRefusesControlCharacters) {
    using namespace std::string_literals;
    // A null pointer can't be confused with the empty string, which here means a line that is
    // legal but holds no entry.
    constexpr const char* kBad = nullptr;
    struct Case {
        // Held as std::string because some rows contain a NUL. Together with the s suffix this
        // keeps the bytes behind it, which a plain C string would cut off.
        std::string line;
        const char* device;  // COM1's device; "" no entry; kBad a bad line
    };
    const Case cases[] = {
        {"COM1=/dev/ttyUSB0   # first converter", "/dev/ttyUSB0"},
        {"COM1=/dev/ttyUSB0\t# after a tab", "/dev/ttyUSB0"},
        {"COM1 = /dev/ttyUSB0 #", "/dev/ttyUSB0"},
        {"COM1=/dev/ttyUSB0 # two # marks", "/dev/ttyUSB0"},
        // Without a blank before it the mark is part of the name.
        {"COM1=/dev/serial/by-id/usb-Acme#2-if00", "/dev/serial/by-id/usb-Acme#2-if00"},
        {"COM1=#x", "#x"},
        {"# COM1=/dev/ttyS9", ""},
        {"\t  # COM1=/dev/ttyS9", ""},
        {"COM1= # no device, only a comment", kBad},
        {"COM1 # the '=' is in the comment =/dev/ttyS9", kBad},
        {"COM1=/dev/ttyS4\r", "/dev/ttyS4"},  // a Windows line end
        {"COM1=\t/dev/ttyS4\t", "/dev/ttyS4"},
        {"COM1=/dev/tty\0S4"s, kBad},
        {"COM1=/dev/ttyS4\0"s, kBad},
        {"\0"s, kBad},
        {"COM1=/dev/tty\x1bS4", kBad},
        {"COM1=/dev/ttyS4\x7f", kBad},
        {"COM1=/dev/tty\rS4", kBad},
        {"COM1=/dev/ttyS4\r\r", kBad},
        {"\f", kBad},
        {"COM1=/dev/ttyS4 # a comment with a bell \a", kBad},
        {"# a comment with a NUL \0"s, kBad},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so a failing row stays readable in the output.
        SCOPED_TRACE(::testing::PrintToString(c.line));
        // The line between two good ones, so its number is 2 and it touches no other line.
        const PortMap map = PortMap::Parse("USB=/dev/ttyUSB1\n" + c.line + "\nPCI=/dev/ttyS7\n");
        EXPECT_EQ("/dev/ttyUSB1", map.Find(PortKind::Usb));
        EXPECT_EQ("/dev/ttyS7", map.Find(PortKind::Pci));
        // Compares pointers, not text; only the null marker matches. A comment row such as "#
        // COM1=/dev/ttyS9" goes to the other branch, where no line may be bad and COM1 must come
        // back empty.
        if (c.device == kBad) {
            EXPECT_EQ(std::vector<int>{2}, map.BadLines());
            EXPECT_EQ("", map.Find(PortKind::Com, 1));
        } else {
            EXPECT_TRUE(map.BadLines().empty());
            EXPECT_EQ(c.device, map.Find(PortKind::Com, 1));
        }
    }
}

// The last USB line wins without being reported as an error, and the COM3 entry between the two
// stays as it was.
TEST(PortMap, ALaterEntryOverridesAnEarlierOne) {
    const PortMap map = PortMap::Parse("USB=/dev/ttyUSB1\nCOM3=/dev/a\nUSB=/dev/ttyUSB2\n");
    EXPECT_EQ("/dev/ttyUSB2", map.Find(PortKind::Usb));
    EXPECT_EQ("/dev/a", map.Find(PortKind::Com, 3));
}

// COM ports count from 1 and the default devices from 0, so COM1 becomes /dev/ttyS0 and COM16
// /dev/ttyS15; COM0 has no counterpart and is an invalid argument. USB has a default as well,
// while ISA and PCI need an entry.
TEST(PortMap, ResolvesDefaultsWhereTheMapIsSilent) {
    const PortMap empty;
    // Only some interfaces are listed, to show that the default is chosen per lookup: COM2 comes
    // from the map while COM1 still falls back to /dev/ttyS0.
    const PortMap mapped = PortMap::Parse("COM2=/dev/pts/7\nISA 300=/dev/ttyS4\nPCI=/dev/x\n");
    struct Case {
        const PortMap* map;
        PortKind kind;
        uint32_t number;
        Result code;
        const char* device;
    };
    const Case cases[] = {
        {&empty, PortKind::Com, 1, Result::Ok, "/dev/ttyS0"},
        {&empty, PortKind::Com, 2, Result::Ok, "/dev/ttyS1"},
        {&empty, PortKind::Com, 16, Result::Ok, "/dev/ttyS15"},
        {&empty, PortKind::Com, 0, Result::InvalidArgument, ""},
        {&empty, PortKind::Isa, 0x300, Result::DeviceNotConfigured, ""},
        {&empty, PortKind::Pci, 0, Result::DeviceNotConfigured, ""},
        {&empty, PortKind::Usb, 0, Result::Ok, "/dev/ttyUSB0"},
        {&mapped, PortKind::Com, 2, Result::Ok, "/dev/pts/7"},
        {&mapped, PortKind::Com, 1, Result::Ok, "/dev/ttyS0"},
        {&mapped, PortKind::Isa, 0x300, Result::Ok, "/dev/ttyS4"},
        {&mapped, PortKind::Isa, 0x310, Result::DeviceNotConfigured, ""},
        {&mapped, PortKind::Pci, 0, Result::Ok, "/dev/x"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so a device found by the previous row can't pass for this
        // one's result.
        std::string device;
        EXPECT_EQ(c.code, ResolvePort(*c.map, c.kind, c.number, device))
            << static_cast<int>(c.kind) << " " << c.number;
        EXPECT_EQ(c.device, device) << static_cast<int>(c.kind) << " " << c.number;
    }
}

// The second argument of Load says that the user named the file. It matters only when the file is
// missing; an existing one loads the same either way.
TEST(PortMap, LoadsAFileAndTakesAMissingOneAsEmptyUnlessTheUserNamedIt) {
    TempDir directory;
    directory.Write("ports.map", "PCI=/dev/ttyS3\n");
    EXPECT_EQ("/dev/ttyS3", PortMap::Load(directory.File("ports.map")).Find(PortKind::Pci));
    EXPECT_EQ("/dev/ttyS3", PortMap::Load(directory.File("ports.map"), true).Find(PortKind::Pci));
    const PortMap missing = PortMap::Load(directory.File("none.map"));
    EXPECT_EQ("", missing.Find(PortKind::Pci));
    EXPECT_TRUE(missing.BadLines().empty());
    // Problem returns the code and writes its explanation into the argument; Ok means that the map
    // may be used.
    std::string text;
    EXPECT_EQ(Result::Ok, missing.Problem(text));

    // The first path lacks just the file, the second its folder too. Both must give the same code
    // and the same wording.
    for (const std::string& path : {directory.File("none.map"), directory.File("no/ports.map")}) {
        const PortMap named = PortMap::Load(path, true);
        EXPECT_EQ(Result::PortMapUnreadable, named.Problem(text)) << path;
        EXPECT_EQ("mapa portů " + path + ": soubor neexistuje", text);
    }
}

TEST(PortMap, AFileNamedInTheVariableMustExist) {
    TempDir directory;
    const std::string path = directory.File("ports.map");
    // The 1 replaces a value inherited from the environment. The file isn't written yet, so the
    // first half of the test sees a named but missing one.
    setenv(kPortMapVariable, path.c_str(), 1);
    EXPECT_TRUE(LocatePortMap().named);
    std::string text;
    EXPECT_EQ(Result::PortMapUnreadable, LoadPortMap().Problem(text));
    EXPECT_EQ("mapa portů " + path + ": soubor neexistuje", text);
    // A marker instead of an empty string shows that a failed resolve leaves the caller's string
    // untouched.
    std::string device = "unchanged";
    EXPECT_EQ(Result::PortMapUnreadable, ResolvePort(LoadPortMap(), PortKind::Com, 1, device));
    EXPECT_EQ("unchanged", device);  // never the default /dev/ttyS0

    directory.Write("ports.map", "COM1=/dev/ttyS4\n");
    // LoadPortMap is called anew and finds the file just written, so the earlier failure must not
    // be remembered.
    EXPECT_EQ(Result::Ok, ResolvePort(LoadPortMap(), PortKind::Com, 1, device));
    EXPECT_EQ("/dev/ttyS4", device);

    unsetenv(kPortMapVariable);
    EXPECT_FALSE(LocatePortMap().named);  // beside the code: may be missing
}

// One problem anywhere in the map blocks all lookups, because a partly understood map could lead
// to the wrong device.
TEST(PortMap, ABadLineOrAnUnreadableFileStopsEveryInterfaceWithItsReason) {
    TempDir directory;
    directory.Write("ports.map", "COM1=/dev/ttyS4\n\nUSB: /dev/ttyUSB0\nPCI=\n");
    // Must succeed before the table is built, since the folder row loads this path. ASSERT ends
    // the test here rather than let that row fail for another reason.
    ASSERT_EQ(::mkdir(directory.File("folder.map").c_str(), 0700), 0);
    // The name read up to the NUL would be a device that exists.
    directory.Write("nul.map", std::string("COM1=/dev/ttyS4\nUSB=/dev/ttyUSB0\0.bak\n", 38));
    struct Case {
        const char* description;
        // Each map is loaded while the table is built, so the files and the folder have to exist
        // by then.
        PortMap map;
        Result code;
        std::string text;
    };
    const Case cases[] = {
        {"bad lines", PortMap::Load(directory.File("ports.map")), Result::PortMapBadLine,
         "chybný řádek 3 v mapě portů " + directory.File("ports.map")},
        {"text without a file", PortMap::Parse("COM1\n"), Result::PortMapBadLine,
         "chybný řádek 1 v mapě portů ports.map"},
        {"folder", PortMap::Load(directory.File("folder.map")), Result::PortMapUnreadable,
         "mapa portů " + directory.File("folder.map") + ": není obyčejný soubor, ale složka"},
        {"a file the user named is missing", PortMap::Load(directory.File("none.map"), true),
         Result::PortMapUnreadable,
         "mapa portů " + directory.File("none.map") + ": soubor neexistuje"},
        {"a NUL in a line", PortMap::Load(directory.File("nul.map")), Result::PortMapBadLine,
         "chybný řádek 2 v mapě portů " + directory.File("nul.map")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string text;
        EXPECT_EQ(c.map.Problem(text), c.code);
        EXPECT_EQ(text, c.text);
        // Whatever the interface, also one the map names well.
        for (PortKind kind : {PortKind::Com, PortKind::Usb, PortKind::Pci}) {
            std::string device = "unchanged";
            EXPECT_EQ(ResolvePort(c.map, kind, 1, device), c.code);
            // The text comes from the detail that ResolvePort has just left, so it must be read
            // before another call replaces it.
            EXPECT_EQ(CurrentResultText(c.code), c.text);
        }
    }
    std::string text;
    // Counterparts that must stay usable: a missing file that nobody named, and a map without a
    // single entry.
    EXPECT_EQ(PortMap::Load(directory.File("none.map")).Problem(text), Result::Ok);
    EXPECT_EQ(PortMap::Parse("# only a comment\n\n").Problem(text), Result::Ok);
}

TEST(PortMap, DeviceFailuresNameTheDevice) {
    struct Case {
        Result code;
        // Ok and PortSetupFailed use the empty form, as they add no device name.
        const char* text;  // empty: the code's own text
    };
    const Case cases[] = {
        {Result::PortMissing, "port nebyl nalezen (zařízení /dev/ttyX9 neexistuje)"},
        {Result::PortPermission,
         "k portu /dev/ttyX9 nemáte přístup (uživatel musí patřit do skupiny dialout)"},
        {Result::PortBusy, "port /dev/ttyX9 používá jiný program"},
        {Result::PortOpenFailed, "port /dev/ttyX9 nelze otevřít"},
        {Result::Ok, ""},
        {Result::PortSetupFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Word(c.code));
        // The detail outlives a call. Without clearing, the text of the PortOpenFailed row could
        // still show up in the Ok row, which adds none of its own.
        ClearResultDetail();
        // The code is handed back unchanged, so a caller can return the result of this call
        // directly.
        EXPECT_EQ(NoteDeviceResult(c.code, "/dev/ttyX9"), c.code);
        EXPECT_EQ(CurrentResultText(c.code), *c.text != '\0' ? c.text : ResultText(c.code));
    }
}

TEST(PortMap, IsLookedForBesideTheCodeUnlessTheVariableNamesAFile) {
    // A value inherited from the environment would otherwise decide the path.
    unsetenv(kPortMapVariable);
    const std::string beside = PortMapPath();
    // In this test program the code sits in the executable itself.
    char executable[4096] = {};
    // readlink adds no terminating NUL and returns the length, which is why the string below is
    // built from pointer and size.
    const ssize_t size = readlink("/proc/self/exe", executable, sizeof executable - 1);
    ASSERT_GT(size, 0);
    std::string directory(executable, static_cast<size_t>(size));
    // Cuts behind the last slash and keeps it: /a/b/test becomes /a/b/, ready for the file name.
    directory.erase(directory.rfind('/') + 1);
    // Both sides are normalised, so a different spelling of the same path doesn't matter. The weak
    // form also accepts a file that doesn't exist.
    EXPECT_EQ(std::filesystem::weakly_canonical(directory + "ports.map"),
              std::filesystem::weakly_canonical(beside));

    setenv(kPortMapVariable, "/tmp/elsewhere.map", 1);
    EXPECT_EQ("/tmp/elsewhere.map", PortMapPath());
    // An empty value counts as not set, and the path falls back to the one beside the code.
    setenv(kPortMapVariable, "", 1);
    EXPECT_EQ(beside, PortMapPath());
    unsetenv(kPortMapVariable);
}
