// Several modules on one transport, without sockets: the options that put them there, the
// bus that hands each request to its module, and the console's choice of module.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "sim/Bus.h"
#include "sim/SimOptions.h"
#include "tests/sim/LoopbackClient.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using simtest::Request;

// Parses one command line that describes three modules. Options before the first --module land in
// SimOptions itself, and each --module opens a new entry in Modules that takes the module options
// up to the next one. So Modules has two entries for three modules, and Modules[0] is the second
// module on the bus.
TEST(SimBusOptions, TheModuleOptionsAfterModuleDescribeThatModule) {
    sim::SimOptions o;
    std::string error;
    ASSERT_TRUE(sim::ParseOptions(
        {"--address", "3", "--config", "m3.cfg", "--status", "0x1", "--drop", "4",
         // the second module
         "--module", "5", "--config", "m5.cfg", "--module-name", "Pump-5", "--din", "0xF0",
         "--silent", "--udp-port", "0", "--log", "-", "--ain", "1=2.5", "--drop-reply", "2",
         // the third: new, only its address
         "--module", "9", "--also-address", "10", "--baud-code", "3"},
        o, error))
        << error;
    // The first module's options stay the program's own.
    EXPECT_EQ(o.Address, uint8_t{3});
    EXPECT_EQ(o.ConfigFile, "m3.cfg");
    EXPECT_EQ(o.Status, 1u);
    EXPECT_EQ(o.Faults.DropEvery, 4u);
    // --silent and --module-name were given after --module 5, so a value here would mean that a
    // later module's options had leaked back into the first.
    EXPECT_FALSE(o.Silent);
    EXPECT_FALSE(o.ModuleName.has_value());
    EXPECT_TRUE(o.AlsoAddresses.empty());
    // Options of the transports and the log are the program's wherever they stand.
    EXPECT_EQ(o.UdpPort, uint16_t{0});
    EXPECT_EQ(o.LogFile, "-");
    ASSERT_EQ(o.Modules.size(), 2u);
    const sim::ModuleOptions& pump = o.Modules[0];
    EXPECT_EQ(pump.Address, uint8_t{5});
    EXPECT_EQ(pump.ConfigFile, "m5.cfg");
    EXPECT_EQ(pump.ModuleName, "Pump-5");
    EXPECT_EQ(pump.DigitalInputs, 0xF0u);
    EXPECT_TRUE(pump.Silent);
    EXPECT_EQ(pump.AnalogInputs,
              (std::vector<std::pair<int, sim::AnalogSignal>>{{1, sim::ConstantSignal(2.5)}}));
    EXPECT_EQ(pump.Faults.DropReplies, (std::set<uint64_t>{2}));
    EXPECT_EQ(pump.Faults.DropEvery, 0u);  // the first module's faults are its own
    // An unset status differs from a status of 0. The 0x1 given before --module is not inherited.
    EXPECT_FALSE(pump.Status.has_value());
    const sim::ModuleOptions& third = o.Modules[1];
    EXPECT_EQ(third.Address, uint8_t{9});
    EXPECT_EQ(third.AlsoAddresses, (std::vector<uint8_t>{10}));
    EXPECT_EQ(third.BaudCode, uint8_t{3});
    // Nothing carries over from module 5 either: its file, silence and input word end where
    // --module 9 begins.
    EXPECT_TRUE(third.ConfigFile.empty());
    EXPECT_FALSE(third.Silent);
    EXPECT_FALSE(third.DigitalInputs.has_value());
}

TEST(SimBusOptions, RefusesModulesThatCannotBe) {
    // The exact texts are compared. 256 does not fit the one-byte address, and a baud code is
    // range-checked after --module as it is before it. One memory file for two modules is refused
    // both when the first of them is the program's own module and when both come from --module.
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } cases[] = {
        {{"--module", "256"}, "bad value \"256\" of option --module"},
        {{"--module", "x"}, "bad value \"x\" of option --module"},
        {{"--module"}, "option --module needs a value"},
        {{"--module", "5", "--baud-code", "9"}, "bad value \"9\" of option --baud-code"},
        {{"--config", "m.cfg", "--module", "5", "--config", "m.cfg"},
         "two modules keep their memory in m.cfg (--config)"},
        {{"--module", "5", "--config", "m.cfg", "--module", "6", "--config", "m.cfg"},
         "two modules keep their memory in m.cfg (--config)"},
    };
    for (const auto& c : cases) {
        sim::SimOptions o;
        std::string error;
        EXPECT_FALSE(sim::ParseOptions(c.Args, o, error)) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
}

