// The module model's command set: identity, configuration memory, restart, status register,
// refusals and the reply counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/ModelRequests.h"

namespace {

using simtest::Ask;
using simtest::Make;
using simtest::ReadConfigAt;
using simtest::WriteConfigAt;

// Starts from zeros and sets the few bytes that differ, then compares the whole memory, so a stray
// default at another address fails too. Byte 63 is the bus address, and byte 62 the baud code,
// where 4 means 9600 Bd.
TEST(ModuleModelDefaults, FactoryConfigurationMemory) {
    sim::ModuleModel model;
    std::array<uint8_t, sim::kConfigMemorySize> expected{};
    expected[63] = 1;
    expected[62] = 4;
    expected[16] = 6;
    // The negation bytes of the digital inputs (33, 36, 39, 42) and of the outputs (34, 37, 40,
    // 43), so both words are fully inverted.
    for (int a : {33, 34, 36, 37, 39, 40, 42, 43}) expected[static_cast<size_t>(a)] = 0xFF;
    EXPECT_EQ(model.ConfigMemory(), expected);
    EXPECT_EQ(sim::ModuleModel::FactoryConfig(), expected);
    for (uint8_t a = 0; a < sim::kConfigMemorySize; ++a) {
        const sim::Reply reply = ReadConfigAt(model, a);
        EXPECT_EQ(reply.Status, sim::StatusOk) << int{a};
        // The reply repeats the address in its first two bytes, gives the stored byte in the third
        // and leaves the fourth 0.
        EXPECT_EQ(reply.Data, (std::array<uint8_t, 4>{a, a, expected[a], 0})) << int{a};
    }
}

TEST(ModuleModelDefaults, LinkIdentityAndState) {
    sim::ModuleModel model;
    EXPECT_EQ(model.BusAddress(), 1);
    EXPECT_EQ(model.BaudRate(), 9600u);
    // The name takes up eight characters, so "RQ-270" is followed by two blanks.
    EXPECT_EQ(model.Name(), "RQ-270  ");
    EXPECT_EQ(model.Version(), "1.03");
    EXPECT_EQ(model.StatusRegister(), 0u);
    EXPECT_EQ(model.OutputWord(), 0u);
    EXPECT_EQ(model.DigitalOutputs(), 0xFFFFFFFFu);  // all negated, initial state clear
    for (int i = 0; i < sim::kAnalogInputs; ++i) EXPECT_EQ(model.AnalogInput(i), 0.0);
}

// An empty Name leaves the model's built-in identity in place, and Version is then not used
// either.
struct IdentityCase {
    std::string Name, Version;
    uint8_t Channel;
    std::array<uint8_t, 4> Expected;
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << '"' << c.Name << "\" channel " << int{c.Channel};
}

class ModuleModelIdentity : public testing::TestWithParam<IdentityCase> {};

// Channels 0 and 1 give the two halves of the eight-character name and channel 2 the version.
// "123456789" is cut to "12345678", so channel 1 returns "5678".
TEST_P(ModuleModelIdentity, FourCharactersPerChannel) {
    const IdentityCase& c = GetParam();
    sim::ModuleModel model;
    if (!c.Name.empty()) model.SetIdentity(c.Name, c.Version);
    const sim::Reply reply = Ask(model, Make(ReadIdentity, c.Channel));
    EXPECT_EQ(reply.Status, sim::StatusOk);
    EXPECT_EQ(reply.Data, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ModuleModelIdentity,
    testing::Values(IdentityCase{"", "", 0, {'R', 'Q', '-', '2'}},
                    IdentityCase{"", "", 1, {'7', '0', ' ', ' '}},
                    IdentityCase{"", "", 2, {'1', '.', '0', '3'}},
                    // Shorter texts are padded with blanks, longer ones cut; bytes pass as
                    // they are (0xD8 is a Windows-1250 letter).
                    IdentityCase{"AB\xD8", "2", 0, {'A', 'B', 0xD8, ' '}},
                    IdentityCase{"AB\xD8", "2", 1, {' ', ' ', ' ', ' '}},
                    IdentityCase{"AB\xD8", "2", 2, {'2', ' ', ' ', ' '}},
                    IdentityCase{"123456789", "12345", 1, {'5', '6', '7', '8'}},
                    IdentityCase{"123456789", "12345", 2, {'1', '2', '3', '4'}}));

TEST(ModuleModelConfig, WriteStoresAndReadsBack) {
    sim::ModuleModel model;
    const sim::Reply written = WriteConfigAt(model, 37, 0x5A);
    EXPECT_EQ(written.Status, sim::StatusOk);
    EXPECT_EQ(written.Data, (std::array<uint8_t, 4>{37, 37, 0x5A, 0}));
    EXPECT_EQ(model.ConfigByte(37), 0x5A);
    EXPECT_EQ(ReadConfigAt(model, 37).Data[2], 0x5A);
    // The bytes on either side start at different values, 0xFF and 0, so a write that spilled over
    // would change at least one of them.
    EXPECT_EQ(ReadConfigAt(model, 36).Data[2], 0xFF);  // neighbours untouched
    EXPECT_EQ(ReadConfigAt(model, 38).Data[2], 0x00);
}

struct RefusalCase {
    const char* What;
    sim::Request Request;
    uint8_t Status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.What;
}

class ModuleModelRefusal : public testing::TestWithParam<RefusalCase> {};

// A refusal still gets a reply, with its status and four zero bytes. The status bits are set
// beforehand so that a clear on a wrong channel would be seen, and the write cases carry nonzero
// values so that a stored one would be too.
TEST_P(ModuleModelRefusal, RefusedWithoutEffect) {
    const RefusalCase& c = GetParam();
    sim::ModuleModel model;
    model.SetStatusBits(0x72);
    const auto memory = model.ConfigMemory();
    const sim::Reply reply = Ask(model, c.Request);
    EXPECT_EQ(reply.Status, c.Status);
    EXPECT_EQ(reply.Data, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(model.ConfigMemory(), memory);
    EXPECT_EQ(model.StatusRegister(), 0x72u);
    EXPECT_EQ(model.OutputWord(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleModelRefusal,
    testing::Values(
        RefusalCase{"read beyond memory", Make(ReadConfig, 0, 64, 64), sim::StatusBadConfigAddress},
        RefusalCase{"read at 255", Make(ReadConfig, 0, 255, 255), sim::StatusBadConfigAddress},
        RefusalCase{"write beyond memory", Make(WriteConfig, 0, 64, 64, 9, 9),
                    sim::StatusBadConfigAddress},
        RefusalCase{"write on channel 1", Make(WriteConfig, 1, 5, 5, 9, 9), sim::StatusBadChannel},
        RefusalCase{"unknown command", Make(2, 0), sim::StatusUnknownCommand},
        RefusalCase{"unknown command 255", Make(255, 0), sim::StatusUnknownCommand},
        RefusalCase{"analog channel 6", Make(ReadChannel, 6), sim::StatusBadChannel},
        RefusalCase{"channel 63", Make(ReadChannel, 63), sim::StatusBadChannel},
        RefusalCase{"channel 65", Make(ReadChannel, 65), sim::StatusBadChannel},
        RefusalCase{"write analog channel", Make(WriteChannel, 0, 1, 2, 3, 4),
                    sim::StatusBadChannel},
        RefusalCase{"identity channel 3", Make(ReadIdentity, 3), sim::StatusBadChannel},
        RefusalCase{"status channel 1", Make(ReadStatus, 1), sim::StatusBadChannel},
        RefusalCase{"clear channel 1", Make(ClearStatus, 1), sim::StatusBadChannel}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique: "read at 255" becomes "read_at_255".
        std::string name = info.param.What;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(ModuleModelAddress, OnlyItsOwnAddressAnswers) {
    sim::ModuleModel model;
    for (uint8_t address : {0, 2, 255}) {
        EXPECT_FALSE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, address))) << int{address};
        // If it were accepted, this would store 3 in byte 5, which is checked after the loop.
        EXPECT_FALSE(model.Handle(Make(WriteConfig, 0, 5, 5, 3, 3, address))) << int{address};
    }
    EXPECT_EQ(model.ConfigByte(5), 0);  // a request to another module changes nothing
    EXPECT_TRUE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 1)));
}

// Further addresses answered from the same memory, as like modules on one bus; the others
// still get nothing.
TEST(ModuleModelAddress, AlsoAnsweredAddressesShareTheMemory) {
    sim::ModuleModel model;
    model.AlsoAnswer(8);
    EXPECT_EQ(Ask(model, Make(WriteConfig, 0, 5, 5, 3, 3, 8)).Status, sim::StatusOk);
    // ReadConfigAt asks at the model's own address, 1, so the value written through address 8 is
    // seen from the other side.
    EXPECT_EQ(ReadConfigAt(model, 5).Data[2], 3);
    EXPECT_TRUE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 8)));
    EXPECT_FALSE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 9)));
    model.Restart();
    EXPECT_TRUE(model.Handle(Make(ReadIdentity, 0, 0, 0, 0, 0, 8))) << "kept over a restart";
}

