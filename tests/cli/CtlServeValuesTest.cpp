// rq270ctl serve's values and outputs against rq270-sim over UDP and a pseudo-terminal: the
// identity, units and ranges are read again every --config-every and after a failed poll, a
// value not read or older than --stale is refused with exception 0x0B and its quality says so,
// another module at the address is counted; the output word is unknown until a write of all 32
// coils or a state file of this module says it, and the watchdog writes the safe word. The poll
// thread itself serves two addresses of one link, each with its own values and outputs.
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "gateway/ServePoller.h"
#include "service/ModuleLink.h"
#include "service/ModuleWrite.h"
#include "tests/cli/ServeFixture.h"

namespace {

using namespace serve_test;
using Map = std::array<uint16_t, ctl::kInputRegisterCount>;

class ServeValues : public Serve {
  protected:
    // The module as the gateway and its state file name it.
    std::string Target() const { return ctl::ModuleDescription(Module()); }
    // A state file of `word` for the module as it answers ("RQ-270  ", "1.03").
    std::string StateFile(const std::string& target, const std::string& name,
                          const std::string& word) const {
        return "# planted\n[address 7]\ntarget = " + target + "\nname = \"" + name +
               "\"\nversion = \"1.03\"\ndout = " + word + "\n";
    }
    // When the module received each write of its outputs, in seconds since it started.
    std::vector<double> WriteTimes() const {
        std::vector<double> times;
        for (const std::string& line : Lines(dir.Read("traffic.log")))
            if (Contains(line, " request address=7 command=1 ")) times.push_back(std::stod(line));
        return times;
    }
};

// The requests of a poll as the module receives them, the identity's B0 (which carries the
// reply counter of the part before) left out.
std::vector<std::string> IdentityAndConfig(int address) {
    const std::string a = "address=" + std::to_string(address);
    std::vector<std::string> requests;
    for (int part = 0; part < 3; ++part)
        requests.push_back(a + " command=200 channel=" + std::to_string(part) +
                           " b=** 00 00 00 00");
    for (int i = 0; i < 6; ++i)
        requests.push_back(a + " command=102 channel=0 b=00 0" + std::to_string(i) + " 0" +
                           std::to_string(i) + " 00 00");
    return requests;
}
std::vector<std::string> Pass(int address) {
    const std::string a = "address=" + std::to_string(address);
    std::vector<std::string> requests;
    for (int i = 0; i < 6; ++i)
        requests.push_back(a + " command=0 channel=" + std::to_string(i) + " b=00 00 00 00 00");
    requests.push_back(a + " command=0 channel=64 b=00 00 00 00 00");
    requests.push_back(a + " command=100 channel=0 b=00 00 00 00 00");
    return requests;
}
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// `requests` with the B0 of each identity request masked, as IdentityAndConfig writes them.
std::vector<std::string> Masked(std::vector<std::string> requests) {
    for (std::string& r : requests)
        if (Contains(r, " command=200 ")) r.replace(r.find(" b=") + 3, 2, "**");
    return requests;
}

TEST_P(ServeValues, UsageErrorsOfTheValueAndOutputOptionsSendNothing) {
    StartModule();
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {{"--config-every", "0"}, "--config-every must be a number 1-86400"},
        {{"--config-every", "ten"}, "--config-every must be a number 1-86400"},
        {{"--stale", "99"}, "--stale must be a number 100-86400000"},
        {{"--poll", "500", "--stale", "500"}, "--stale must be longer than --poll (500 ms)"},
        {{"--state", ""}, "--state needs the name of a file"},
        {{"--state", dir.File("folder")}, "is a folder, not a file"},
        {{"--output-watchdog", "5"}, "--output-watchdog needs --writable"},
        {{"--writable", "--output-watchdog", "0"}, "--output-watchdog must be a number 1-86400"},
        {{"--writable", "--safe-outputs", "1"}, "--safe-outputs is the word of --output-watchdog"},
        {{"--writable", "--output-watchdog", "5", "--safe-outputs", "0x1FFFFFFFF"},
         "--safe-outputs: \"0x1FFFFFFFF\" is not a 32-bit word"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"serve", "--modbus-tcp", "1502"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const CtlResult r = Ctl(command);
        EXPECT_EQ(r.ExitCode, 2) << c.says << ": " << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.says)) << r.Err;
    }
    EXPECT_TRUE(Requests().empty());
}