// Three modules at 3, 5 and 9 on one bus, logging to `logPath` (none when empty).
class Bus3 {
  public:
    explicit Bus3(const std::string& logPath = "") : bus_(log_) {
        std::string error;
        EXPECT_TRUE(log_.Open(logPath, error)) << error;
        for (const uint8_t address : {3, 5, 9}) {
            auto model = std::make_unique<sim::ModuleModel>();
            // The address goes into configuration memory first and takes effect at the restart;
            // without Restart the model would go on answering at address 1.
            model->SetConfigByte(kModuleAddressAddress, address);
            model->Restart();
            // The bus takes ownership here, so the tests reach the model again through Model().
            bus_.Add(std::move(model), sim::FaultPlan{}, "");
        }
    }
    sim::Bus& Bus() { return bus_; }
    // k is the position in the order of adding, not the bus address: 0, 1 and 2 stand for the
    // modules at 3, 5 and 9.
    sim::ModuleModel& Model(std::size_t k) { return bus_.Module(k).Model(); }

  private:
    // Must stay declared before bus_: members are constructed in declaration order, and the
    // initializer of bus_ uses log_. For the same reason log_ is destroyed last.
    sim::TrafficLog log_;
    sim::Bus bus_;
};

// Gives one module a distinct status and configuration byte, then reads all three, so a request
// handled by the wrong module, or by several, shows up in a neighbour's memory or reply.
TEST(SimBusParts, EachRequestGoesToTheModuleOfItsAddress) {
    Bus3 three;
    sim::Bus& bus = three.Bus();
    three.Model(1).SetStatusBits(0x72);
    // A configuration write carries its address twice, in B1 and B2, and its value twice, in B3
    // and B4; B0 is 0 here.
    const auto write = bus.Serve("t", Request(5, WriteConfig, 0, {0, 20, 20, 0xF5, 0xF5}), 1);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->Frame.Address, 5);
    EXPECT_EQ(three.Model(1).ConfigByte(20), 0xF5);
    EXPECT_EQ(three.Model(0).ConfigByte(20), 0);
    EXPECT_EQ(three.Model(2).ConfigByte(20), 0);
    for (const uint8_t address : {3, 5, 9}) {
        SCOPED_TRACE(unsigned{address});
        const auto status = bus.Serve("t", Request(address, ReadStatus, 0), 2);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->Frame.Address, address);
        EXPECT_EQ(status->Frame.Data[0], address == 5 ? 0x72 : 0);
        // Each module counts its own replies.
        EXPECT_EQ(status->Frame.Extra, address == 5 ? 2 : 1);
    }
    // An empty result means that nothing goes back to the sender, unlike a refusal, which is a
    // reply with a status. Address 1 is tried because a new model has it until its restart.
    EXPECT_FALSE(bus.Serve("t", Request(4, ReadStatus, 0), 3));
    EXPECT_FALSE(bus.Serve("t", Request(1, ReadStatus, 0), 3));
}

