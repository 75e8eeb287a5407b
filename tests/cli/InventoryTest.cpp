// The inventory file of the fleet commands: what it reads, what it refuses (naming the file,
// the line and the entry), writing it back, and selecting modules from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/InventoryFile.h"
#include "platform/Cp1250.h"
#include "service/Errors.h"

namespace {

const char kPlant[] =
    "; the plant\n"
    "[boiler-1]\n"
    "kind = lan\n"
    "ip = 192.168.0.99\n"
    "udp-port = 5000\n"
    "udp-timeout = 300\n"
    "address = 7\n"
    "baud = 19200\n"
    "tags = line1, cabinet-A\n"
    "\n"
    "[Press_2]\n"
    "kind = COM\n"
    "port = 3\n"
    "address = 12\n"
    "baud = 9600\n"
    "timeout = 800\n"
    "tags = line2\n"
    "[card]\n"
    "kind = isa\n"
    "base = 300\n"
    "address = 1\n"
    "baud = 115200\n"
    "[usb.1]\n"
    "kind = usb\n"
    "address = 2\n"
    "baud = 38400\n"
    "tags = line1\n";

// Parses text that should be valid. A failure is recorded without ending the test, and the vector
// may then be short, so callers check its size before they index it.
std::vector<ctl::InventoryModule> Read(const std::string& text) {
    std::vector<ctl::InventoryModule> modules;
    std::string error;
    EXPECT_TRUE(ctl::ParseInventory("plant.ini", text, modules, error)) << error;
    return modules;
}

TEST(Inventory, ReadsEachModuleWithItsLinkAddressSpeedAndTags) {
    const std::vector<ctl::InventoryModule> modules = Read(kPlant);
    ASSERT_EQ(modules.size(), 4u);
    const ctl::InventoryModule& lan = modules[0];
    EXPECT_EQ(lan.Name, "boiler-1");
    // Line is where the section's header stands, counted from 1 with the comment line included.
    // Errors about a whole module point to it.
    EXPECT_EQ(lan.Line, 2u);
    EXPECT_EQ(lan.Link.Kind, ikLanConverter);
    EXPECT_EQ(lan.Link.IpAddress, "192.168.0.99");
    EXPECT_EQ(lan.Link.UdpPort, 5000u);
    EXPECT_EQ(lan.Link.UdpTimeout, 300u);
    EXPECT_EQ(lan.Link.ModuleAddress, 7);
    EXPECT_EQ(lan.Link.BaudRate, 19200u);
    // No timeout in the file stays distinct from any number, so a default can be applied later.
    EXPECT_FALSE(lan.TimeoutMs.has_value());
    EXPECT_EQ(lan.Tags, (std::vector<std::string>{"line1", "cabinet-A"}));
    // The key names the link alone: bus address, speed and UDP timeout are not in it.
    EXPECT_EQ(ctl::LinkKey(lan), "RQ-1417 192.168.0.99:5000");

    const ctl::InventoryModule& com = modules[1];
    // The file says "COM" in capitals; the kind is read without regard to case.
    EXPECT_EQ(com.Link.Kind, ikStandardCom);
    EXPECT_EQ(com.Link.ComPortNumber, 3);
    EXPECT_EQ(com.TimeoutMs, 800u);
    EXPECT_EQ(ctl::LinkKey(com), "COM3");
    // The base is hexadecimal even without a prefix: "300" is 0x300, not decimal 300.
    EXPECT_EQ(modules[2].Link.IsaBaseAddress, 0x300);
    EXPECT_EQ(modules[3].Link.Kind, ikUsbConverter);
}

TEST(Inventory, WhatItWritesReadsBackTheSame) {
    const std::vector<ctl::InventoryModule> modules = Read(kPlant);
    // The second argument becomes the heading. Each of its lines gets its own "# ", or the second
    // would be read back as an entry and refused.
    const std::string text = ctl::InventoryText(modules, "written by a test\nsecond line");
    EXPECT_EQ(text.rfind("# written by a test\n# second line\n", 0), 0u) << text;
    // "tags=line1\n" is 11 characters, so this compares the very end of the text: the last
    // module's tags come last, with no blank line after them.
    EXPECT_EQ(text.substr(text.size() - 11), "tags=line1\n") << text;
    const std::vector<ctl::InventoryModule> again = Read(text);
    ASSERT_EQ(again.size(), modules.size());
    for (std::size_t k = 0; k < modules.size(); ++k) {
        SCOPED_TRACE(modules[k].Name);
        EXPECT_EQ(again[k].Name, modules[k].Name);
        // Equal keys cover the kind and the port, base or IP address with its UDP port. What the
        // key leaves out is compared field by field below.
        EXPECT_EQ(ctl::LinkKey(again[k]), ctl::LinkKey(modules[k]));
        EXPECT_EQ(again[k].Link.UdpTimeout, modules[k].Link.UdpTimeout);
        EXPECT_EQ(again[k].Link.ModuleAddress, modules[k].Link.ModuleAddress);
        EXPECT_EQ(again[k].Link.BaudRate, modules[k].Link.BaudRate);
        EXPECT_EQ(again[k].TimeoutMs, modules[k].TimeoutMs);
        EXPECT_EQ(again[k].Tags, modules[k].Tags);
    }
}

// A LAN module [m1] at `ip` and `port`, address 7.
std::string Lan(const std::string& ip, const std::string& port) {
    return "[m1]\nkind = lan\nip = " + ip + "\nudp-port = " + port + "\naddress = 7\nbaud = 9600\n";
}

const std::string kNoIpv4 =
    "not an IPv4 address (four numbers 0-255 with dots, e.g. 192.168.0.99; no host name)";

TEST(Inventory, ABadLineIsNamedWithTheFileTheLineAndTheEntry) {
    const std::string good = "[m1]\nkind = com\nport = 1\naddress = 7\nbaud = 19200\n";
    // Each error is the start of the message, so an entry may stop before a long explanation. A
    // fault in a key is reported at the key's line, while a missing key has no line and is
    // reported at the section's header. Names are compared without regard to case, which makes
    // [M1] a second [m1]. Two entries are the same module when link and address agree, whatever
    // their speed, and the base counts by value: 300 and 0x300 are one. In OneLanModuleTwice,
    // substr(5) cuts off "[m1]\n" so that [m2] can take its place.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"NeitherSectionNorKey", good + "this is no entry\n",
         "plant.ini:6: \"this is no entry\" is neither [NAME] nor key = value"},
        {"KeyBeforeAnySection", "kind = com\n" + good,
         "plant.ini:1: kind = com: a key before the first [NAME]"},
        {"UnknownKey", good + "adress = 3\n",
         "plant.ini:6: [m1] adress = 3: unknown key, did you mean \"address\"?"},
        {"AddressOutOfRange", "[m1]\nkind = com\nport = 1\naddress = 300\nbaud = 19200\n",
         "plant.ini:4: [m1] address = 300: --address must be a number 0-255"},
        {"SpeedNotInTheTable", "[m1]\nkind = com\nport = 1\naddress = 7\nbaud = 19000\n",
         "plant.ini:5: [m1] baud = 19000: "},
        {"UnknownKind", "[m1]\nkind = lam\n", "plant.ini:2: [m1] kind = lam: the kind must be"},
        {"KeyGivenTwice", good + "baud = 9600\n",
         "plant.ini:6: [m1] baud = 9600: baud is given twice"},
        {"KeyOfAnotherKind", good + "ip = 127.0.0.1\n",
         "plant.ini:6: [m1] ip: not a key of kind = com"},
        {"MissingKind", "[m1]\naddress = 7\nbaud = 19200\n", "plant.ini:1: [m1]: kind is missing"},
        {"MissingPort", "[m1]\nkind = com\naddress = 7\nbaud = 19200\n",
         "plant.ini:1: [m1]: port is missing for kind = com"},
        {"MissingUdpPort", "[m1]\nkind = lan\nip = 127.0.0.1\naddress = 7\nbaud = 19200\n",
         "plant.ini:1: [m1]: udp-port is missing for kind = lan"},
        {"NameTwice", good + "[M1]\n", "plant.ini:6: [M1] is named twice"},
        {"NameNoFileName", "[../etc]\n", "plant.ini:1: [../etc]: a module's name is"},
        {"HiddenName", "[.m]\n", "plant.ini:1: [.m]: a module's name is"},
        {"BadIsaBase", "[m1]\nkind = isa\nbase = 12345\naddress = 1\nbaud = 9600\n",
         "plant.ini:3: [m1] base = 12345: --isa: the base address must be hexadecimal"},
        {"MissingBaud", "[m1]\nkind = com\nport = 1\naddress = 7\n",
         "plant.ini:1: [m1]: baud is missing for kind = com"},
        {"MissingAddress", "[m1]\nkind = usb\nbaud = 9600\n",
         "plant.ini:1: [m1]: address is missing for kind = usb"},
        {"MissingBase", "[m1]\nkind = isa\naddress = 1\nbaud = 9600\n",
         "plant.ini:1: [m1]: base is missing for kind = isa"},
        {"MissingIp", "[m1]\nkind = lan\nudp-port = 5000\naddress = 7\nbaud = 9600\n",
         "plant.ini:1: [m1]: ip is missing for kind = lan"},
        {"PortOutOfRange", "[m1]\nkind = com\nport = 0\naddress = 7\nbaud = 9600\n",
         "plant.ini:3: [m1] port = 0: --com must be a number 1-255"},
        {"UdpPortOutOfRange", Lan("127.0.0.1", "65536"),
         "plant.ini:4: [m1] udp-port = 65536: the UDP port must be a number 1-65535"},
        {"UdpTimeoutZero", Lan("127.0.0.1", "5000") + "udp-timeout = 0\n",
         "plant.ini:7: [m1] udp-timeout = 0: --udp-timeout must be a number 1-65535"},
        {"TimeoutTooLong", good + "timeout = 600001\n",
         "plant.ini:6: [m1] timeout = 600001: --timeout must be a number 1-600000"},
        {"IpOutOfRange", Lan("127.0.0.300", "5000"),
         "plant.ini:3: [m1] ip = 127.0.0.300: " + kNoIpv4},
        {"IpHostName", Lan("localhost", "5000"), "plant.ini:3: [m1] ip = localhost: " + kNoIpv4},
        {"IpTextAfterTheAddress", Lan("192.168.0.99 boiler", "5000"),
         "plant.ini:3: [m1] ip = 192.168.0.99 boiler: " + kNoIpv4},
        {"IpWithPort", Lan("192.168.0.99:5000", "5000"),
         "plant.ini:3: [m1] ip = 192.168.0.99:5000: " + kNoIpv4},
        {"IpShortForm", Lan("127.1", "5000"), "plant.ini:3: [m1] ip = 127.1: " + kNoIpv4},
        {"IpLeadingZeros", Lan("192.168.000.099", "5000"),
         "plant.ini:3: [m1] ip = 192.168.000.099: " + kNoIpv4},
        {"Ipv6", Lan("::1", "5000"),
         "plant.ini:3: [m1] ip = ::1: an IPv6 address; the LAN converter is reached at an IPv4 "
         "address"},
        {"OneLanModuleTwice",
         Lan("10.0.0.5", "5000") + "[m2]\n" + Lan("10.0.0.5", "5000").substr(5),
         "plant.ini:7: [m2] is the same module as [m1] (line 1): address 7 on RQ-1417 "
         "10.0.0.5:5000"},
        {"OneComModuleTwiceAtTwoSpeeds",
         good + "[m2]\nkind = com\nport = 1\naddress = 7\nbaud = 9600\n",
         "plant.ini:6: [m2] is the same module as [m1] (line 1): address 7 on COM1"},
        {"OneIsaModuleWrittenTwoWays",
         "[m1]\nkind = isa\nbase = 300\naddress = 1\nbaud = 9600\n"
         "[m2]\nkind = isa\nbase = 0x300\naddress = 1\nbaud = 9600\n",
         "plant.ini:6: [m2] is the same module as [m1] (line 1): address 1 on PCI-417 at 300h"},
        {"OneUsbModuleTwice",
         "[m1]\nkind = usb\naddress = 2\nbaud = 9600\n"
         "[later]\n; a comment\nkind = usb\naddress = 2\nbaud = 9600\n",
         "plant.ini:5: [later] is the same module as [m1] (line 1): address 2 on USB-1417"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one element on purpose: the size check at the end shows that a failed parse
        // neither clears the caller's vector nor adds to it.
        std::vector<ctl::InventoryModule> modules(1);
        std::string error;
        EXPECT_FALSE(ctl::ParseInventory("plant.ini", c.text, modules, error));
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test: file name and line number must open the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(modules.size(), 1u) << "nothing is taken from a file with a fault";
    }
}

