// rq270ctl serve --mqtt against rq270-sim over UDP and a pseudo-terminal, a mosquitto broker of
// the test's own and a Sparkplug host's subscriber whose decoder is not ours: the births carry
// every metric of the module as it answers, DDATA only what moved past the deadband or changed,
// a silent module dies and is born again, a killed gateway leaves its NDEATH with its session's
// bdSeq, NCMD Rebirth publishes the births again, DCMD writes only when writable and as one
// WriteChannel of the whole word, the broker away and back gets fresh births, and TLS with a
// client certificate and a login reaches a broker that asks for them; an inventory's modules are
// devices of their entries' names, beside Modbus TCP from the same poll.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/MqttFixture.h"
#include "tests/cli/ServeFixture.h"

namespace {

using namespace serve_test;
using namespace mqtt_test;

constexpr char kGroup[] = "Plant";
constexpr char kNode[] = "gw1";
constexpr char kDevice[] = "module-7";

std::string DeviceTopic(const std::string& kind) {
    return std::string("spBv1.0/") + kGroup + "/" + kind + "/" + kNode + "/" + kDevice;
}
std::string NodeTopic(const std::string& kind) {
    return std::string("spBv1.0/") + kGroup + "/" + kind + "/" + kNode;
}

// The values rq270ctl read prints for the same module: what the births must carry.
std::vector<double> AinValues(const std::string& json) {
    std::vector<double> values;
    const std::regex value("\"value\": (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), value);
         it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
}

uint32_t JsonWord(const std::string& json, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(json, match, std::regex("\"" + key + "\": ([0-9]+)"))) return 0xDEAD;
    return static_cast<uint32_t>(std::stoul(match[1]));
}

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

class ServeMqtt : public Serve {
  protected:
    void TearDown() override {
        subscriber.Stop();
        Serve::TearDown();
        broker.Stop();
    }
    // The broker, the subscriber, and rq270ctl serve --mqtt with `options`.
    void StartAll(const std::vector<std::string>& options) {
        ASSERT_TRUE(broker.Start(dir));
        ASSERT_TRUE(subscriber.Start(dir, broker.Port()));
        StartMqttGateway(options);
    }
    // Its standard error goes to a file of its own (gateway-N.log), read as it is written.
    // `link`: the path's link options first (not for an inventory).
    void StartMqttGateway(const std::vector<std::string>& options, int port = 0,
                          const std::string& scheme = "mqtt", bool link = true) {
        std::vector<std::string> command = {
            "serve",
            "--mqtt",
            scheme + "://127.0.0.1:" + std::to_string(port != 0 ? port : broker.Port()),
            "--group",
            kGroup,
            "--node",
            kNode};
        command.insert(command.end(), options.begin(), options.end());
        std::string line = "exec '" + CtlProcess::ProgramPath() + "'";
        for (const std::string& arg : link ? Args(command) : command) line += " '" + arg + "'";
        log_ = "gateway-" + std::to_string(++gateways_) + ".log";
        line += " 2>'" + dir.File(log_) + "'";
        ASSERT_TRUE(gateway_.StartProgram({"/bin/sh", "-c", line}, Environment()));
        gatewayStarted_ = true;
    }
    // What the gateway started last wrote to its standard error so far.
    std::string GatewayLog() const { return dir.Read(log_); }
    // Its log once it holds `text`; fails the test after the bound.
    std::string LogWhen(const std::string& text) const {
        for (const auto end = Clock::now() + kMqttBound; Clock::now() < end;) {
            if (Contains(GatewayLog(), text)) return GatewayLog();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the gateway did not log \"" << text << "\":\n" << GatewayLog();
        return GatewayLog();
    }
    // The module's requests of AIN `input` so far.
    std::size_t ReadsOf(int input) const {
        std::size_t n = 0;
        const std::string of = " command=0 channel=" + std::to_string(input) + " ";
        for (const std::string& r : Requests()) n += Contains(r, of) ? 1 : 0;
        return n;
    }
    // Waits until the gateway has read AIN `input` twice more: what it saw is published by then.
    void TwoMoreReadsOf(int input) const {
        const std::size_t before = ReadsOf(input);
        const auto end = Clock::now() + kMqttBound;
        while (ReadsOf(input) < before + 2 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(ReadsOf(input), before + 2);
    }
    // SIGTERM: it ends by itself, cleanly (under the sanitizers, without a report).
    void StopCleanly() {
        const CtlResult end = Stop();
        EXPECT_EQ(end.ExitCode, 0) << GatewayLog();
    }
    // The messages from number `from` on.
    std::vector<SpMessage> From(std::size_t from) const {
        std::vector<SpMessage> all = subscriber.Messages();
        if (from > all.size()) from = all.size();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }
    // Each message's seq one more than the one before, 0 after 255, from the NBIRTH on.
    static void ExpectSeqRuns(const std::vector<SpMessage>& messages) {
        int last = -1;
        for (const SpMessage& m : messages) {
            if (m.Kind() == "NDEATH") {
                EXPECT_EQ(m.Seq, -1) << "an NDEATH has no seq";
                continue;
            }
            if (m.Kind() == "NBIRTH") {
                EXPECT_EQ(m.Seq, 0);
            } else if (last >= 0) {
                EXPECT_EQ(m.Seq, (last + 1) % 256) << m.Topic;
            }
            last = m.Seq;
        }
    }

    Broker broker;
    Subscriber subscriber;
    std::string log_;
    int gateways_ = 0;
};

TEST_P(ServeMqtt, TheBirthsCarryEveryMetricOfTheModuleAsItAnswers) {
    StartModule({"--ain", "0=1.25", "--ain", "1=-3.5", "--ain", "5=0.0184", "--din", "0x8000A501",
                 "--status", "0x00000052"});
    const CtlResult ain = Ctl({"--json", "read", "ain"});
    const CtlResult din = Ctl({"--json", "read", "din"});
    ASSERT_EQ(ain.ExitCode, 0) << ain.Err;
    const std::vector<double> expected = AinValues(ain.Out);
    ASSERT_EQ(expected.size(), 6u) << ain.Out;
    const uint32_t dinWord = JsonWord(din.Out, "din");
    const uint64_t started = NowMs();
    StartAll({});

    const std::optional<SpMessage> node = subscriber.Next("NBIRTH");
    const std::optional<SpMessage> device = subscriber.Next("DBIRTH");
    ASSERT_TRUE(node && device);
    EXPECT_EQ(node->Topic, NodeTopic("NBIRTH"));
    EXPECT_EQ(node->Seq, 0);
    EXPECT_EQ(node->Value("bdSeq"), "0");
    EXPECT_EQ(node->Find("bdSeq")->Type, 4);  // Int64
    EXPECT_EQ(node->Value("Node Control/Rebirth"), "false");
    EXPECT_EQ(device->Topic, DeviceTopic("DBIRTH"));
    EXPECT_EQ(device->Seq, 1);
    EXPECT_GE(device->Timestamp, started);
    EXPECT_EQ(device->Metrics.size(), 83u);

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("AIN" + std::to_string(i));
        const SpMetric* m = device->Find("Inputs/AIN" + std::to_string(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Type, 9);  // Float
        EXPECT_NEAR(std::stod(m->Value), expected[i], 1e-6 + 1e-5 * std::abs(expected[i]));
        EXPECT_EQ(m->Properties.at("Quality"), "192");
        EXPECT_EQ(m->Properties.at("engUnit"), "V");
        EXPECT_EQ(m->Properties.at("engLow"), "-10.0");
        EXPECT_EQ(m->Properties.at("engHigh"), "10.0");
        // The reply's time, not the message's.
        EXPECT_GE(m->Timestamp, started);
        EXPECT_LE(m->Timestamp, device->Timestamp);
    }
    for (int n = 0; n < 32; ++n) {
        const SpMetric* in = device->Find("Inputs/DIN" + std::to_string(n));
        const SpMetric* out = device->Find("Outputs/DOUT" + std::to_string(n));
        ASSERT_TRUE(in != nullptr && out != nullptr) << n;
        EXPECT_EQ(in->Value, (dinWord >> n) & 1 ? "true" : "false") << "DIN" << n;
        // Nothing written, no state file: the outputs are unknown.
        EXPECT_EQ(out->Value, "null") << "DOUT" << n;
        EXPECT_EQ(out->Properties.count("writable"), 0u) << "read-only";
    }
    EXPECT_EQ(device->Value("Outputs/Word"), "null");
    EXPECT_EQ(device->Value("Status/Register"), std::to_string(0x52));
    // 0x52: bits 1, 4 and 6, named as the status window names them.
    EXPECT_EQ(device->Value("Status/FN"), "true");
    EXPECT_EQ(device->Value("Status/PRF"), "false");
    EXPECT_EQ(device->Value("Status/PWR"), "true");
    EXPECT_EQ(device->Value("Status/RST"), "false");
    EXPECT_EQ(device->Value("Status/ERR24"), "true");
    EXPECT_EQ(device->Value("Properties/Name"), "RQ-270");
    EXPECT_EQ(device->Value("Properties/Version"), "1.03");
    EXPECT_EQ(device->Value("Properties/Address"), "7");
    EXPECT_EQ(device->Value("Properties/Baud"), "115200");
    EXPECT_EQ(device->Value("Link/Failed Polls"), "0");

    // Stopped as systemd stops it: its own NDEATH, with the session's bdSeq.
    StopCleanly();
    const std::optional<SpMessage> death = subscriber.Next("NDEATH");
    ASSERT_TRUE(death);
    EXPECT_EQ(death->Value("bdSeq"), "0");
    EXPECT_TRUE(Contains(GatewayLog(), "connected to the MQTT broker mqtt://127.0.0.1:" +
                                           std::to_string(broker.Port())))
        << GatewayLog();
    ExpectSeqRuns(subscriber.Messages());
}

// DDATA carries an analog value only once it moved by more than the deadband (1 % of the 20 V
// range: 0.2 V) from what was last published, a bit when it changed, and nothing else.
TEST_P(ServeMqtt, DataGoesOutOnlyPastTheDeadband) {
    StartModule({"--ain", "0=1.0", "--din", "0"});
    StartAll({"--deadband", "1"});
    ASSERT_TRUE(subscriber.Next("DBIRTH"));
    const std::size_t births = subscriber.Messages().size();
    const std::string born = subscriber.Messages().back().Value("Inputs/AIN0");

    ASSERT_TRUE(sim.Console("ain 0 1.15"));  // 0.15 V: within the band
    TwoMoreReadsOf(0);
    ASSERT_TRUE(sim.Console("din 0x1"));
    const std::optional<SpMessage> bit = subscriber.Next("DDATA", births);
    ASSERT_TRUE(bit);
    EXPECT_EQ(bit->Topic, DeviceTopic("DDATA"));
    ASSERT_EQ(bit->Metrics.size(), 1u) << "only the input that changed";
    // The raw level of the terminal is what the module reads negated or not: one bit changed.
    EXPECT_EQ(bit->Metrics[0].Name.rfind("Inputs/DIN", 0), 0u);

    ASSERT_TRUE(sim.Console("ain 0 1.25"));  // 0.25 V from what was published: past it
    const std::optional<SpMessage> moved = subscriber.Next("DDATA", births + 1);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->Metrics.size(), 1u);
    EXPECT_EQ(moved->Metrics[0].Name, "Inputs/AIN0");
    EXPECT_NEAR(std::stod(moved->Metrics[0].Value), 1.25, 1e-4);
    EXPECT_NEAR(std::stod(born), 1.0, 1e-4);
    EXPECT_LE(moved->Metrics[0].Timestamp, moved->Timestamp);
    EXPECT_GE(moved->Metrics[0].Timestamp + 1000, NowMs() - 20000);

    // Nothing more while nothing moves.
    TwoMoreReadsOf(0);
    EXPECT_EQ(subscriber.Messages().size(), births + 2);
    ExpectSeqRuns(subscriber.Messages());
}

// A module that stops answering dies (DDEATH); answering again, it is born again with its
// values; the node stays.
TEST_P(ServeMqtt, ASilentModuleDiesAndIsBornAgain) {
    StartModule({"--din", "0"});
    StartAll({"--poll", "50"});
    ASSERT_TRUE(subscriber.Next("DBIRTH"));
    ASSERT_TRUE(sim.Console("silent"));
    const std::size_t before = subscriber.Messages().size();
    const std::optional<SpMessage> death = subscriber.Next("DDEATH", before);
    ASSERT_TRUE(death);
    EXPECT_EQ(death->Topic, DeviceTopic("DDEATH"));
    EXPECT_TRUE(death->Metrics.empty());

    ASSERT_TRUE(sim.Console("status 0x2"));
    ASSERT_TRUE(sim.Console("answer"));
    const std::optional<SpMessage> again = subscriber.Next("DBIRTH", before);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Value("Status/FN"), "true");
    EXPECT_NE(again->Value("Link/Failed Polls"), "0");
    for (const SpMessage& m : From(before))
        EXPECT_NE(m.Kind(), "NBIRTH") << "the node did not die: " << m.Topic;
    ExpectSeqRuns(subscriber.Messages());
}

// Another range of an input is another metric: a new DBIRTH with its unit and range, and its
// value (12 mA) once read in it, never the number read in the old range.
TEST_P(ServeMqtt, AnotherRangeOfAnInputIsANewBirth) {
    StartModule({"--ain", "0=0.012", "--udp-port", "0"});
    StartAll({"--poll", "50", "--config-every", "1"});
    const std::optional<SpMessage> first = subscriber.Next("DBIRTH");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Find("Inputs/AIN0")->Properties.at("engUnit"), "V");
    const std::size_t before = subscriber.Messages().size();
    const CtlResult set = CtlOverUdp({"config", "set", "ain.0.range=4-20mA"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    const std::optional<SpMessage> again = subscriber.Next("DBIRTH", before);
    ASSERT_TRUE(again);
    const SpMetric* ain = again->Find("Inputs/AIN0");
    ASSERT_NE(ain, nullptr);
    EXPECT_EQ(ain->Properties.at("engUnit"), "mA");
    EXPECT_EQ(ain->Properties.at("engLow"), "4.0");
    EXPECT_EQ(ain->Properties.at("engHigh"), "20.0");
    // Null (not read in this range yet) or the new reading; never the old range's.
    if (ain->Value == "null") {
        EXPECT_EQ(ain->Properties.at("Quality"), "0");
    } else {
        EXPECT_NEAR(std::stod(ain->Value), 12.0, 1e-3);
    }
    const std::vector<SpMessage> all = subscriber.When(
        [&](const std::vector<SpMessage>& messages) {
            for (std::size_t n = before; n < messages.size(); ++n) {
                const std::string v = messages[n].Value("Inputs/AIN0");
                if (v != "absent" && v != "null" && std::abs(std::stod(v) - 12.0) < 1e-3)
                    return true;
            }
            return false;
        },
        "AIN0 at 12 mA");
    for (std::size_t n = before; n < all.size(); ++n) {
        const std::string v = all[n].Value("Inputs/AIN0");
        if (v != "absent" && v != "null") {
            EXPECT_NEAR(std::stod(v), 12.0, 1e-3) << all[n].Topic;
        }
    }
    ExpectSeqRuns(subscriber.Messages());
}

// Killed, the gateway says nothing: the broker publishes its will, the NDEATH with the bdSeq
// of the NBIRTH it answers.
TEST_P(ServeMqtt, AKilledGatewayLeavesItsNodeDeath) {
    StartModule();
    StartAll({});
    const std::optional<SpMessage> birth = subscriber.Next("NBIRTH");
    ASSERT_TRUE(birth && subscriber.Next("DBIRTH"));
    gateway_.Signal(SIGKILL);
    gateway_.Wait(10000);
    gatewayStarted_ = false;
    const std::optional<SpMessage> death = subscriber.Next("NDEATH");
    ASSERT_TRUE(death);
    EXPECT_EQ(death->Topic, NodeTopic("NDEATH"));
    EXPECT_EQ(death->Value("bdSeq"), birth->Value("bdSeq"));
    EXPECT_EQ(death->Seq, -1);
}

// NCMD Node Control/Rebirth: the NBIRTH (seq 0, the same bdSeq) and the DBIRTH again.
TEST_P(ServeMqtt, ARebirthCommandPublishesTheBirthsAgain) {
    StartModule();
    StartAll({});
    ASSERT_TRUE(subscriber.Next("DBIRTH"));
    const std::size_t before = subscriber.Messages().size();
    // Another metric, or the rebirth false, is no rebirth.
    ASSERT_TRUE(PublishCommand(broker.Port(), NodeTopic("NCMD"), {"Node Control/Rebirth=bool:0"}));
    ASSERT_TRUE(PublishCommand(broker.Port(), NodeTopic("NCMD"), {"Node Control/Rebirth=bool:1"}));
    const std::optional<SpMessage> node = subscriber.Next("NBIRTH", before);
    const std::optional<SpMessage> device = subscriber.Next("DBIRTH", before);
    ASSERT_TRUE(node && device);
    EXPECT_EQ(node->Seq, 0);
    EXPECT_EQ(node->Value("bdSeq"), "0");
    EXPECT_EQ(device->Seq, 1);
    EXPECT_EQ(device->Metrics.size(), 83u);
    std::size_t nbirths = 0;
    for (const SpMessage& m : From(before)) nbirths += m.Kind() == "NBIRTH" ? 1 : 0;
    EXPECT_EQ(nbirths, 1u);
    StopCleanly();
    EXPECT_EQ(Count(GatewayLog(), "a host asked for a rebirth"), 1u) << GatewayLog();
}

// DCMD to the outputs: refused while the gateway is read-only (nothing sent); when writable, a
// bit while the word is unknown is refused too, the word sets them, and each write is one
// WriteChannel of the whole word, in the log of writes, published as the outputs' new values.
TEST_P(ServeMqtt, OutputCommandsWriteOnlyWhenWritable) {
    StartModule();
    StartAll({"--poll", "50"});
    ASSERT_TRUE(subscriber.Next("DBIRTH"));
    ASSERT_TRUE(PublishCommand(broker.Port(), DeviceTopic("DCMD"), {"Outputs/Word=uint32:0x5"}));
    ASSERT_TRUE(PublishCommand(broker.Port(), DeviceTopic("DCMD"), {"Outputs/DOUT3=bool:1"}));
    for (const auto bound = Clock::now() + kMqttBound;
         Count(GatewayLog(), "refused: the gateway is read-only") < 2 && Clock::now() < bound;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TwoMoreReadsOf(0);
    StopCleanly();
    EXPECT_EQ(Count(GatewayLog(), "a DCMD for module-7 was refused: the gateway is read-only"), 2u)
        << GatewayLog();
    EXPECT_TRUE(Writes().empty());

    subscriber.Stop();
    ASSERT_TRUE(subscriber.Start(dir, broker.Port(), {}, "writable.txt"));
    StartMqttGateway({"--poll", "50", "--writable"});
    const std::optional<SpMessage> birth = subscriber.Next("DBIRTH");
    ASSERT_TRUE(birth);
    EXPECT_EQ(birth->Find("Outputs/DOUT3")->Properties.at("writable"), "true");
    const struct {
        std::vector<std::string> metrics;
        const char* request;  // the WriteChannel the module receives; null: none
    } cases[] = {
        {{"Outputs/DOUT3=bool:1"}, nullptr},  // the word is unknown
        {{"Outputs/Nothing=bool:1"}, nullptr},
        {{"Outputs/DOUT3=uint32:1"}, nullptr},
        {{"Outputs/Word=uint32:0x5"}, "address=7 command=1 channel=64 b=00 05 00 00 00"},
        {{"Outputs/DOUT3=bool:1"}, "address=7 command=1 channel=64 b=00 0d 00 00 00"},
        {{"Outputs/DOUT0=bool:0", "Outputs/DOUT31=bool:1"},
         "address=7 command=1 channel=64 b=00 0c 00 00 80"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metrics[0]);
        ASSERT_TRUE(PublishCommand(broker.Port(), DeviceTopic("DCMD"), c.metrics));
        if (c.request != nullptr) {
            expected.push_back(c.request);
            const auto bound = Clock::now() + kMqttBound;
            while (Writes().size() < expected.size() && Clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            TwoMoreReadsOf(0);
        }
        EXPECT_EQ(Writes(), expected);
    }
    // The outputs as written, from DDATA.
    const std::vector<SpMessage> seen = subscriber.When(
        [](const std::vector<SpMessage>& messages) {
            for (const SpMessage& m : messages)
                if (m.Kind() == "DDATA" && m.Value("Outputs/DOUT31") == "true") return true;
            return false;
        },
        "DDATA of DOUT31");
    for (const SpMessage& m : seen)
        if (m.Kind() == "DDATA" && m.Value("Outputs/DOUT31") == "true") {
            EXPECT_EQ(m.Value("Outputs/Word"), std::to_string(0x8000000Cu));
            EXPECT_EQ(m.Value("Outputs/DOUT0"), "false");
        }
    StopCleanly();
    const std::string log = GatewayLog();
    EXPECT_TRUE(Contains(log,
                         "a DCMD for module-7 was refused: the outputs are unknown until "
                         "all 32 coils are written at once"))
        << log;
    EXPECT_TRUE(Contains(log, "a DCMD for module-7 was refused: Outputs/Nothing is not an output"))
        << log;
    EXPECT_TRUE(Contains(log, "Outputs/DOUT3 needs a boolean value")) << log;
    // Each write in the log of writes, as the gateway's.
    for (const char* entry :
         {"{\"key\": \"dout\", \"old\": null, \"new\": \"0x00000005\"}",
          "{\"key\": \"dout\", \"old\": \"0x00000005\", \"new\": \"0x0000000D\"}",
          "{\"key\": \"dout\", \"old\": \"0x0000000D\", \"new\": \"0x8000000C\"}"})
        EXPECT_TRUE(Contains(WritesLog(), entry)) << entry << "\n" << WritesLog();
}

// The broker away: the gateway goes on polling and publishes nothing kept; back, it connects
// again and its first message is a new NBIRTH (bdSeq one more), then the DBIRTH with the
// values read meanwhile.
TEST_P(ServeMqtt, TheBrokerAwayAndBackGetsFreshBirths) {
    StartModule({"--din", "0"});
    StartAll({"--poll", "50"});
    ASSERT_TRUE(subscriber.Next("DBIRTH"));
    const std::string before = subscriber.Messages().back().Value("Status/PRF");
    subscriber.Stop();
    const int port = broker.Port();
    broker.Stop();
    ASSERT_TRUE(sim.Console("status 0x4"));  // PRF
    TwoMoreReadsOf(0);                       // it polls on
    TwoMoreReadsOf(0);
    // Held while the broker and the subscriber come back, so that the subscriber sees its
    // first message after them.
    ASSERT_EQ(kill(gateway_.Pid(), SIGSTOP), 0);
    const bool started = broker.Start(dir, {}, port) && subscriber.Start(dir, port, {}, "back.txt");
    ASSERT_EQ(kill(gateway_.Pid(), SIGCONT), 0);
    ASSERT_TRUE(started);
    const std::optional<SpMessage> device = subscriber.Next("DBIRTH");
    ASSERT_TRUE(device);
    const std::vector<SpMessage> after = subscriber.Messages();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0].Kind(), "NBIRTH") << "nothing before the births";
    EXPECT_EQ(after[0].Value("bdSeq"), "1");
    EXPECT_EQ(before, "false");
    EXPECT_EQ(device->Value("Status/PRF"), "true");
    StopCleanly();
    EXPECT_TRUE(Contains(GatewayLog(), "went away")) << GatewayLog();
    EXPECT_EQ(Count(GatewayLog(), "connected to the MQTT broker"), 2u) << GatewayLog();
}

// An inventory served to Modbus TCP and published at once, from one poll: each module is a
// device of its entry's name, born once it answers; the silent one only when it answers.
TEST_P(ServeMqtt, AnInventorysModulesAreDevicesOfTheirNamesBesideModbusTcp) {
    StartBus({{8, {"--module-name", "OVEN--08", "--silent"}}}, {"--module-name", "PRESS-07"});
    dir.Write("plant.ini", InventoryEntry("press", 7) + "\n" + InventoryEntry("oven-8", 8));
    port_ = test_support::FreeTcpPort();
    ASSERT_TRUE(broker.Start(dir));
    ASSERT_TRUE(subscriber.Start(dir, broker.Port()));
    StartMqttGateway({"--inventory", dir.File("plant.ini"), "--modbus-tcp",
                      "127.0.0.1:" + std::to_string(port_), "--poll", "50"},
                     0, "mqtt", false);
    const std::string topic = std::string("spBv1.0/") + kGroup + "/DBIRTH/" + kNode + "/";
    const std::optional<SpMessage> press = subscriber.Next("DBIRTH");
    ASSERT_TRUE(press) << GatewayLog();
    EXPECT_EQ(press->Topic, topic + "press");
    EXPECT_EQ(press->Value("Properties/Name"), "PRESS-07");
    EXPECT_EQ(press->Value("Properties/Address"), "7");
    // The same poll serves Modbus TCP.
    const Client client = Connect();
    ASSERT_TRUE(client);
    modbus_set_slave(client.get(), 7);
    const auto r = Polled(client.get());
    EXPECT_EQ(r[ctl::kRegAddress], 7);
    // The oven, silent so far, is born when it answers.
    TwoMoreReadsOf(0);
    for (const SpMessage& m : subscriber.Messages())
        EXPECT_EQ(m.Topic.find("oven"), std::string::npos) << m.Topic;
    ASSERT_TRUE(sim.Console("module 8"));
    ASSERT_TRUE(sim.Console("answer"));
    const std::vector<SpMessage> all = subscriber.When(
        [&](const std::vector<SpMessage>& messages) {
            for (const SpMessage& m : messages)
                if (m.Topic == topic + "oven-8") return true;
            return false;
        },
        "DBIRTH of oven-8");
    for (const SpMessage& m : all)
        if (m.Topic == topic + "oven-8") {
            EXPECT_EQ(m.Value("Properties/Name"), "OVEN--08");
        }
    StopCleanly();
    EXPECT_TRUE(Contains(GatewayLog(), "devices press, oven-8, read-only")) << GatewayLog();
    EXPECT_TRUE(Contains(GatewayLog(), "serving Modbus TCP on 127.0.0.1:")) << GatewayLog();
    ExpectSeqRuns(subscriber.Messages());
}

TEST_P(ServeMqtt, UsageErrorsOfTheMqttOptionsSendNothing) {
    StartModule();
    dir.Write("login", "\n");
    const struct {
        std::vector<std::string> options;
        std::string says;
    } cases[] = {
        {{"--mqtt", "tcp://127.0.0.1"}, "is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {{"--mqtt", "mqtt://"}, "names no broker host"},
        {{"--mqtt", "mqtt://127.0.0.1:0", "--group", "G", "--node", "N"}, "is not a TCP port"},
        {{"--mqtt", "mqtt://127.0.0.1"}, "--mqtt needs --group GROUP and --node NODE"},
        {{"--mqtt", "mqtt://127.0.0.1", "--group", "a/b", "--node", "N"}, "is no Sparkplug name"},
        {{"--mqtt", "mqtt://127.0.0.1", "--group", "G", "--node", "#"}, "is no Sparkplug name"},
        {{"--mqtt", "mqtt://127.0.0.1", "--group", "G", "--node", "N", "--deadband", "101"},
         "--deadband must be a per cent of the range, 0-100"},
        {{"--mqtt", "mqtts://127.0.0.1", "--group", "G", "--node", "N"},
         "mqtts:// needs --mqtt-tls CAFILE"},
        {{"--mqtt", "mqtt://127.0.0.1", "--group", "G", "--node", "N", "--mqtt-tls", "ca.pem"},
         "--mqtt-tls needs a broker at mqtts://"},
        {{"--mqtt", "mqtts://127.0.0.1", "--group", "G", "--node", "N", "--mqtt-tls",
          dir.File("none.pem")},
         "--mqtt-tls: " + dir.File("none.pem") + " cannot be read"},
        {{"--mqtt", "mqtt://127.0.0.1", "--group", "G", "--node", "N", "--mqtt-login",
          dir.File("login")},
         "has no user on its first line"},
        {{"--modbus-tcp", "1502", "--group", "G"}, "--group needs --mqtt URL"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {"serve"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const CtlResult r = Ctl(command);
        EXPECT_EQ(r.ExitCode, 2) << c.says << ": " << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.says)) << r.Err;
    }
    EXPECT_TRUE(Requests().empty());
}

// A broker that asks for TLS with a client certificate and for a login: the gateway with the
// CA, its certificate and key and the login file is published; with a wrong password it is
// refused and says so.
TEST_P(ServeMqtt, TlsWithAClientCertificateAndALoginReachTheBroker) {
    StartModule();
    const std::string make =
        "set -e; cd '" + dir.Path() +
        "'; exec >openssl.log 2>&1;"
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=test-ca;"
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1;"
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext;"
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile san.ext;"
        "openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj /CN=gw1;"
        "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out client.pem -days 2;"
        "touch passwd; chmod 600 passwd; mosquitto_passwd -b passwd gateway s3cret;"
        "printf 'gateway\\ns3cret\\n' > login; printf 'gateway\\nwrong\\n' > badlogin";
    const CtlResult made = CtlProcess::RunProgram({"/bin/sh", "-c", make}, {}, 60000);
    ASSERT_EQ(made.ExitCode, 0) << dir.Read("openssl.log");
    ASSERT_TRUE(
        broker.Start(dir, {"cafile " + dir.File("ca.pem"), "certfile " + dir.File("server.pem"),
                           "keyfile " + dir.File("server.key"), "require_certificate true",
                           "allow_anonymous false", "password_file " + dir.File("passwd")}));
    const std::vector<std::string> tls = {"--cafile", dir.File("ca.pem"),
                                          "--cert",   dir.File("client.pem"),
                                          "--key",    dir.File("client.key"),
                                          "-u",       "gateway",
                                          "-P",       "s3cret"};
    ASSERT_TRUE(subscriber.Start(dir, broker.Port(), tls));
    const std::vector<std::string> files = {"--mqtt-tls",  dir.File("ca.pem"),
                                            "--mqtt-cert", dir.File("client.pem"),
                                            "--mqtt-key",  dir.File("client.key")};
    std::vector<std::string> bad = files;
    bad.insert(bad.end(), {"--mqtt-login", dir.File("badlogin")});
    StartMqttGateway(bad, 0, "mqtts");
    LogWhen("refused the connection: Connection Refused: not authorised");
    StopCleanly();
    EXPECT_TRUE(subscriber.Messages().empty());

    std::vector<std::string> good = files;
    good.insert(good.end(), {"--mqtt-login", dir.File("login")});
    StartMqttGateway(good, 0, "mqtts");
    const std::optional<SpMessage> device = subscriber.Next("DBIRTH");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Value("Properties/Name"), "RQ-270");
    StopCleanly();
    EXPECT_TRUE(Contains(GatewayLog(), "connected to the MQTT broker mqtts://127.0.0.1:"))
        << GatewayLog();
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServeMqtt, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