// The log says which address each request was for and why one got no reply; with one
// module it reads as it always has.
TEST(SimBusParts, TheLogNamesTheAddressOfEveryRequest) {
    TempDir dir;
    {
        // The block ends the life of the bus and its log before the file is read below.
        Bus3 three(dir.File("bus.log"));
        sim::Bus& bus = three.Bus();
        bus.Module(2).SetSilent(true);
        // Code 3 stands for 4800 Bd, so this module misses requests that arrive at 9600.
        three.Model(1).SetConfigByte(kBaudCodeAddress, 3);
        three.Model(1).Restart();  // 4800 Bd
        // The last argument is the line speed of the request. Only the log matters here, so the
        // replies are ignored: the four pty requests give one reply and three different reasons
        // for none.
        bus.Serve("pty", Request(3, ReadStatus, 0), 1, 9600);
        bus.Serve("pty", Request(4, ReadStatus, 0), 1, 9600);
        bus.Serve("pty", Request(5, ReadStatus, 0), 1, 9600);
        bus.Serve("pty", Request(9, ReadStatus, 0), 1, 9600);
        bus.Serve("udp", Request(5, ReadStatus, 0), 1);  // over UDP at its own speed
    }
    TempDir single;
    {
        sim::TrafficLog log;
        std::string error;
        ASSERT_TRUE(log.Open(single.File("one.log"), error));
        sim::Bus bus(log);
        // A new model has address 1. Alone on the bus, it is named in the log by its own address
        // instead of by the wording for several modules.
        bus.Add(std::make_unique<sim::ModuleModel>(), sim::FaultPlan{}, "");
        bus.Serve("pty", Request(4, ReadStatus, 0), 1, 9600);
    }
    // Cuts each line after its first blank, since the time in front differs from run to run. A
    // line without a blank would stay whole, because npos + 1 wraps to 0.
    const auto texts = [](const std::string& log) {
        std::istringstream lines(log);
        std::vector<std::string> out;
        for (std::string line; std::getline(lines, line);)
            out.push_back(line.substr(line.find(' ') + 1));  // without the time
        return out;
    };
    // The udp reply of module 5 has extra=1 although an earlier request was addressed to it: the
    // one at the wrong speed was not counted as a reply.
    EXPECT_EQ(texts(dir.Read("bus.log")),
              (std::vector<std::string>{
                  "pty request address=3 command=100 channel=0 b=00 00 00 00 00",
                  "pty reply address=3 status=0 extra=1 data=00 00 00 00",
                  "pty request address=4 command=100 channel=0 b=00 00 00 00 00",
                  "pty no reply: no module has address 4",
                  "pty request address=5 command=100 channel=0 b=00 00 00 00 00",
                  "pty no reply: the module at address 5 listens at 4800 Bd",
                  "pty request address=9 command=100 channel=0 b=00 00 00 00 00",
                  "pty no reply: the module at address 9 is silent",
                  "udp request address=5 command=100 channel=0 b=00 00 00 00 00",
                  "udp reply address=5 status=0 extra=1 data=00 00 00 00",
              }));
    EXPECT_EQ(texts(single.Read("one.log")),
              (std::vector<std::string>{
                  "pty request address=4 command=100 channel=0 b=00 00 00 00 00",
                  "pty no reply: the module's address is 1",
              }));
}

TEST(SimBusParts, TheLineSpeedIsTheOneAModuleListensAt) {
    Bus3 three;
    sim::Bus& bus = three.Bus();
    // Code 8 moves the module at address 9 to 115200 Bd while 3 and 5 stay at 9600, so one bus has
    // modules at two speeds.
    three.Model(2).SetConfigByte(kBaudCodeAddress, 8);
    three.Model(2).Restart();
    EXPECT_EQ(bus.ListeningRate(9600), 9600u);
    EXPECT_EQ(bus.ListeningRate(115200), 115200u);
    EXPECT_EQ(bus.ListeningRate(19200), 9600u);  // nobody's: the first module's, ignored
    // RateOf takes a bus address, not a position. For address 4, which no module has, it gives
    // 9600, the first module's speed.
    EXPECT_EQ(bus.RateOf(9), 115200u);
    EXPECT_EQ(bus.RateOf(5), 9600u);
    EXPECT_EQ(bus.RateOf(4), 9600u);
    // Address and speed must both fit: module 9 answers at 115200 and not at 9600, and module 3
    // does not hear a request at 115200.
    EXPECT_TRUE(bus.Serve("t", Request(9, ReadStatus, 0), 1, 115200));
    EXPECT_FALSE(bus.Serve("t", Request(9, ReadStatus, 0), 1, 9600));
    EXPECT_FALSE(bus.Serve("t", Request(3, ReadStatus, 0), 1, 115200));
}

