// Every interface library, loaded by the program's adapter, carries the whole command set to
// rq270-sim and back: over UDP for the LAN converter, over the virtual module's terminal
// (through the port map) for the serial kinds.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "sim/ModuleModel.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/support/SimProcess.h"

namespace {

// What rq270-sim is started with, and the same for the model that predicts its answers.
const std::vector<std::string> kSimInputs = {"--ain", "0=2.5",      "--ain",    "3=-7.25",
                                             "--din", "0x8000000F", "--status", "0x00010102"};

sim::ModuleModel PredictingModel() {
    sim::ModuleModel model;
    model.SetAnalogInput(0, 2.5);
    model.SetAnalogInput(3, -7.25);
    model.SetDigitalInputs(0x8000000F);
    model.SetStatusBits(0x00010102);
    return model;
}

// The answer ModuleRequest must give for a request the model answers with `reply`.
ModuleAnswer Expected(const std::optional<sim::Reply>& reply) {
    ModuleAnswer answer;
    if (!reply) {
        answer.Result = 1;  // no answer at all: the library's timeout
    } else if (reply->Status != sim::StatusOk) {
        answer.Result = 4;  // refused
    } else {
        answer.B = {reply->Extra, reply->Data[0], reply->Data[1], reply->Data[2], reply->Data[3]};
    }
    return answer;
}

struct Step {
    uint8_t Command;
    uint8_t Channel;
    std::array<uint8_t, 5> B;
};

// The command set in an order that also shows the effect of each write.
const Step kSteps[] = {
    {ReadIdentity, 0, {}},
    {ReadIdentity, 1, {0x33, 0, 0, 0, 0}},
    {ReadIdentity, 2, {}},
    {ReadConfig, 0, {0, 63, 63, 0, 0}},
    {ReadConfig, 0, {0, 62, 62, 0, 0}},
    {ReadConfig, 0, {0, 3, 3, 0, 0}},
    {WriteConfig, 0, {0, 3, 3, 0x12, 0x12}},
    {ReadConfig, 0, {0, 3, 3, 0, 0}},
    {WriteConfig, 0, {0, 3, 3, 0x00, 0x00}},
    {ReadChannel, 0, {}},
    {ReadChannel, 3, {}},
    {ReadChannel, 5, {}},
    {ReadChannel, kDigitalChannel, {}},
    {WriteChannel, kDigitalChannel, {0, 0x01, 0x80, 0x00, 0xFF}},
    {ReadStatus, 0, {}},
    {ClearStatus, 0, {}},
    {ReadStatus, 0, {}},
    {ReadChannel, 9, {}},  // no such channel: refused
    {77, 0, {}},           // no such command: refused
};

class EveryKind : public ::testing::TestWithParam<uint8_t> {
  protected:
    void SetUp() override {
        std::vector<std::string> args = kSimInputs;
        const bool lan = GetParam() == ikLanConverter;
        if (!lan) args.push_back("--pty");
        ASSERT_TRUE(sim_.Start(args, lan)) << sim_.Error();
        if (lan) {
            link_ = std::make_unique<AdapterLink>("127.0.0.1", sim_.Port(), 2000);
        } else {
            map_ = std::make_unique<SerialPortMap>(sim_.PtyPath());
            link_ = std::make_unique<AdapterLink>(GetParam());
        }
        ASSERT_EQ(0u, link_->Open());
        ASSERT_NE(0u, link_->Handle());
    }
    void TearDown() override {
        if (link_) {
            EXPECT_EQ(0u, link_->Close());
        }
    }

    SimProcess sim_;
    std::unique_ptr<SerialPortMap> map_;
    std::unique_ptr<AdapterLink> link_;
};

std::string KindName(const ::testing::TestParamInfo<uint8_t>& info) {
    return kInterfaceExportPrefixes[info.param];
}

}  // namespace

TEST_P(EveryKind, IdentifiesTheModule) {
    uint8_t result = 0xEE;
    EXPECT_EQ("RQ-270  1.03", link_->Identity(result));
    EXPECT_EQ(0, result);
}

TEST_P(EveryKind, CarriesEveryCommandAsTheModuleAnswersIt) {
    sim::ModuleModel model = PredictingModel();
    for (const Step& step : kSteps) {
        sim::Request request;
        request.Address = 1;
        request.Command = step.Command;
        request.Channel = step.Channel;
        request.B = step.B;
        EXPECT_EQ(Expected(model.Handle(request)), link_->Ask(step.Command, step.Channel, step.B))
            << "command " << int(step.Command) << " channel " << int(step.Channel);
    }
}

TEST_P(EveryKind, DeliversMeasuredValuesThatDecodeToTheInput) {
    const ModuleAnswer answer = link_->Ask(ReadChannel, 3);
    ASSERT_EQ(0, answer.Result);
    EXPECT_NEAR(-7.25, DecodeValue(answer.B[1], answer.B[2], answer.B[3], answer.B[4]), 0.01);
}

TEST_P(EveryKind, AModuleAtAnotherAddressNeverAnswers) {
    // A request to address 2 goes unanswered: the link's own timeout, then it goes on.
    const bool lan = GetParam() == ikLanConverter;
    if (lan) {
        link_ = std::make_unique<AdapterLink>("127.0.0.1", sim_.Port(), 800);
        ASSERT_EQ(0u, link_->Open());
    } else {
        ASSERT_EQ(0u, LinkSetConfig(GetParam(), link_->Handle(), 9600, 800, 2));
    }
    EXPECT_EQ((ModuleAnswer{1, {}}), link_->Ask(ReadIdentity, 0, {}, 2));
    uint8_t result = 0xEE;
    EXPECT_EQ("RQ-270  1.03", link_->Identity(result));
}

INSTANTIATE_TEST_SUITE_P(Libraries, EveryKind,
                         ::testing::Values(ikStandardCom, ikIsaCard, ikPciCard, ikUsbConverter,
                                           ikLanConverter),
                         KindName);

TEST(SerialKinds, TheLineMustRunAtTheModulesSpeed) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty"}, false)) << sim.Error();
    SerialPortMap map(sim.PtyPath());
    AdapterLink link(ikStandardCom);
    ASSERT_EQ(0u, link.Open(19200, 300));
    EXPECT_EQ(1, link.Ask(ReadIdentity, 0).Result);  // the module hears nothing it can read
    ASSERT_EQ(0u, LinkSetConfig(ikStandardCom, link.Handle(), 9600, 2000, 2));
    EXPECT_EQ(0, link.Ask(ReadIdentity, 0).Result);
}
