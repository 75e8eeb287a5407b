// The shared data record's defaults, the interface tables and the baud-code tables.
#include <gtest/gtest.h>

#include <string>

#include "link/Dekl.h"
#include "platform/ProgramDirectory.h"

namespace {

// Each field first gets a value that differs from its default, so one that SetDefaults skipped
// would keep it and fail below. The module name is the exception and must survive the call.
TEST(DataDefaults, SetDefaultsFillsEveryFieldButTheModuleName) {
    TData data;
    data.Kind = 3;
    data.ModuleAddress = 77;
    data.BaudRate = 1;
    data.IsaBaseAddress = 2;
    data.ComPortNumber = 9;
    data.IpAddress = "x";
    data.UdpPort = 3;
    data.UdpTimeout = 4;
    data.LinkStatusText = "V pořádku";
    data.LinkHandle = 5;
    data.LinkReady = true;
    data.ModuleName = "RQ-270  1.03";
    data.LinkParams.fill(0xDEADBEEF);
    data.ModuleConfig.Bytes.fill(0x55);

    SetDefaults(&data);

    EXPECT_EQ(data.Kind, ikStandardCom);
    EXPECT_EQ(data.ModuleAddress, 0);
    EXPECT_EQ(data.BaudRate, 9600u);
    EXPECT_EQ(data.IsaBaseAddress, 0x300);
    EXPECT_EQ(data.ComPortNumber, 1);
    EXPECT_EQ(data.IpAddress, "192.168.0.99");
    EXPECT_EQ(data.UdpPort, 5000u);
    EXPECT_EQ(data.UdpTimeout, 2000u);
    EXPECT_EQ(data.LinkStatusText, "Připojení modulu dosud neinicializováno");
    EXPECT_EQ(data.LinkHandle, 0u);
    EXPECT_FALSE(data.LinkReady);
    EXPECT_FALSE(data.LinkUsable());
    EXPECT_EQ(data.ModuleName, "RQ-270  1.03");
    for (uint32_t word : data.LinkParams) EXPECT_EQ(word, 0u);
    // Compared with the function's result here; the actual bytes are pinned by the next test.
    EXPECT_EQ(data.ModuleConfig, DefaultModuleConfig());

    SetDefaults(nullptr);  // nothing to fill, and no crash
}

// The order of the bytes matters, as each index is a position in the configuration: 6 stands at
// index 8, 0xFF fills 9 to 16 and zeros follow to the end.
TEST(DataDefaults, DefaultModuleConfigBytes) {
    const std::array<uint8_t, TModuleConfig::Size> expected = {
        1, 4, 0, 0, 0, 0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(DefaultModuleConfig().Bytes, expected);
}

// Neither condition is enough alone: a ready flag with handle 0 is not usable, nor is a handle
// without the flag.
TEST(DataDefaults, LinkUsableNeedsTheReadyFlagAndAHandle) {
    TData data;
    data.LinkReady = true;
    EXPECT_FALSE(data.LinkUsable());
    data.LinkHandle = 1;
    EXPECT_TRUE(data.LinkUsable());
    data.LinkReady = false;
    EXPECT_FALSE(data.LinkUsable());
}

// The three tables are parallel and indexed by the interface kind, so their rows must keep the
// same order. A new kind needs a row in each local array too, otherwise the loop up to
// kInterfaceKindCount would read past their ends.
TEST(InterfaceTables, NamesFilesAndPrefixesByKind) {
    const char* const settings[] = {"COMx", "PCI-417", "PCI-1417", "USB-1417", "RQ-1417"};
    const char* const files[] = {"TCOM417.DLL", "TPCI417.DLL", "TPCI1417.DLL", "TUSB1417.DLL",
                                 "TRQ1417.DLL"};
    const char* const prefixes[] = {"TCOM417", "TPCI417", "TPCI1417", "TUSB1417", "TRQ1417"};
    for (int kind = 0; kind < kInterfaceKindCount; ++kind) {
        EXPECT_STREQ(kInterfaceSettingNames[kind], settings[kind]) << kind;
        EXPECT_STREQ(kInterfaceLibraryFiles[kind], files[kind]) << kind;
        EXPECT_STREQ(kInterfaceExportPrefixes[kind], prefixes[kind]) << kind;
    }
}

// One row ties a code to both its rate and its timeout. Timeouts repeat between rows, so only the
// rate can be turned back into a code.
struct BaudRow {
    uint8_t Code;
    uint32_t Rate;
    uint32_t TimeoutMs;
};
const BaudRow kBaudRows[] = {
    {0, 600, 1000},  {1, 1200, 1000}, {2, 2400, 500},  {3, 4800, 250},   {4, 9600, 200},
    {5, 19200, 150}, {6, 38400, 100}, {7, 57600, 100}, {8, 115200, 100},
};

TEST(BaudTables, EveryCodeItsRateAndTimeout) {
    for (const BaudRow& row : kBaudRows) {
        EXPECT_EQ(BaudCodeToRate(row.Code), row.Rate) << int(row.Code);
        EXPECT_EQ(BaudRateToCode(row.Rate), row.Code) << row.Rate;
        EXPECT_EQ(BaudCodeToTimeout(row.Code), row.TimeoutMs) << int(row.Code);
    }
}

// The fallbacks agree with each other: code 4, 9600 baud and 200 ms form one row of the table. A
// rate must match exactly, so 9601 is not taken as 9600 by nearness but reaches code 4 as an
// unknown rate.
TEST(BaudTables, ValuesOutsideTheTablesGiveTheDefaults) {
    for (uint8_t code : {9, 100, 255}) EXPECT_EQ(BaudCodeToRate(code), 9600u) << int(code);
    // 256 shows that the code is not cut to a byte on the way: truncated it would become 0 and
    // give 1000 ms.
    for (uint32_t code : {9u, 256u, 0xFFFFFFFFu}) EXPECT_EQ(BaudCodeToTimeout(code), 200u) << code;
    for (uint32_t rate : {0u, 599u, 9601u, 12345u, 230400u, 0xFFFFFFFFu}) {
        EXPECT_EQ(BaudRateToCode(rate), 4) << rate;
    }
}

// A given directory works with or without its trailing slash, which is added only when absent.
// Without an argument the file name is appended directly to the program directory's text.
TEST(SettingsFilePath, ProgramDirectoryOrTheGivenOne) {
    EXPECT_EQ(rqlink::SettingsFilePath(), platform::ProgramDirectory() + "W_rq270.ini");
    EXPECT_EQ(rqlink::SettingsFilePath("/tmp/a"), "/tmp/a/W_rq270.ini");
    EXPECT_EQ(rqlink::SettingsFilePath("/tmp/a/"), "/tmp/a/W_rq270.ini");
}

}  // namespace