// An editor's byte order mark before the first line is no part of it; the lines count as
// before.
TEST(Inventory, AByteOrderMarkAtTheStartIsFine) {
    const std::vector<ctl::InventoryModule> plain = Read(kPlant);
    // The mark is these three bytes, the UTF-8 form of U+FEFF. The first line after it is a
    // comment, which would not be recognised as one if the mark stayed in front of it.
    const std::vector<ctl::InventoryModule> marked = Read(std::string("\xEF\xBB\xBF") + kPlant);
    ASSERT_EQ(marked.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        EXPECT_EQ(marked[k].Name, plain[k].Name);
        // The mark must not shift the count, or errors would name the wrong line.
        EXPECT_EQ(marked[k].Line, plain[k].Line);
        EXPECT_EQ(ctl::LinkKey(marked[k]), ctl::LinkKey(plain[k]));
    }
    std::vector<ctl::InventoryModule> modules;
    std::string error;
    // The same bytes stand once at the start, where they are skipped, and once inside a value,
    // where they make the kind unknown. The literal is split before "com" because c is a
    // hexadecimal digit and would be taken into the escape.
    EXPECT_FALSE(ctl::ParseInventory("plant.ini",
                                     "\xEF\xBB\xBF[m1]\nkind = \xEF\xBB\xBF"
                                     "com\n",
                                     modules, error));
    EXPECT_EQ(error.rfind("plant.ini:2: [m1] kind = ", 0), 0u) << "only at the start: " << error;
}