// Nothing of the module is served as data before it was read: the values and bits get 0x0B,
// while what says why (qualities, age, counters) and what is known without it is served.
TEST_P(ServeValues, AReadBeforeTheFirstPollIsRefusedAndTheQualitiesSayNotRead) {
    StartModule({"--ain", "0=2.5", "--status", "0x5"});
    ASSERT_EQ(kill(sim.Pid(), SIGSTOP), 0);  // it hears nothing until it goes on
    StartGateway({"--poll", "100"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    std::array<uint16_t, 64> r{};
    std::array<uint8_t, 64> bits{};
    EXPECT_EQ(Refusal(modbus_read_input_registers(client.get(), 0, 2, r.data()), 2), EMBXGTAR);
    EXPECT_EQ(
        Refusal(modbus_read_input_registers(client.get(), ctl::kRegAinRaw + 10, 2, r.data()), 2),
        EMBXGTAR);
    EXPECT_EQ(Refusal(modbus_read_input_registers(client.get(), ctl::kRegStatus, 4, r.data()), 4),
              EMBXGTAR);
    EXPECT_EQ(Refusal(modbus_read_input_bits(client.get(), 0, 1, bits.data()), 1), EMBXGTAR);
    EXPECT_EQ(Refusal(modbus_read_input_bits(client.get(), ctl::kBitStatus, 1, bits.data()), 1),
              EMBXGTAR);
    EXPECT_EQ(Refusal(modbus_read_bits(client.get(), 0, 1, bits.data()), 1), EMBXGTAR);
    const Map counters = CountersWhen(client.get(), [](const Map&) { return true; });
    EXPECT_EQ(Word32(&counters[ctl::kRegAgeMs]), ctl::kAgeUnknown);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(counters[ctl::kRegQuality + i], 2) << "AIN" << i;
    const int known = ctl::kRegAgeMs - ctl::kRegDout;
    ASSERT_EQ(modbus_read_input_registers(client.get(), ctl::kRegDout, known, r.data()), known);
    EXPECT_EQ(r[ctl::kRegAddress - ctl::kRegDout], 7);
    EXPECT_EQ(Word32(&r[ctl::kRegBaud - ctl::kRegDout]), 115200u);

    ASSERT_EQ(kill(sim.Pid(), SIGCONT), 0);
    const Map polled = Polled(client.get());
    EXPECT_EQ(Float(&polled[ctl::kRegAinFloat]), 2.5f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(polled[ctl::kRegQuality + i], 0) << "AIN" << i;
    ASSERT_EQ(modbus_read_input_bits(client.get(), 0, 64, bits.data()), 64);
    EXPECT_EQ(bits[ctl::kBitStatus + 2], 1);
}

TEST_P(ServeValues, TheIdentityAndConfigurationAreReadAgainEveryConfigEvery) {
    StartModule();
    StartGateway({"--poll", "250", "--config-every", "1"});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    Stop();
    // Every request belongs to a pass, each pass with or without the identity and
    // configuration before it; they come again after a second, not at every pass.
    const std::vector<std::string> requests = Masked(Requests());
    std::vector<double> times;
    for (const std::string& line : Lines(dir.Read("traffic.log")))
        if (Contains(line, " request ")) times.push_back(std::stod(line));
    ASSERT_EQ(times.size(), requests.size());
    const std::vector<std::string> prepared = Joined({IdentityAndConfig(7), Pass(7)});
    const std::vector<std::string> pass = Pass(7);
    std::vector<double> preparedAt;
    int passesBetween = 0;
    std::vector<int> between;
    for (std::size_t at = 0; at < requests.size();) {
        const auto is = [&](const std::vector<std::string>& block) {
            return requests.size() - at >= block.size() &&
                   std::equal(block.begin(), block.end(), requests.begin() + at);
        };
        if (is(prepared)) {
            preparedAt.push_back(times[at]);
            if (preparedAt.size() > 1) between.push_back(passesBetween);
            passesBetween = 0;
            at += prepared.size();
        } else if (is(pass)) {
            ++passesBetween;
            at += pass.size();
        } else {
            ADD_FAILURE() << "request " << at << " begins no pass: " << requests[at];
            break;
        }
    }
    ASSERT_FALSE(preparedAt.empty());
    EXPECT_EQ(preparedAt[0], times[0]) << "the first pass reads them";
    ASSERT_GE(preparedAt.size(), 2u);
    for (std::size_t k = 1; k < preparedAt.size(); ++k) {
        EXPECT_GE(preparedAt[k] - preparedAt[k - 1], 1.0);
        EXPECT_GE(between[k - 1], 1) << "passes without them between";
    }
}

// A poll that fails (a reply lost twice, the read and its retry) makes the next pass read the
// identity and configuration first, whatever --config-every says.
TEST_P(ServeValues, AFailedPollIsFollowedByTheIdentityAndConfiguration) {
    // Replies 20 and 21: AIN2 of the second pass, and the read of it asked once more.
    StartModule({"--drop-reply", "20", "--drop-reply", "21"});
    StartGateway({"--poll", "200", "--config-every", "3600"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    const Map failed = CountersWhen(
        client.get(), [](const Map& r) { return Word32(&r[ctl::kRegFailedPolls]) != 0; });
    EXPECT_EQ(Word32(&failed[ctl::kRegFailedPolls]), 1u);
    const auto end = Clock::now() + kBound;
    while (Requests().size() < 17 + 4 + 17 + 8 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const CtlResult stopped = Stop();
    const std::vector<std::string> requests = Masked(Requests());
    const std::vector<std::string> second = Pass(7);
    const std::vector<std::string> expected = Joined({IdentityAndConfig(7),
                                                      Pass(7),
                                                      {second[0], second[1], second[2], second[2]},
                                                      IdentityAndConfig(7),
                                                      Pass(7),
                                                      Pass(7)});
    ASSERT_GE(requests.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + expected.size()),
              expected);
    EXPECT_TRUE(Contains(stopped.Err, "rq270ctl serve: the module does not answer: AIN2: "))
        << stopped.Err;
    EXPECT_TRUE(Contains(stopped.Err, "rq270ctl serve: the module answers again\n")) << stopped.Err;
}

// A poll that fails at its last request, the status register: the inputs are fresh, but the
// status is of the pass before, and the data's age is that of the status.
TEST_P(ServeValues, ThePollsAgeIsThatOfItsOldestValueAfterAPollFailedLate) {
    // Replies 25 and 26: the status of the second pass, and the read of it asked once more.
    StartModule({"--drop-reply", "25", "--drop-reply", "26"});
    StartGateway({"--poll", "2000", "--config-every", "3600"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    const Map first = Polled(client.get());
    EXPECT_LT(Word32(&first[ctl::kRegAgeMs]), 2000u);
    const Map failed = CountersWhen(
        client.get(), [](const Map& r) { return Word32(&r[ctl::kRegFailedPolls]) != 0; });
    EXPECT_EQ(Word32(&failed[ctl::kRegFailedPolls]), 1u);
    // The status was read a poll interval before the pass that failed.
    EXPECT_GE(Word32(&failed[ctl::kRegAgeMs]), 2000u);
    EXPECT_LT(Word32(&failed[ctl::kRegAgeMs]), 6000u);
    Stop();
    const std::vector<std::string> requests = Masked(Requests());
    const std::vector<std::string> second = Pass(7);
    const std::vector<std::string> expected =
        Joined({IdentityAndConfig(7), Pass(7), second, {second.back()}});
    ASSERT_GE(requests.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + expected.size()),
              expected);
}

// `config set` while serving: within --config-every the unit and range registers say the new
// configuration and the float is the value in the new unit, as rq270ctl read gives it.
TEST_P(ServeValues, AChangedUnitAndRangeAreServedWithinConfigEvery) {
    // Beside the pseudo-terminal the gateway holds, rq270ctl reaches the module over UDP.
    StartModule({"--ain", "2=4.0", "--udp-port", "0"});
    StartGateway({"--poll", "100", "--config-every", "1"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    const Map before = Polled(client.get());
    EXPECT_EQ(Float(&before[ctl::kRegAinFloat + 4]), 4.0f);
    EXPECT_EQ(before[ctl::kRegUnit + 2], 0);
    EXPECT_EQ(before[ctl::kRegRange + 2], 0);

    const CtlResult set = CtlOverUdp({"config", "set", "ain.2.unit=%", "ain.2.range=5V"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const auto changed = Clock::now();
    // Answered whole only once AIN2 was read again in its new configuration.
    const Map after =
        RegistersWhen(client.get(), [](const Map& r) { return r[ctl::kRegUnit + 2] == 2; });
    // A guard, not a measure: a second of --config-every and a pass or two.
    EXPECT_LT(Clock::now() - changed, std::chrono::seconds(5));
    EXPECT_EQ(after[ctl::kRegRange + 2], 1);
    EXPECT_EQ(after[ctl::kRegQuality + 2], 0);
    const CtlResult read = CtlOverUdp({"--json", "read", "ain"});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    std::smatch value;
    ASSERT_TRUE(
        std::regex_search(read.Out, value, std::regex("\"input\": 2[^}]*\"value\": (-?[0-9.]+)")))
        << read.Out;
    EXPECT_NEAR(Float(&after[ctl::kRegAinFloat + 4]), std::stod(value[1]), 1e-3);
    EXPECT_NEAR(Float(&after[ctl::kRegAinFloat + 4]), 80.0, 1e-3);  // 4 V of 5 V
    // The others kept their configuration and their values.
    EXPECT_EQ(after[ctl::kRegUnit + 1], 0);
    EXPECT_EQ(after[ctl::kRegQuality + 1], 0);
    const CtlResult stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err,
                         "rq270ctl serve: AIN2: its configuration changed (range 1, unit %)\n"))
        << stopped.Err;
    EXPECT_FALSE(Contains(stopped.Err, "AIN1: its configuration changed")) << stopped.Err;
}

// A silent module: each whole read answered holds no value older than --stale; then its values
// and bits are refused while the registers that say why are served, and it recovers.
TEST_P(ServeValues, ASilentModulesValuesAreRefusedAfterStaleAndItsQualitiesSayStale) {
    StartModule({"--ain", "0=2.5", "--din", "0x00000F0F"});
    StartGateway({"--poll", "100", "--stale", "700"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    const Map live = Polled(client.get());
    ASSERT_EQ(kill(sim.Pid(), SIGSTOP), 0);
    Map r{};
    int answered = 0;
    for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
        if (modbus_read_input_registers(client.get(), 0, ctl::kInputRegisterCount, r.data()) !=
            ctl::kInputRegisterCount)
            break;
        ++answered;
        EXPECT_LE(Word32(&r[ctl::kRegAgeMs]), 700u) << "served older than --stale";
    }
    EXPECT_EQ(errno, EMBXGTAR);
    EXPECT_GE(answered, 1);
    const Map stale = CountersWhen(client.get(), [](const Map& c) {
        for (int i = 0; i < 6; ++i)
            if (c[ctl::kRegQuality + i] != 1) return false;
        return true;
    });
    EXPECT_GT(Word32(&stale[ctl::kRegAgeMs]), 700u);
    std::array<uint8_t, 64> bits{};
    EXPECT_EQ(Refusal(modbus_read_input_bits(client.get(), ctl::kBitDin, 32, bits.data()), 32),
              EMBXGTAR);
    EXPECT_EQ(Refusal(modbus_read_input_bits(client.get(), ctl::kBitStatus, 32, bits.data()), 32),
              EMBXGTAR);
    EXPECT_EQ(
        Refusal(modbus_read_input_registers(client.get(), ctl::kRegAinRaw + 2, 1, r.data()), 1),
        EMBXGTAR);
    // The ranges, units and identity stay served.
    ASSERT_EQ(modbus_read_input_registers(client.get(), ctl::kRegRange, 12, r.data()), 12);
    ASSERT_EQ(modbus_read_input_registers(client.get(), ctl::kRegName, 4, r.data()), 4);
    EXPECT_EQ(r[0], 'R' << 8 | 'Q');

    ASSERT_EQ(kill(sim.Pid(), SIGCONT), 0);
    const Map back = RegistersWhen(client.get(), [](const Map& c) {
        return Word32(&c[ctl::kRegAgeMs]) < 700 && c[ctl::kRegQuality] == 0;
    });
    EXPECT_TRUE(std::equal(&live[0], &live[ctl::kRegAgeMs], &back[0]));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[ctl::kRegQuality + i], 0) << "AIN" << i;
    EXPECT_GE(Word32(&back[ctl::kRegFailedPolls]), 1u);
}

// Another module at the address: logged, counted, and neither the values nor the output word
// of the one before are taken for its own.
TEST_P(ServeValues, AnotherModuleAtTheAddressIsCountedAndItsOutputsAreUnknown) {
    StartLastingModule({"--ain", "0=2.5"});
    StartGateway({"--poll", "100", "--config-every", "1", "--writable"});
    Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    ASSERT_TRUE(WriteAllCoils(client.get(), 0x00000003)) << modbus_strerror(errno);
    EXPECT_EQ(modbus_write_bit(client.get(), 4, 1), 1) << modbus_strerror(errno);

    RestartModule({"--ain", "0=1.5", "--module-name", "PUMP-2"});
    const Map counted = CountersWhen(
        client.get(), [](const Map& r) { return Word32(&r[ctl::kRegIdentityChanges]) == 1; });
    EXPECT_EQ(Word32(&counted[ctl::kRegIdentityChanges]), 1u);
    const Map polled = Polled(client.get());
    EXPECT_EQ(Float(&polled[ctl::kRegAinFloat]), 1.5f);
    EXPECT_EQ(polled[ctl::kRegName], 'P' << 8 | 'U');
    std::array<uint8_t, 32> coils{};
    EXPECT_EQ(Refusal(modbus_read_bits(client.get(), 0, 32, coils.data()), 32), EMBXGTAR);
    EXPECT_EQ(modbus_write_bit(client.get(), 5, 1), -1);
    EXPECT_EQ(errno, EMBXSFAIL);
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 03 00 00 00",
                            "address=7 command=1 channel=64 b=00 13 00 00 00",
                        }));
    const CtlResult stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err,
                         "rq270ctl serve: another module answers: \"PUMP-2  \" 1.03, "
                         "before \"RQ-270  \" 1.03\n"))
        << stopped.Err;
    EXPECT_TRUE(Contains(stopped.Err,
                         "rq270ctl serve: the outputs are unknown until all 32 coils "
                         "are written at once\n"))
        << stopped.Err;
}

// Without the word kept, a write of some coils is refused and nothing is sent; a write of all
// 32 sets it and the state file keeps it, so that after a restart, the outputs not written at
// start, a single coil changes that coil alone.
TEST_P(ServeValues, TheOutputWordIsUnknownUntilWrittenWholeAndKeptAcrossARestart) {
    StartModule();
    const std::string state = dir.File("serve.state");
    StartGateway({"--poll", "600000", "--writable", "--state", state});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
        std::array<uint8_t, 32> coils{};
        EXPECT_EQ(Refusal(modbus_read_bits(client.get(), 0, 32, coils.data()), 32), EMBXGTAR);
        EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), -1);
        EXPECT_EQ(errno, EMBXSFAIL);
        const uint8_t some[31] = {1};
        EXPECT_EQ(modbus_write_bits(client.get(), 0, 31, some), -1);
        EXPECT_EQ(errno, EMBXSFAIL);
        EXPECT_TRUE(Writes().empty());

        ASSERT_TRUE(WriteAllCoils(client.get(), 0x8000A5F0)) << modbus_strerror(errno);
        ASSERT_EQ(modbus_read_bits(client.get(), 0, 32, coils.data()), 32);
        for (int n = 0; n < 32; ++n) EXPECT_EQ(coils[n], (0x8000A5F0u >> n) & 1) << "coil " << n;
        EXPECT_EQ(Word32(&Registers(client.get())[ctl::kRegDout]), 0x8000A5F0u);
    }
    CtlResult stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err, "rq270ctl serve: the state file " + state +
                                          " does not exist yet: the outputs are unknown until all "
                                          "32 coils are written at once\n"))
        << stopped.Err;
    EXPECT_TRUE(Contains(stopped.Err,
                         "were refused: the outputs are unknown until all 32 coils "
                         "are written at once\n"))
        << stopped.Err;
    // The file as written, after its comment.
    const std::string kept = dir.Read("serve.state");
    const std::string planted = StateFile(Target(), "RQ-270  ", "0x8000A5F0");
    ASSERT_NE(kept.find("\n[address 7]\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.substr(kept.find("[address 7]")), planted.substr(planted.find("[address 7]")));

    StartGateway({"--poll", "600000", "--writable", "--state", state});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
        std::array<uint8_t, 32> coils{};
        ASSERT_EQ(modbus_read_bits(client.get(), 0, 32, coils.data()), 32);
        for (int n = 0; n < 32; ++n) EXPECT_EQ(coils[n], (0x8000A5F0u >> n) & 1) << "coil " << n;
        EXPECT_EQ(Writes().size(), 1u) << "nothing written at start";
        EXPECT_EQ(modbus_write_bit(client.get(), 0, 1), 1) << modbus_strerror(errno);
    }
    stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err,
                         "rq270ctl serve: the outputs kept in " + state + " apply: 0x8000A5F0\n"))
        << stopped.Err;
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 f0 a5 00 80",
                            "address=7 command=1 channel=64 b=00 f1 a5 00 80",
                        }));
    EXPECT_TRUE(Contains(dir.Read("serve.state"), "\ndout = 0x8000A5F1\n"));
    // The log of writes has the old word of the kept one.
    EXPECT_TRUE(Contains(WritesLog(),
                         "{\"key\": \"dout\", \"old\": \"0x8000A5F0\", \"new\": "
                         "\"0x8000A5F1\"}"))
        << WritesLog();

    // Without the file the word is unknown again.
    StartGateway({"--poll", "600000", "--writable"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    EXPECT_EQ(modbus_write_bit(client.get(), 1, 1), -1);
    EXPECT_EQ(errno, EMBXSFAIL);
    EXPECT_EQ(Writes().size(), 2u);
}

// A state file that is not this module's word is logged and not applied: the coils stay
// refused and nothing is written.
TEST_P(ServeValues, AStateFileOfAnotherModuleOrNotWholeIsNotApplied) {
    StartModule();
    struct Case {
        const char* name;
        std::string file;
        std::string logged;
        bool applies;
    };
    const std::string path = dir.File("serve.state");
    const Case cases[] = {
        {"ThisModule", StateFile(Target(), "RQ-270  ", "0x00000100"),
         "the outputs kept in " + path + " apply: 0x00000100", true},
        {"AnotherLink", StateFile("COM9, address 7", "RQ-270  ", "0x00000100"),
         path + " is of COM9, address 7, not of " + Target() + ": the outputs are unknown", false},
        {"AnotherAddress",
         "[address 8]\ntarget = " + Target() + "\nname = \"RQ-270  \"\nversion = \"1.03\"\n" +
             "dout = 0x1\n",
         path + " has no entry for " + Target() + ": the outputs are unknown", false},
        {"AnotherIdentity", StateFile(Target(), "PUMP-2  ", "0x00000100"),
         "the outputs kept in " + path + " are those of \"PUMP-2  \" 1.03, but \"RQ-270  \" 1.03 " +
             "answers: the outputs are unknown",
         false},
        {"AWriteOnItsWay", StateFile(Target(), "RQ-270  ", "unknown"),
         path + " says a write to " + Target() + " was on its way or failed", false},
        {"NotWhole", "[address 7]\ntarget = " + Target() + "\n",
         "the state file cannot be used: " + path + ": line 1: the entry of address 7 lacks dout",
         false},
    };
    std::size_t written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("serve.state", c.file);
        StartGateway({"--poll", "600000", "--writable", "--state", path});
        {
            const Client client = Connect();
            ASSERT_TRUE(client);
            Polled(client.get());
            std::array<uint8_t, 32> coils{};
            EXPECT_EQ(Refusal(modbus_read_bits(client.get(), 0, 32, coils.data()), 32),
                      c.applies ? 0 : EMBXGTAR);
            const int result = modbus_write_bit(client.get(), 0, 1);
            const int cause = result == 1 ? 0 : errno;
            EXPECT_EQ(cause, c.applies ? 0 : EMBXSFAIL) << modbus_strerror(cause);
        }
        const CtlResult stopped = Stop();
        EXPECT_TRUE(Contains(stopped.Err, c.logged)) << stopped.Err;
        if (c.applies) ++written;
        ASSERT_EQ(Writes().size(), written);
    }
    EXPECT_EQ(Writes(),
              std::vector<std::string>{"address=7 command=1 channel=64 b=00 01 01 00 00"});
}