// Writing bytes 63 and 62 changes memory alone; Restart is what turns them into the address and
// speed in use. After it the old address goes silent.
TEST(ModuleModelAddress, NewAddressAndSpeedOnlyAfterRestart) {
    sim::ModuleModel model;
    EXPECT_EQ(WriteConfigAt(model, 63, 17).Status, sim::StatusOk);
    EXPECT_EQ(WriteConfigAt(model, 62, 8).Status, sim::StatusOk);
    // Still the old address and speed, so the read-back of the new values works.
    EXPECT_EQ(model.BusAddress(), 1);
    EXPECT_EQ(model.BaudRate(), 9600u);
    EXPECT_EQ(ReadConfigAt(model, 63).Data[2], 17);
    EXPECT_EQ(ReadConfigAt(model, 62).Data[2], 8);

    model.Restart();
    EXPECT_EQ(model.BusAddress(), 17);
    EXPECT_EQ(model.BaudRate(), 115200u);
    EXPECT_FALSE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 1)));
    EXPECT_TRUE(model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 17)));
}

// Codes 0 to 8 each have a speed; larger ones, tried with 9 and 255, fall back to 9600 Bd.
TEST(ModuleModelAddress, RestartMapsEveryBaudCode) {
    const std::vector<std::pair<uint8_t, uint32_t>> cases = {
        {0, 600},   {1, 1200},  {2, 2400},   {3, 4800}, {4, 9600},  {5, 19200},
        {6, 38400}, {7, 57600}, {8, 115200}, {9, 9600}, {255, 9600}};
    for (const auto& [code, rate] : cases) {
        sim::ModuleModel model;
        model.SetConfigByte(62, code);
        model.Restart();
        EXPECT_EQ(model.BaudRate(), rate) << int{code};
    }
}