// One module is a link and an address: the same address on two links, or two addresses on
// one link, are two modules.
TEST(Inventory, OneAddressOnTwoLinksAndTwoAddressesOnOneLinkAreFour) {
    // Each entry differs from [a] in one respect: [b] in the address, [c] in the IP address and
    // [d] in the UDP port. Parsing already refuses duplicates, so four modules read means that
    // none of the three was taken for [a].
    const std::vector<ctl::InventoryModule> modules = Read(
        "[a]\nkind = lan\nip = 10.0.0.5\nudp-port = 5000\naddress = 7\nbaud = 9600\n"
        "[b]\nkind = lan\nip = 10.0.0.5\nudp-port = 5000\naddress = 8\nbaud = 9600\n"
        "[c]\nkind = lan\nip = 10.0.0.6\nudp-port = 5000\naddress = 7\nbaud = 9600\n"
        "[d]\nkind = lan\nip = 10.0.0.5\nudp-port = 5001\naddress = 7\nbaud = 9600\n");
    EXPECT_EQ(modules.size(), 4u);
}

// Two links that one device stands behind (as the port map gives it) make one module of the
// same address, named with both entries.
TEST(Inventory, OneDeviceUnderTwoNamesIsOneLink) {
    const std::vector<ctl::InventoryModule> modules = Read(
        "[com]\nkind = com\nport = 1\naddress = 7\nbaud = 9600\n"
        "[usb-8]\nkind = usb\naddress = 8\nbaud = 9600\n"
        "[usb]\nkind = usb\naddress = 7\nbaud = 9600\n");
    ASSERT_EQ(modules.size(), 3u);
    std::string error;
    // The function passed in decides what counts as one link. By LinkKey the COM port and the USB
    // converter differ, as they did when the text was parsed.
    EXPECT_TRUE(ctl::NoModuleTwice("plant.ini", modules, ctl::LinkKey, error)) << error;
    // Stands in for a lookup of the device: a LAN link keeps its key, and every other link gets
    // the same device name.
    const auto device = [](const ctl::InventoryModule& m) {
        return m.Link.Kind == ikLanConverter ? ctl::LinkKey(m) : std::string("serial /dev/ttyUSB0");
    };
    EXPECT_FALSE(ctl::NoModuleTwice("plant.ini", modules, device, error));
    // The message shows the text the function returned, so that text has to be readable to a user,
    // not just unique.
    EXPECT_EQ(error,
              "plant.ini:10: [usb] is the same module as [com] (line 1): address 7 on serial "
              "/dev/ttyUSB0");
}