// No client writes for --output-watchdog seconds: the safe word goes out once, logged and in
// the log of writes; a client's writes put it off.
TEST_P(ServeValues, TheWatchdogWritesTheSafeWordWhenNoClientWrites) {
    StartModule();
    StartGateway(
        {"--poll", "200", "--writable", "--output-watchdog", "1", "--safe-outputs", "0x00000081"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    // From the start, with the word unknown: a write of all 32 outputs.
    for (const auto end = Clock::now() + kBound; Writes().empty() && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Known once the module took it.
    std::array<uint8_t, 32> coils{};
    for (const auto end = Clock::now() + kBound;
         modbus_read_bits(client.get(), 0, 8, coils.data()) != 8 && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(coils[0], 1);
    EXPECT_EQ(coils[7], 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), 1) << modbus_strerror(errno);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (const auto end = Clock::now() + kBound; Writes().size() < 7 && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // once, not again
    const CtlResult stopped = Stop();
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 81 00 00 00",
                            "address=7 command=1 channel=64 b=00 89 00 00 00",
                            "address=7 command=1 channel=64 b=00 89 00 00 00",
                            "address=7 command=1 channel=64 b=00 89 00 00 00",
                            "address=7 command=1 channel=64 b=00 89 00 00 00",
                            "address=7 command=1 channel=64 b=00 89 00 00 00",
                            "address=7 command=1 channel=64 b=00 81 00 00 00",
                        }));
    const std::vector<double> times = WriteTimes();
    ASSERT_EQ(times.size(), 7u);
    EXPECT_GE(times[6] - times[5], 1.0) << "a second after the last client's write";
    EXPECT_EQ(Count(stopped.Err,
                    "rq270ctl serve: no client wrote for 1 s: the outputs went to "
                    "the safe word 0x00000081\n"),
              2u)
        << stopped.Err;
    std::vector<std::string> watchdog;
    for (const std::string& line : Lines(WritesLog()))
        if (Contains(line, "\"command\": \"serve --output-watchdog\"")) watchdog.push_back(line);
    ASSERT_EQ(watchdog.size(), 2u) << WritesLog();
    EXPECT_TRUE(Contains(watchdog[0],
                         "{\"key\": \"dout\", \"old\": null, \"new\": "
                         "\"0x00000081\"}], \"outcome\": \"done\""))
        << watchdog[0];
    EXPECT_TRUE(Contains(watchdog[1],
                         "{\"key\": \"dout\", \"old\": \"0x00000089\", \"new\": "
                         "\"0x00000081\"}], \"outcome\": \"done\""))
        << watchdog[1];
}

// The poll thread with two bus addresses of one link (the virtual module answers both from
// the same memory): each module polled in turn with its own values and its own output word.
TEST_P(ServeValues, OnePollerServesTwoAddressesOfALinkEachWithItsOwnOutputs) {
    StartModule({"--also-address", "8", "--ain", "0=1.5"});
    // This process's writes and locks in the test's folders, as the gateway's would be.
    ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved saved[] = {{"XDG_RUNTIME_DIR", {}}, {"XDG_STATE_HOME", {}}};
    for (Saved& s : saved)
        if (const char* v = ::getenv(s.name)) s.value = v;
    ::setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    struct Restore {
        Saved* s;
        ~Restore() {
            for (int k = 0; k < 2; ++k) {
                if (s[k].value)
                    ::setenv(s[k].name, s[k].value->c_str(), 1);
                else
                    ::unsetenv(s[k].name);
            }
        }
    } restore{saved};

    TData data = Module();
    data.BaudRate = speed;
    data.UdpTimeout = 300;
    ctl::ModuleLink link(data);
    link.Open(speed, 300);
    std::mutex logged;
    std::vector<std::string> lines;
    ctl::PollerSettings settings;
    settings.PollMs = 100;
    ctl::ServePoller poller(link, {7, 8}, settings, [&](const std::string& line) {
        const std::lock_guard<std::mutex> lock(logged);
        lines.push_back(line);
    });
    poller.Start();
    for (const auto end = Clock::now() + kBound; (poller.Latest(7).AgeMs == ctl::kAgeUnknown ||
                                                  poller.Latest(8).AgeMs == ctl::kAgeUnknown) &&
                                                 Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const uint8_t address : {7, 8}) {
        SCOPED_TRACE(int(address));
        const ctl::ModuleSnapshot s = poller.Latest(address);
        EXPECT_EQ(s.Address, address);
        EXPECT_EQ(s.Name, "RQ-270  ");
        EXPECT_EQ(s.Ain[0], 1.5f);
        EXPECT_EQ(s.AinQuality[0], ctl::ValueQuality::Good);
        EXPECT_EQ(s.DinQuality, ctl::ValueQuality::Good);
        EXPECT_FALSE(s.OutputsKnown);
    }
    EXPECT_EQ(poller.Latest(9).AinQuality[0], ctl::ValueQuality::NotRead);

    // Writes queued back to back are done in order, each to its own module's word.
    using Outcome = ctl::ServePoller::WriteOutcome;
    struct Asked {
        uint8_t address;
        uint32_t mask;
        uint32_t values;
        Outcome outcome;
    };
    const Asked asked[] = {
        {7, 0x00000008, 0x00000008, Outcome::Unknown},
        {8, 0xFFFFFFFF, 0x0000000F, Outcome::Written},
        {8, 0x00000030, 0x00000010, Outcome::Written},
        {9, 0xFFFFFFFF, 0x00000001, Outcome::Failed},
    };
    std::vector<std::promise<Outcome>> done(std::size(asked));
    std::vector<int> order;
    for (std::size_t k = 0; k < std::size(asked); ++k) {
        poller.SubmitWrite(asked[k].address, asked[k].mask, asked[k].values,
                           [&, k](Outcome outcome, const std::string&) {
                               {
                                   const std::lock_guard<std::mutex> lock(logged);
                                   order.push_back(static_cast<int>(k));
                               }
                               done[k].set_value(outcome);
                           });
    }
    for (std::size_t k = 0; k < std::size(asked); ++k)
        EXPECT_EQ(done[k].get_future().get(), asked[k].outcome) << "write " << k;
    EXPECT_FALSE(poller.Latest(7).OutputsKnown);
    EXPECT_TRUE(poller.Latest(8).OutputsKnown);
    EXPECT_EQ(poller.Latest(8).Dout, 0x0000001Fu);
    poller.Stop();
    {
        // The poll thread's in the order they came (the one to no served address was
        // answered at once, on this thread).
        const std::lock_guard<std::mutex> lock(logged);
        order.erase(std::remove(order.begin(), order.end(), 3), order.end());
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    }

    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=8 command=1 channel=64 b=00 0f 00 00 00",
                            "address=8 command=1 channel=64 b=00 1f 00 00 00",
                        }));
    // Polled in turn: the first pass reads each module whole, one after the other.
    const std::vector<std::string> requests = Masked(Requests());
    const std::vector<std::string> first =
        Joined({IdentityAndConfig(7), Pass(7), IdentityAndConfig(8), Pass(8)});
    ASSERT_GE(requests.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + first.size()), first);
}

