// rq270ctl serve --inventory: a plant of three modules on two links (two on one bus of the
// fixture's transport, one behind a second virtual module), each at its own unit identifier
// and read per unit, one module's silence leaving the others' values served, and a write to
// one unit reaching that module alone; on both paths.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <array>
#include <string>
#include <vector>

#include "tests/cli/ServeFixture.h"
#include "tests/support/SimProcess.h"

namespace {

using namespace serve_test;

class ServeInventory : public Serve {
  protected:
    void TearDown() override {
        Serve::TearDown();
        second_.Stop();
    }

    // A second link: a virtual module of its own at `address`, logging into second.log.
    void StartSecondLink(int address, const std::string& name) {
        std::vector<std::string> args = {"--address",     std::to_string(address),
                                         "--log",         dir.File("second.log"),
                                         "--module-name", name,
                                         "--baud-code",   std::to_string(BaudRateToCode(speed))};
        if (GetParam() == Path::Pty) args.push_back("--pty");
        ASSERT_TRUE(second_.Start(args, GetParam() == Path::Udp)) << second_.Error();
        if (GetParam() == Path::Pty)
            dir.Write("ports.map", "COM1=" + sim.PtyPath() + "\nCOM2=" + second_.PtyPath() + "\n");
    }
    // The gateway on the inventory alone: no link options.
    void StartInventoryGateway(const std::vector<std::string>& options) {
        port_ = test_support::FreeTcpPort();
        ASSERT_GT(port_, 0);
        std::vector<std::string> command = {"serve", "--inventory", dir.File("plant.ini"),
                                            "--modbus-tcp", "127.0.0.1:" + std::to_string(port_)};
        command.insert(command.end(), options.begin(), options.end());
        ASSERT_TRUE(gateway_.Start(command, Environment()));
        gatewayStarted_ = true;
    }
    // The module name the unit's registers hold, once it was read.
    std::string NameOf(modbus_t* client, int unit) const {
        modbus_set_slave(client, unit);
        std::array<uint16_t, 4> name{};
        std::string text;
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            if (modbus_read_input_registers(client, ctl::kRegName, 4, name.data()) != 4) break;
            text.clear();
            for (const uint16_t pair : name) {
                text += static_cast<char>(pair >> 8);
                text += static_cast<char>(pair & 0xFF);
            }
            if (text != std::string(8, ' ') && text != std::string(8, '\0')) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }

    // Whether `count` input registers from `first` of `unit` are answered (waiting for the
    // poll that reads them).
    bool Answered(modbus_t* client, int unit, int first, int count) const {
        modbus_set_slave(client, unit);
        std::array<uint16_t, ctl::kInputRegisterCount> r{};
        for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
            if (modbus_read_input_registers(client, first, count, r.data()) == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    SimProcess second_;
};

TEST_P(ServeInventory, EachModuleOfThePlantIsReadAtItsOwnUnit) {
    StartBus({{8, {"--module-name", "OVEN--08", "--silent"}}}, {"--module-name", "PRESS-07"});
    StartSecondLink(3, "PUMP--03");
    dir.Write("plant.ini", InventoryEntry("press", 7) + "\n" + InventoryEntry("oven", 8) +
                               "unit = 20\n\n" + InventoryEntryOf(second_, 2, "pump", 3));
    StartInventoryGateway({"--poll", "100", "--writable"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    // A module without a unit key is its bus address's unit.
    EXPECT_EQ(NameOf(client.get(), 7), "PRESS-07");
    EXPECT_EQ(NameOf(client.get(), 3), "PUMP--03");
    // The silent one: its values are not served, the others' are.
    std::array<uint16_t, 2> value{};
    modbus_set_slave(client.get(), 20);
    EXPECT_EQ(Refusal(modbus_read_input_registers(client.get(), ctl::kRegDin, 2, value.data()), 2),
              EMBXGTAR);
    for (const int unit : {7, 3}) {
        SCOPED_TRACE(unit);
        EXPECT_TRUE(Answered(client.get(), unit, ctl::kRegDin, 2));
        modbus_set_slave(client.get(), unit);
        EXPECT_EQ(modbus_read_input_registers(client.get(), ctl::kRegAddress, 1, value.data()), 1)
            << modbus_strerror(errno);
        EXPECT_EQ(value[0], unit);
    }
    // The silent one was asked, and failed, while the others were served.
    modbus_set_slave(client.get(), 20);
    CountersWhen(client.get(), [](const auto& r) { return Word32(&r[ctl::kRegFailedPolls]) > 0; });
    // Neither the oven's bus address nor the no unit of Modbus TCP names one of several.
    for (const int unit : {8, 0xFF}) {
        SCOPED_TRACE(unit);
        modbus_set_slave(client.get(), unit);
        EXPECT_EQ(Refusal(modbus_read_input_registers(client.get(), 0, 1, value.data()), 1),
                  EMBXGTAR);
    }
    // A write to the pump's unit reaches the pump alone.
    modbus_set_slave(client.get(), 3);
    ASSERT_TRUE(WriteAllCoils(client.get(), 0x00000005)) << modbus_strerror(errno);
    const CtlResult end = Stop();
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    EXPECT_TRUE(Contains(end.Err, "units 3, 7, 20")) << end.Err;
    const auto writesIn = [](const std::vector<std::string>& requests) {
        std::vector<std::string> writes;
        for (const std::string& r : requests)
            if (Contains(r, " command=1 ")) writes.push_back(r);
        return writes;
    };
    EXPECT_EQ(writesIn(test_support::LoggedRequests(dir.Read("second.log"))),
              (std::vector<std::string>{"address=3 command=1 channel=64 b=00 05 00 00 00"}));
    EXPECT_TRUE(writesIn(Requests()).empty());
    // Both modules of the bus were asked, each at its own address.
    EXPECT_FALSE(RequestsTo(7).empty());
    EXPECT_FALSE(RequestsTo(8).empty());
}

// What cannot be served is refused before any module is asked.
TEST_P(ServeInventory, UnitsTwiceOrAUnitForOneModuleAreUsageErrors) {
    StartModule();
    struct Case {
        const char* name;
        std::string inventory;
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {"TwoAtOneUnit",
         InventoryEntry("press", 7) + "unit = 9\n\n" + InventoryEntry("oven", 8) + "unit = 9\n",
         {},
         "are both served at Modbus unit 9"},
        {"UnitIdBeside", InventoryEntry("press", 7), {"--unit-id", "4"}, "--unit-id is for one"},
        {"TwoSpeedsOnOneLine",
         InventoryEntry("press", 7) + "\n[oven]\n" +
             (GetParam() == Path::Udp
                  ? "kind = lan\nip = 127.0.0.1\nudp-port = " + std::to_string(sim.Port()) + "\n"
                  : std::string("kind = com\nport = 1\n")) +
             "address = 8\nbaud = 9600\n",
         {},
         "share the link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("plant.ini", c.inventory);
        std::vector<std::string> command = {"serve", "--inventory", dir.File("plant.ini"),
                                            "--modbus-tcp", "127.0.0.1:1"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const CtlResult result = CtlProcess::Run(command, Environment());
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        EXPECT_TRUE(Contains(result.Err, c.says)) << result.Err;
    }
    EXPECT_TRUE(Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServeInventory, ::testing::Values(Path::Udp, Path::Pty),
                         PathName);

}  // namespace