// Replacing the whole memory at once follows the same rule as a single write: the address in use
// changes at the restart.
TEST(ModuleModelAddress, SetConfigMemoryWaitsForRestart) {
    sim::ModuleModel model;
    auto memory = sim::ModuleModel::FactoryConfig();
    memory[63] = 200;
    model.SetConfigMemory(memory);
    EXPECT_EQ(model.BusAddress(), 1);
    model.Restart();
    EXPECT_EQ(model.BusAddress(), 200);
}

TEST(ModuleModelStatus, SetBitsReadAndClear) {
    sim::ModuleModel model;
    model.SetStatusBits(0x72);
    model.SetStatusBits(0x80000000u);
    EXPECT_EQ(Ask(model, Make(ReadStatus, 0)).Data, (std::array<uint8_t, 4>{0x72, 0, 0, 0x80}));
    // New bits are added to those already set. 0x80000072 with 0x00010300 gives 0x80010372, which
    // the reply sends lowest byte first: 72 03 01 80.
    model.SetStatusBits(0x00010300u);
    EXPECT_EQ(Ask(model, Make(ReadStatus, 0)).Data,
              (std::array<uint8_t, 4>{0x72, 0x03, 0x01, 0x80}));
    const sim::Reply cleared = Ask(model, Make(ClearStatus, 0));
    EXPECT_EQ(cleared.Status, sim::StatusOk);
    EXPECT_EQ(model.StatusRegister(), 0u);
    EXPECT_EQ(Ask(model, Make(ReadStatus, 0)).Data, (std::array<uint8_t, 4>{}));
}

TEST(ModuleModelExtra, CountsRepliesAndIgnoresRequestB0) {
    sim::ModuleModel model;
    sim::Request request = Make(ReadIdentity, 0);
    std::vector<uint8_t> extras;
    for (int i = 0; i < 3; ++i) {
        // B0 differs in each request, yet Extra must run 1, 2, 3, so it is a counter and no echo
        // of B0.
        request.B[0] = static_cast<uint8_t>(0x40 + i);
        extras.push_back(Ask(model, request).Extra);
    }
    extras.push_back(Ask(model, Make(2, 0)).Extra);    // refused replies count too
    model.Handle(Make(ReadStatus, 0, 0, 0, 0, 0, 9));  // unanswered: not counted
    extras.push_back(Ask(model, Make(ReadStatus, 0)).Extra);
    EXPECT_EQ(extras, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ask(model, Make(ReadIdentity, 0)).Data, (std::array<uint8_t, 4>{'R', 'Q', '-', '2'}));

    model.Restart();
    EXPECT_EQ(Ask(model, Make(ReadStatus, 0)).Extra, 1);
    // The read after the restart was reply 1, and this loop takes the count to 255; the next reply
    // no longer fits one byte and shows 0.
    for (int i = 2; i <= 255; ++i) Ask(model, Make(ReadStatus, 0));
    EXPECT_EQ(Ask(model, Make(ReadStatus, 0)).Extra, 0);  // wraps after 255
}

}  // namespace
