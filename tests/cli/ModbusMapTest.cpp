// The gateway's register map without a server: which reads are answered from what the poll
// thread holds and which get exception 0x0B, what each register holds (a NaN float where a
// value is not good), the default limit of a value's age, and the map's rows as documented.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gateway/ModbusMap.h"
#include "gateway/ServePoller.h"

namespace {

using ctl::MapTable;
using ctl::ModuleSnapshot;
using ctl::ValueQuality;

// A module read whole and recently, its outputs known.
ModuleSnapshot AllGood() {
    // A default ModuleSnapshot counts as nothing read, as the nothingRead cases below show, so the
    // qualities, the age and OutputsKnown are set here first. A test then spoils one part and can
    // put a refusal down to it.
    ModuleSnapshot s;
    s.AinQuality.fill(ValueQuality::Good);
    s.DinQuality = ValueQuality::Good;
    s.StatusQuality = ValueQuality::Good;
    s.AgeMs = 40;
    s.OutputsKnown = true;
    return s;
}

TEST(ModbusMap, AReadIsRefusedExactlyWhereItTouchesAValueNotServed) {
    using Change = std::function<void(ModuleSnapshot&)>;
    // Each change spoils one part of a good snapshot, except nothingRead, which replaces the whole
    // of it with a default one.
    const Change none = [](ModuleSnapshot&) {};
    const Change ain2Stale = [](ModuleSnapshot& s) { s.AinQuality[2] = ValueQuality::Stale; };
    const Change ain5NotRead = [](ModuleSnapshot& s) { s.AinQuality[5] = ValueQuality::NotRead; };
    // Out of range is a quality of its own: the read is still answered, with exception 0, although
    // the float's registers then hold NaN. Only stale and not-read values refuse a read.
    const Change ain2OutOfRange = [](ModuleSnapshot& s) {
        s.AinQuality[2] = ValueQuality::OutOfRange;
    };
    const Change dinStale = [](ModuleSnapshot& s) { s.DinQuality = ValueQuality::Stale; };
    const Change statusNotRead = [](ModuleSnapshot& s) { s.StatusQuality = ValueQuality::NotRead; };
    // Unknown outputs refuse the coils alone. The output registers among the input registers stay
    // readable, so a master that reads the whole map in one request is not refused for them.
    const Change outputsUnknown = [](ModuleSnapshot& s) { s.OutputsKnown = false; };
    const Change nothingRead = [](ModuleSnapshot& s) { s = ModuleSnapshot(); };
    // `first` is the zero-based address within the table and `count` the number of registers or
    // bits from there. An `exception` of 0 means that the read is answered.
    struct Case {
        const char* name;
        Change change;
        MapTable table;
        uint16_t first;
        uint16_t count;
        uint8_t exception;
    };
    const auto IR = MapTable::InputRegister;
    const auto DI = MapTable::DiscreteInput;
    const auto CO = MapTable::Coil;
    const uint16_t all = ctl::kInputRegisterCount;
    // A float and a raw value take two registers each, so AIN2 lies at offsets 4 and 5 of its
    // block. A read of either word alone is refused like the pair, while offsets 0-3 and 6-11 are
    // still answered. Ranges, units and qualities are served whatever the inputs' state, since a
    // client needs the qualities to learn why a value is refused.
    const Case cases[] = {
        {"AllGoodWholeMap", none, IR, 0, all, 0},
        {"AllGoodInputs", none, DI, 0, 64, 0},
        {"AllGoodCoils", none, CO, 0, 32, 0},
        {"StaleFloat", ain2Stale, IR, ctl::kRegAinFloat + 4, 2, 0x0B},
        {"StaleFloatsLowWord", ain2Stale, IR, ctl::kRegAinFloat + 5, 1, 0x0B},
        {"StaleRaw", ain2Stale, IR, ctl::kRegAinRaw + 4, 2, 0x0B},
        {"StaleInTheWholeMap", ain2Stale, IR, 0, all, 0x0B},
        {"FloatsBeforeTheStale", ain2Stale, IR, ctl::kRegAinFloat, 4, 0},
        {"FloatsAfterTheStale", ain2Stale, IR, ctl::kRegAinFloat + 6, 6, 0},
        {"RawBeforeTheStale", ain2Stale, IR, ctl::kRegAinRaw, 4, 0},
        {"RangesAndUnitsOfTheStale", ain2Stale, IR, ctl::kRegRange, 12, 0},
        {"NotReadFloat", ain5NotRead, IR, ctl::kRegAinFloat + 10, 2, 0x0B},
        {"NotReadRawLowWord", ain5NotRead, IR, ctl::kRegAinRaw + 11, 1, 0x0B},
        {"OutOfRangeIsServed", ain2OutOfRange, IR, 0, all, 0},
        {"StaleDinRegisters", dinStale, IR, ctl::kRegDin, 2, 0x0B},
        {"StaleDinLowWord", dinStale, IR, ctl::kRegDin + 1, 1, 0x0B},
        {"StaleDinBits", dinStale, DI, ctl::kBitDin, 32, 0x0B},
        {"StaleDinLastBit", dinStale, DI, ctl::kBitDin + 31, 1, 0x0B},
        {"StatusBitsBesideStaleDin", dinStale, DI, ctl::kBitStatus, 32, 0},
        {"StatusRegistersBesideStaleDin", dinStale, IR, ctl::kRegStatus, 2, 0},
        {"NotReadStatusRegisters", statusNotRead, IR, ctl::kRegStatus, 2, 0x0B},
        {"NotReadStatusBit", statusNotRead, DI, ctl::kBitStatus, 1, 0x0B},
        {"DinBitsBesideNotReadStatus", statusNotRead, DI, ctl::kBitDin, 32, 0},
        {"UnknownOutputsCoils", outputsUnknown, CO, 0, 32, 0x0B},
        {"UnknownOutputsOneCoil", outputsUnknown, CO, 17, 1, 0x0B},
        {"UnknownOutputsRegisters", outputsUnknown, IR, ctl::kRegDout, 2, 0},
        {"InputsBesideUnknownOutputs", outputsUnknown, IR, 0, all, 0},
        {"InputBitsBesideUnknownOutputs", outputsUnknown, DI, 0, 64, 0},
        {"NothingReadOutputsIdentityToTheEnd", nothingRead, IR, ctl::kRegDout, all - ctl::kRegDout,
         0},
        {"NothingReadRangesAndUnits", nothingRead, IR, ctl::kRegRange, 12, 0},
        {"NothingReadQualities", nothingRead, IR, ctl::kRegQuality, 6, 0},
        {"NothingReadFirstFloat", nothingRead, IR, 0, 1, 0x0B},
        {"NothingReadStatus", nothingRead, IR, ctl::kRegStatus, 1, 0x0B},
        {"NothingReadBits", nothingRead, DI, 0, 1, 0x0B},
        {"NothingReadCoils", nothingRead, CO, 0, 1, 0x0B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh snapshot for each case keeps one case's change from leaking into the next.
        ModuleSnapshot s = AllGood();
        c.change(s);
        EXPECT_EQ(ctl::ReadException(c.table, c.first, c.count, s), c.exception);
    }
}

TEST(ModbusMap, TheRegistersHoldTheSnapshotWithNanWhereAValueIsNotGood) {
    ModuleSnapshot s = AllGood();
    // The inputs that are not good carry ordinary numbers, so the NaN expected for them can come
    // from their quality only. AIN4 is a good 0.0 and must stay 0x0000 0x0000: a zero is not a
    // missing value.
    s.Ain = {1.25f, -3.5f, 25.0f, 4.0f, 0.0f, 7.0f};
    s.AinQuality = {ValueQuality::Good,    ValueQuality::Stale, ValueQuality::OutOfRange,
                    ValueQuality::NotRead, ValueQuality::Good,  ValueQuality::Good};
    // Four different bytes for each input show a swap of bytes or words. AIN1 holds 01 12 34 81,
    // which must become the registers 0x0112 and 0x3481.
    for (int i = 0; i < ctl::kMapAnalogInputs; ++i)
        s.Raw[i] = {static_cast<uint8_t>(i), 0x12, 0x34, static_cast<uint8_t>(0x80 + i)};
    // The low four bits are the range and bit 4 selects percent. AIN3's 0x06 gives range 6, and
    // AIN4's 0x10 gives range 0 in percent.
    s.Config = {0x00, 0x01, 0x00, 0x06, 0x10, 0x15};
    // Both halves of the age differ from zero and from each other, so exchanged words would show.
    s.AgeMs = 0x00012345;
    s.FailedPolls = 7;
    s.IdentityChanges = 0x00020003;
    std::array<uint16_t, ctl::kInputRegisterCount> r{};
    ctl::FillInputRegisters(s, r);
    // The high word comes first: 1.25 is 0x3FA00000 and 7.0 is 0x40E00000. AIN1, AIN2 and AIN3 are
    // stale, out of range and not read, and all three give the same NaN, 0x7FC00000; only the
    // quality register tells them apart.
    const uint16_t floats[] = {0x3FA0, 0x0000, 0x7FC0, 0x0000, 0x7FC0, 0x0000,
                               0x7FC0, 0x0000, 0x0000, 0x0000, 0x40E0, 0x0000};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(r[ctl::kRegAinFloat + k], floats[k]) << "register " << k;
    for (int i = 0; i < ctl::kMapAnalogInputs; ++i) {
        SCOPED_TRACE("AIN" + std::to_string(i));
        // The reply's bytes stay, whatever the quality.
        EXPECT_EQ(r[ctl::kRegAinRaw + 2 * i], i << 8 | 0x12);
        EXPECT_EQ(r[ctl::kRegAinRaw + 2 * i + 1], 0x34 << 8 | (0x80 + i));
        // The enumeration's numbers go out to clients as they are, so reordering ValueQuality
        // would change the documented protocol.
        EXPECT_EQ(r[ctl::kRegQuality + i], static_cast<uint16_t>(s.AinQuality[i]));
        EXPECT_EQ(r[ctl::kRegRange + i], s.Config[i] & 0x0F);
    }
    EXPECT_EQ(r[ctl::kRegUnit + 3], 1);  // 4-20 mA
    EXPECT_EQ(r[ctl::kRegUnit + 4], 2);  // %
    EXPECT_EQ(r[ctl::kRegAgeMs], 0x0001);
    EXPECT_EQ(r[ctl::kRegAgeMs + 1], 0x2345);
    EXPECT_EQ(r[ctl::kRegFailedPolls + 1], 7);
    EXPECT_EQ(r[ctl::kRegIdentityChanges], 2);
    EXPECT_EQ(r[ctl::kRegIdentityChanges + 1], 3);

    // Nothing read: every float NaN, every quality "not read", the age unknown.
    ctl::FillInputRegisters(ModuleSnapshot(), r);
    // `r` still holds the values of the first fill, so a register that the second one skipped
    // would show, such as AIN0's 0x3FA0. The high word 0x7FC0 alone proves a NaN, whatever the low
    // word is.
    for (int i = 0; i < ctl::kMapAnalogInputs; ++i) {
        EXPECT_EQ(r[ctl::kRegAinFloat + 2 * i], 0x7FC0);
        EXPECT_EQ(r[ctl::kRegQuality + i], 2);
    }
    // An unknown age is the largest 32-bit number, so a client comparing it with a limit finds it
    // too old rather than fresh.
    EXPECT_EQ(r[ctl::kRegAgeMs], 0xFFFF);
    EXPECT_EQ(r[ctl::kRegAgeMs + 1], 0xFFFF);
}

TEST(ModbusMap, AValueIsOutOfRangeOnlyBeyondItsInputsNominalEnds) {
    struct Case {
        uint8_t config;
        float value;
        bool outside;
    };
    // The ends themselves are inside: with 0x06, 4.0 and 20.0 pass while 3.99 and 20.01 do not.
    // Bit 4 puts the limits in percent, where 0x10 reaches below zero but 0x16 does not. Ranges 7
    // and 15 have no limit that a value of 1000 or -1000 would pass.
    const Case cases[] = {
        {0x00, 10.0f, false}, {0x00, 10.01f, true},   {0x00, -10.01f, true},
        {0x04, 0.49f, false}, {0x04, 0.51f, true},    {0x06, 3.99f, true},
        {0x06, 4.0f, false},  {0x06, 20.0f, false},   {0x06, 20.01f, true},
        {0x05, -0.01f, true}, {0x10, 100.0f, false},  {0x10, -100.5f, true},
        {0x16, -0.5f, true},  {0x07, 1000.0f, false}, {0x0F, -1000.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctl::OutsideRange(c.config, c.value), c.outside)
            << "config " << int(c.config) << ", " << c.value;
}

TEST(ModbusMap, TheRowsCoverEachTableOnceInAddressOrder) {
    // `next` holds the first address not yet covered in each table. It and `sizes` are indexed by
    // the number of MapTable, so their order must follow the enumeration: input registers,
    // discrete inputs, coils.
    uint32_t next[3] = {0, 0, 0};
    const uint32_t sizes[3] = {ctl::kInputRegisterCount, ctl::kDiscreteInputCount, ctl::kCoilCount};
    for (const ctl::MapRow& row : ctl::RegisterMap()) {
        const int t = static_cast<int>(row.Table);
        EXPECT_EQ(row.First, next[t]) << row.What;
        // A row of First 55 and Count 6 makes 61 the address expected next. Taking it from the row
        // itself, not from a running sum, keeps one gap or overlap from failing all the rows after
        // it.
        next[t] = row.First + row.Count;
    }
    // The rows must also reach the end of their table, which the loop above cannot see when the
    // last one is absent.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(next[t], sizes[t]) << "table " << t;
    const std::string text = ctl::RegisterMapText();
    // The leading line break ties the match to the start of a line.
    EXPECT_NE(text.find("\ninput registers 55-60: AIN0-5 qualities: 0 good, 1 stale, 2 not read, "
                        "3 out of range"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ninput registers 61-62: identity changes"), std::string::npos) << text;
}

TEST(ServePoller, TheDefaultStaleLimitIsThreePassesAndARoundTripAtLeastASecond) {
    struct Case {
        uint32_t pollMs;
        uint32_t baud;
        std::size_t modules;
        uint32_t staleMs;
    };
    // The limit is 3 x the longer of the interval and a pass, plus one round trip, and no less
    // than 1000 ms. A pass is 8 round trips a module. With 8000 ms, 600 Bd and two modules, a pass
    // is 2 x 8 x 400 = 6400 ms, so the interval counts: 3 x 8000 + 400 = 24400.
    const Case cases[] = {
        {0, 115200, 1, 1000},   // 3 x 8 x 3 ms + 3 ms: the floor
        {200, 9600, 1, 1000},   // 3 x 200 + 25
        {500, 9600, 1, 1525},   // 3 x 500 + 25
        {0, 600, 1, 10000},     // 3 x 8 x 400 + 400: a pass is longer than no interval
        {1000, 600, 1, 10000},  // the pass of 3.2 s is longer than the interval
        {0, 600, 2, 19600},     // two modules a pass
        {8000, 600, 2, 24400},  // the interval is longer than their pass
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctl::DefaultStaleMs(c.pollMs, c.baud, c.modules), c.staleMs)
            << c.pollMs << " ms, " << c.baud << " Bd, " << c.modules << " modules";
}

}  // namespace