// The Modbus unit the gateway serves a module at: a number 1-247, checked as the file is read,
// and the module's bus address where none is given.
TEST(InventoryUnit, IsANumber1To247OrTheBusAddress) {
    const std::string entry = "[m1]\nkind = com\nport = 1\naddress = 7\nbaud = 9600\n";
    const std::string refused = "plant.ini:6: [m1] unit = ";
    // A unit of 0 marks a refused line; it can serve as the mark because 0 is not a valid unit.
    // The limits are tested from both sides: 1 and 247 are read, 0 and 248 refused. Numbers may be
    // hexadecimal (0x20 is 32), the key may be in capitals, and an empty value is an error, not
    // the same as no line.
    const struct {
        const char* name;
        std::string lines;
        int unit;           // UnitOf; 0: refused
        std::string error;  // the start of the error
    } cases[] = {
        {"None", "", 7, ""},
        {"Lowest", "unit = 1\n", 1, ""},
        {"Highest", "unit = 247\n", 247, ""},
        {"Hexadecimal", "unit = 0x20\n", 32, ""},
        {"CaseOfTheKey", "UNIT = 12\n", 12, ""},
        {"Zero", "unit = 0\n", 0, refused + "0: the Modbus unit must be a number 1-247, not \"0\""},
        {"Reserved", "unit = 248\n", 0,
         refused + "248: the Modbus unit must be a number 1-247, not \"248\""},
        {"Negative", "unit = -1\n", 0, refused + "-1: the Modbus unit must be a number 1-247"},
        {"Word", "unit = seven\n", 0, refused + "seven: the Modbus unit must be a number 1-247"},
        {"TwoNumbers", "unit = 7 8\n", 0, refused + "7 8: the Modbus unit must be a number 1-247"},
        {"Empty", "unit =\n", 0, refused + ": the Modbus unit must be a number 1-247"},
        {"Twice", "unit = 3\nunit = 4\n", 0, "plant.ini:7: [m1] unit = 4: unit is given twice"},
        {"Misspelt", "unti = 3\n", 0,
         "plant.ini:6: [m1] unti = 3: unknown key, did you mean \"unit\"?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ctl::InventoryModule> modules;
        std::string error;
        // The unit is checked while parsing, so a bad one refuses the file for every command,
        // whether or not it uses units.
        const bool read = ctl::ParseInventory("plant.ini", entry + c.lines, modules, error);
        EXPECT_EQ(read, c.unit != 0) << error;
        if (!read) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            // A refused text leaves no module to look at, so the checks below would index an empty
            // vector.
            continue;
        }
        ASSERT_EQ(modules.size(), 1u);
        // The unit is set when the file has a line for it. UnitOf fills the gap with the bus
        // address and leaves the field empty.
        EXPECT_EQ(modules[0].Unit.has_value(), !c.lines.empty());
        EXPECT_EQ(ctl::UnitOf(modules[0]), static_cast<uint32_t>(c.unit));
        EXPECT_EQ(modules[0].Link.ModuleAddress, 7);  // the unit is no address
    }
}

