// Digital inputs and outputs: the signal-word bit order, the negations and the outputs'
// initial state at power-on.
#include <gtest/gtest.h>

#include "tests/sim/ModelRequests.h"

namespace {

using simtest::Ask;
using simtest::Make;
using simtest::WriteConfigAt;

// Negation or initial-state bytes of a word at base, base + 3, base + 6, base + 9.
void SetConfigWord(sim::ModuleModel& model, uint8_t base, uint32_t word) {
    for (int n = 0; n < 4; ++n) {
        model.SetConfigByte(static_cast<uint8_t>(base + 3 * n),
                            static_cast<uint8_t>(word >> (8 * n)));
    }
}

struct InputCase {
    uint32_t Physical;
    uint32_t Negation;
    std::array<uint8_t, 4> Reply;  // B1-B4
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << std::hex << "physical 0x" << c.Physical << " negation 0x" << c.Negation;
}

class DigitalInputs : public testing::TestWithParam<InputCase> {};

TEST_P(DigitalInputs, PhysicalStateXorNegation) {
    const InputCase& c = GetParam();
    sim::ModuleModel model;
    SetConfigWord(model, 33, c.Negation);
    model.SetDigitalInputs(c.Physical);
    const sim::Reply reply = Ask(model, Make(ReadChannel, 64));
    EXPECT_EQ(reply.Status, sim::StatusOk);
    EXPECT_EQ(reply.Data, c.Reply);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitalInputs,
    testing::Values(InputCase{0, 0, {0, 0, 0, 0}},
                    InputCase{0x00000001, 0, {0x01, 0, 0, 0}},  // DIN0: bit 0 of B1
                    InputCase{0x80000000, 0, {0, 0, 0, 0x80}},  // DIN31: bit 7 of B4
                    InputCase{0x0000FF01, 0, {0x01, 0xFF, 0, 0}},
                    InputCase{0x00000100, 0, {0, 0x01, 0, 0}},  // DIN8: bit 0 of B2
                    // Factory negation: every input reads inverted.
                    InputCase{0, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
                    InputCase{0x0000FF01, 0xFFFFFFFF, {0xFE, 0x00, 0xFF, 0xFF}},
                    // Negation bytes at 33, 36, 39, 42 hold DIN0-7, 8-15, 16-23, 24-31.
                    InputCase{0x00000000, 0x00800001, {0x01, 0, 0x80, 0}},
                    InputCase{0x12345678, 0x000000FF, {0x87, 0x56, 0x34, 0x12}}));

TEST(DigitalInputs, FactoryNegationReadsInverted) {
    sim::ModuleModel model;
    model.SetDigitalInputs(0x0000FF01);
    EXPECT_EQ(Ask(model, Make(ReadChannel, 64)).Data,
              (std::array<uint8_t, 4>{0xFE, 0x00, 0xFF, 0xFF}));
}

TEST(DigitalOutputs, TerminalIsWrittenWordXorNegation) {
    sim::ModuleModel model;
    SetConfigWord(model, 34, 0x000000F0);
    const sim::Reply reply = Ask(model, Make(WriteChannel, 64, 0x01, 0x02, 0x04, 0x80));
    EXPECT_EQ(reply.Status, sim::StatusOk);
    EXPECT_EQ(model.OutputWord(), 0x80040201u);  // bit k of B(n+1) is DOUT 8n+k
    EXPECT_EQ(model.DigitalOutputs(), 0x800402F1u);
    // A negation written later turns the terminals at once.
    EXPECT_EQ(WriteConfigAt(model, 43, 0x80).Status, sim::StatusOk);
    EXPECT_EQ(model.DigitalOutputs(), 0x000402F1u);
}

TEST(DigitalOutputs, FactoryNegationInvertsEveryOutput) {
    sim::ModuleModel model;
    Ask(model, Make(WriteChannel, 64, 0xFF, 0x00, 0x0F, 0x00));
    EXPECT_EQ(model.DigitalOutputs(), 0xFFF0FF00u);
}

TEST(DigitalOutputs, RestartTakesTheInitialState) {
    sim::ModuleModel model;
    SetConfigWord(model, 34, 0);           // no negation
    SetConfigWord(model, 32, 0x80000001);  // initial state: DOUT0 and DOUT31
    // The initial state is the power-on state: until then the written word stays.
    EXPECT_EQ(model.DigitalOutputs(), 0u);
    Ask(model, Make(WriteChannel, 64, 0, 0xFF, 0, 0));
    EXPECT_EQ(model.DigitalOutputs(), 0x0000FF00u);
    model.Restart();
    EXPECT_EQ(model.OutputWord(), 0x80000001u);
    EXPECT_EQ(model.DigitalOutputs(), 0x80000001u);
    SetConfigWord(model, 34, 0x0000000F);  // and it passes the negation like a written word
    EXPECT_EQ(model.DigitalOutputs(), 0x8000000Eu);
}

TEST(DigitalOutputs, InitialStateBytesAtTheirAddresses) {
    sim::ModuleModel model;
    for (uint8_t a : {32, 35, 38, 41}) WriteConfigAt(model, a, static_cast<uint8_t>(a));
    model.Restart();
    EXPECT_EQ(model.OutputWord(), 0x29262320u);
}

}  // namespace