TEST(SimBusParts, NoTwoModulesAnswerOneAddress) {
    Bus3 three;
    std::string error;
    EXPECT_TRUE(three.Bus().OneModuleAnAddress(error)) << error;
    // One module may answer a further address as long as no other does. The clash begins when
    // Model(0) takes address 4 as well; the error counts modules from 1, so positions 0 and 2 are
    // named 1 and 3.
    three.Model(2).AlsoAnswer(4);
    EXPECT_TRUE(three.Bus().OneModuleAnAddress(error)) << error;
    three.Model(0).AlsoAnswer(4);
    EXPECT_FALSE(three.Bus().OneModuleAnAddress(error));
    EXPECT_EQ(error, "modules 1 and 3 (in the order given) both answer bus address 4");

    // A new bus, free of the clash above. Here the modules' own addresses collide, which takes a
    // restart because the address comes from configuration memory.
    Bus3 same;
    same.Model(2).SetConfigByte(kModuleAddressAddress, 5);
    same.Model(2).Restart();
    EXPECT_FALSE(same.Bus().OneModuleAnAddress(error));
    EXPECT_EQ(error, "modules 2 and 3 (in the order given) both answer bus address 5");
}

TEST(SimBusParts, TheConsoleActsOnTheModuleChosen) {
    TempDir dir;
    const std::string path = dir.File("console.out");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    Bus3 three;
    sim::Bus& bus = three.Bus();
    struct Step {
        const char* Line;
        sim::ConsoleResult Result;
    };
    // The order matters, since the chosen module carries over from line to line. After the refused
    // choices, "din 0x3" must still reach module 9, and the last "silent" and "answer" act on
    // module 5.
    const Step steps[] = {
        {"status 0x01", sim::ConsoleResult::Done},  // the first module until one is chosen
        {"module 9", sim::ConsoleResult::Done},
        {"status 0x90", sim::ConsoleResult::Done},
        {"silent", sim::ConsoleResult::Done},
        {"module 4", sim::ConsoleResult::Error},  // nobody's: the choice stays
        {"module 256", sim::ConsoleResult::Error},
        {"module", sim::ConsoleResult::Error},
        {"din 0x3", sim::ConsoleResult::Done},
        {"modules", sim::ConsoleResult::Done},
        {"module 5", sim::ConsoleResult::Done},
        {"silent", sim::ConsoleResult::Done},
        {"answer", sim::ConsoleResult::Done},
        {"quit", sim::ConsoleResult::Quit},
    };
    for (const Step& s : steps) EXPECT_EQ(bus.Console(s.Line, out), s.Result) << s.Line;
    // Closing flushes the stream, so the file read below is complete.
    std::fclose(out);
    EXPECT_EQ(three.Model(0).StatusRegister(), 0x01u);
    EXPECT_EQ(three.Model(1).StatusRegister(), 0u);
    EXPECT_EQ(three.Model(2).StatusRegister(), 0x90u);
    EXPECT_EQ(three.Model(2).DigitalInputs(), 3u);
    EXPECT_FALSE(bus.Module(0).Silent());
    // Module 5 was silenced and then told to answer again, while module 9 kept its silence after
    // the choice moved on.
    EXPECT_FALSE(bus.Module(1).Silent());
    EXPECT_TRUE(bus.Module(2).Silent());
    const std::string text = ReadFileBytes(path);
    // Two kinds of refusal: 4 is a valid address that no module has, while 256 is no address at
    // all and gets the general hint.
    EXPECT_NE(text.find("? no module has address 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("? module 256 (try help)\n"), std::string::npos) << text;
    // The star marks the module chosen when "modules" ran, which was still 9.
    EXPECT_NE(text.find("  address 3, 9600 Bd, \"RQ-270  \" version \"1.03\", answering\n"
                        "  address 5, 9600 Bd, \"RQ-270  \" version \"1.03\", answering\n"
                        "* address 9, 9600 Bd, \"RQ-270  \" version \"1.03\", silent\n"),
              std::string::npos)
        << text;
}

}  // namespace