TEST(InventoryUnit, WhatItWritesKeepsTheUnit) {
    // The appended line falls into [usb.1], the last section of kPlant.
    const std::vector<ctl::InventoryModule> modules =
        Read(std::string(kPlant) + "unit = 17\n");  // the last module's
    ASSERT_EQ(modules.size(), 4u);
    const std::string text = ctl::InventoryText(modules, "");
    // "unit=17\n" is 8 characters. The unit is written after the tags, so it ends the text here.
    EXPECT_EQ(text.substr(text.size() - 8), "unit=17\n") << text;
    const std::vector<ctl::InventoryModule> again = Read(text);
    ASSERT_EQ(again.size(), 4u);
    // Writing must not turn the fallback into an entry: a module read without a unit is written
    // without one, and its unit goes on following its bus address.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_FALSE(again[k].Unit.has_value()) << k;
    EXPECT_EQ(again[3].Unit, uint8_t{17});
}

// What the gateway asks before it serves a plant: each module at a unit of its own, named with
// both entries when two share one. A fleet command reads such a file as any other.
TEST(InventoryUnit, TheGatewayServesEachModuleAtAUnitOfItsOwn) {
    const auto lan = [](const std::string& name, const std::string& ip, int address,
                        const std::string& unit) {
        return "[" + name + "]\nkind = lan\nip = " + ip +
               "\nudp-port = 5000\naddress = " + std::to_string(address) + "\nbaud = 9600\n" +
               (unit.empty() ? "" : "unit = " + unit + "\n");
    };
    // Expected when at least one of the two modules takes its unit from its bus address. In
    // OneUnitTwice both units are written out, and the message ends without it.
    const std::string hint = " (a module without unit = is served at its bus address)";
    // The unit actually served is what must be unique, wherever it comes from: in
    // AUnitThatIsAnotherAddress, [b] asks for unit 7, which [a] already has through its bus
    // address. Addresses such as 0 and 250 are valid on the bus but lie outside 1-247, so they
    // need a unit of their own; address 0 with unit 3 is accepted.
    const struct {
        const char* name;
        std::string text;
        std::string error;  // empty: served
    } cases[] = {
        {"AddressesOfTheirOwn", lan("a", "10.0.0.5", 7, "") + lan("b", "10.0.0.5", 8, ""), ""},
        {"OneAddressOnTwoLinksWithUnits",
         lan("a", "10.0.0.5", 7, "1") + lan("b", "10.0.0.6", 7, "2"), ""},
        {"OneAddressOnTwoLinks", lan("a", "10.0.0.5", 7, "") + lan("b", "10.0.0.6", 7, ""),
         "plant.ini:7: [b] and [a] (line 1) are both served at Modbus unit 7" + hint},
        {"AUnitThatIsAnotherAddress", lan("a", "10.0.0.5", 7, "") + lan("b", "10.0.0.5", 8, "7"),
         "plant.ini:7: [b] and [a] (line 1) are both served at Modbus unit 7" + hint},
        {"OneUnitTwice",
         lan("a", "10.0.0.5", 7, "5") + lan("b", "10.0.0.5", 8, "9") + lan("c", "10.0.0.6", 9, "5"),
         "plant.ini:15: [c] and [a] (line 1) are both served at Modbus unit 5"},
        {"AddressZeroWithAUnit", lan("a", "10.0.0.5", 0, "3"), ""},
        {"AddressZero", lan("a", "10.0.0.5", 0, ""),
         "plant.ini:1: [a] has no unit, and its bus address 0 is no Modbus unit identifier "
         "(1-247): give it unit = N"},
        {"AReservedAddress", lan("a", "10.0.0.5", 7, "") + lan("b", "10.0.0.5", 250, ""),
         "plant.ini:7: [b] has no unit, and its bus address 250 is no Modbus unit identifier "
         "(1-247): give it unit = N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read expects success even for the texts refused below, which shows that the parser
        // leaves shared units alone and that the gateway has to call CheckUnitsUnique itself.
        const std::vector<ctl::InventoryModule> modules = Read(c.text);
        std::string error;
        EXPECT_EQ(ctl::CheckUnitsUnique("plant.ini", modules, error), c.error.empty()) << error;
        // Compared in full, not by its start, so a stray hint would fail; for an accepted plant
        // the text must stay empty.
        EXPECT_EQ(error, c.error);
    }
}

TEST(Inventory, SelectsByNameAndTagInTheOrderOfTheFile) {
    const std::vector<ctl::InventoryModule> modules = Read(kPlant);
    // Reduces a selection to its names, so that one comparison covers both its content and its
    // order.
    const auto names = [](const std::vector<ctl::InventoryModule>& selected) {
        std::vector<std::string> n;
        for (const auto& m : selected) n.push_back(m.Name);
        return n;
    };
    using Names = std::vector<std::string>;
    // Two empty filters select the whole inventory.
    EXPECT_EQ(names(ctl::SelectModules(modules, "", "")),
              (Names{"boiler-1", "Press_2", "card", "usb.1"}));
    // The names are given in reverse and with a blank after the comma. The blank is ignored, and
    // the result still follows the file.
    EXPECT_EQ(names(ctl::SelectModules(modules, "usb.1, boiler-1", "")),
              (Names{"boiler-1", "usb.1"}));
    EXPECT_EQ(names(ctl::SelectModules(modules, "", "line1")), (Names{"boiler-1", "usb.1"}));
    // Both filters must hold. Press_2 is tagged line2 and card has no tags, so nothing remains;
    // that is an empty result and not an error.
    EXPECT_EQ(names(ctl::SelectModules(modules, "Press_2,card", "line1")), Names{});
    try {
        // One known name does not excuse the unknown one: the call throws instead of returning
        // boiler-1 alone. The line after it is reached only if nothing was thrown.
        ctl::SelectModules(modules, "boiler-1,boiler1", "");
        ADD_FAILURE() << "an unknown name is a usage error";
    } catch (const ctl::UsageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "--only: the inventory holds no module \"boiler1\", did you mean \"boiler-1\"?");
    }
}

}  // namespace

