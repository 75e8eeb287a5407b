// What a write to a module is named and recorded by: the lock's name from the link kind, its
// target and the bus address (one serial device under two names sharing one), and the items
// of a configuration write with their old and new values.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "service/ModuleWrite.h"
#include "tests/support/TempDir.h"

namespace {

TData Link(InterfaceKind kind, uint8_t address = 7) {
    TData data;
    SetDefaults(&data);
    data.Kind = kind;
    data.ModuleAddress = address;
    return data;
}

TData Lan(const std::string& ip, uint32_t port, uint8_t address = 7) {
    TData data = Link(ikLanConverter, address);
    data.IpAddress = ip;
    data.UdpPort = port;
    return data;
}

TData Com(uint8_t port, uint8_t address = 7) {
    TData data = Link(ikStandardCom, address);
    data.ComPortNumber = port;
    return data;
}

class ModuleLockNames : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Valid());
        dir.Write("ttyUSB0", "");
        ASSERT_EQ(::symlink(dir.File("ttyUSB0").c_str(), dir.File("by-id").c_str()), 0);
        // COM1 and the USB converter are one adapter, under its two names.
        dir.Write("ports.map", "COM1=" + dir.File("by-id") + "\nUSB=" + dir.File("ttyUSB0") + "\n");
        ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("RQ270_PORT_MAP"); }
    TempDir dir;
};

TEST_F(ModuleLockNames, KindTargetAndAddressNameTheLock) {
    const std::string device = "serial-" + platform::LockNamePart(dir.File("ttyUSB0"));
    const struct {
        const char* what;
        TData link;
        std::string name;
    } cases[] = {
        {"LAN", Lan("192.168.0.99", 5000), "lan-192.168.0.99%3A5000-a7.lock"},
        {"LAN, IPv6 written out", Lan("0:0:0:0:0:0:0:1", 5000), "lan-%5B%3A%3A1%5D%3A5000-a7.lock"},
        {"LAN, IPv6 short", Lan("::1", 5000), "lan-%5B%3A%3A1%5D%3A5000-a7.lock"},
        {"LAN, another address", Lan("192.168.0.99", 5000, 8), "lan-192.168.0.99%3A5000-a8.lock"},
        {"COM1 through a link", Com(1), device + "-a7.lock"},
        {"the USB converter", Link(ikUsbConverter), device + "-a7.lock"},
        {"the ISA card, not in the map", Link(ikIsaCard), "isa-300-a7.lock"},
        {"the PCI card, not in the map", Link(ikPciCard), "pci-a7.lock"},
    };
    for (const auto& c : cases) EXPECT_EQ(ctl::ModuleLockName(c.link), c.name) << c.what;
    EXPECT_NE(ctl::ModuleLockName(Com(1, 7)), ctl::ModuleLockName(Com(1, 8)));
    // COM2 has no entry: the library opens /dev/ttyS1, and so is the lock named.
    EXPECT_EQ(ctl::ModuleLockName(Com(2)).rfind("serial-%2Fdev%2FttyS1", 0), 0u)
        << ctl::ModuleLockName(Com(2));
}

TEST(ModuleWriteItems, EachSettingWrittenWithItsOldAndNewValue) {
    rqlink::ConfigImage before{};
    rqlink::ConfigImage after{};
    after[2] = 0x16;  // ain.2: range 4-20mA (6), unit % (bit 4)
    rqlink::SetConfigWord(after, 32, 0x80000001);
    after[45] = 9;  // a byte no setting holds
    const std::vector<uint8_t> addresses = {2, 32, 35, 38, 41, 45};
    const std::vector<ctl::AuditItem> items = ctl::ConfigItems(before, after, addresses);
    ASSERT_EQ(items.size(), 4u);
    const struct {
        const char* key;
        const char* old;
        const char* now;
    } expected[] = {{"ain.2.range", "10V", "4-20mA"},
                    {"ain.2.unit", "V,mA", "%"},
                    {"dout.initial", "0x00000000", "0x80000001"},
                    {"mem.45", "0", "9"}};
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].Key, expected[k].key);
        EXPECT_EQ(items[k].Old.value_or("(none)"), expected[k].old) << items[k].Key;
        EXPECT_EQ(items[k].New, expected[k].now) << items[k].Key;
    }
    // Every setting of a whole restore, once each.
    EXPECT_EQ(ctl::ConfigItems(before, before, rqlink::AllSettingAddresses()).size(),
              rqlink::ConfigSettings().size());
}

}  // namespace