TEST_P(ServeValues, AWriteQueuedWhenThePollerStopsIsAnsweredAsFailedAndNothingIsSent) {
    StartModule();
    ::setenv("RQ270_PORT_MAP", dir.File("ports.map").c_str(), 1);
    TData data = Module();
    data.BaudRate = speed;
    data.UdpTimeout = 300;
    ctl::ModuleLink link(data);
    link.Open(speed, 300);
    ctl::ServePoller poller(link, {7}, ctl::PollerSettings{}, [](const std::string&) {});
    std::vector<std::pair<ctl::ServePoller::WriteOutcome, std::string>> outcomes;
    const auto record = [&](ctl::ServePoller::WriteOutcome outcome, const std::string& error) {
        outcomes.push_back({outcome, error});
    };
    // Never started: the write waits in the queue until the stop answers it.
    poller.SubmitWrite(7, 0xFFFFFFFF, 1, record);
    EXPECT_TRUE(outcomes.empty());
    poller.Stop();
    poller.SubmitWrite(7, 0xFFFFFFFF, 1, record);  // after the stop: at once
    const std::pair<ctl::ServePoller::WriteOutcome, std::string> failed = {
        ctl::ServePoller::WriteOutcome::Failed, "the gateway is stopping"};
    EXPECT_EQ(outcomes, (std::vector<std::pair<ctl::ServePoller::WriteOutcome, std::string>>{
                            failed, failed}));
    EXPECT_TRUE(Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServeValues, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