// An input's loop (its tag, loop number and description) is named in the module's entry for
// verify, and written back as it was read; the file is Windows-1250 as the settings file.
TEST(InventoryLoops, AnInputsTagLoopAndDescriptionAreKeptAndWrittenBack) {
    // This source is UTF-8, so the text is converted first to what a file on disk holds. The Czech
    // description has letters outside ASCII and would show a wrong or missing conversion.
    const std::string text = platform::Utf8ToCp1250(std::string(kPlant) +
                                                    "ain.2.tag = FT-101\n"
                                                    "ain.2.loop = S-204\n"
                                                    "ain.5.description = Průtok do nádrže 3\n");
    const std::vector<ctl::InventoryModule> modules = Read(text);
    ASSERT_EQ(modules.size(), 4u);
    // Pairs of full key and text, in the order of the file. The texts are UTF-8 again after
    // reading.
    const std::vector<std::pair<std::string, std::string>> loops = {
        {"ain.2.tag", "FT-101"},
        {"ain.2.loop", "S-204"},
        {"ain.5.description", "Průtok do nádrže 3"}};
    // The three lines were appended to kPlant, so they belong to its last module and the first has
    // none.
    EXPECT_EQ(modules[3].InputTexts, loops);
    EXPECT_TRUE(modules[0].InputTexts.empty());
    // The written text goes straight back into Read, so InventoryText has to produce Windows-1250
    // as well; UTF-8 output would come back with altered letters.
    const std::vector<ctl::InventoryModule> again = Read(ctl::InventoryText(modules, ""));
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].InputTexts, loops);
    // Only the six inputs have loops, and only these three keys.
    for (const char* key : {"ain.6.tag", "ain.2.unit", "ain.tag"}) {
        // The three keys each break one part of the pattern: input 6 is past the last one, as
        // counting starts at 0 and ends at 5; "unit" is a key of a module but not of an input; and
        // "ain.tag" has no input number.
        std::vector<ctl::InventoryModule> none;
        std::string error;
        EXPECT_FALSE(
            ctl::ParseInventory("plant.ini", std::string(kPlant) + key + " = x\n", none, error))
            << key;
        // They are refused as unknown keys, so a mistyped input key stops the reading and is not
        // silently dropped.
        EXPECT_NE(error.find("unknown key"), std::string::npos) << error;
    }
}
