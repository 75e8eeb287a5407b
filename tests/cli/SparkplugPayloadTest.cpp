// serve --mqtt's rules without a broker: what a DDATA carries against what was published (the
// deadband of the range, bits, qualities), the outputs a DCMD sets, and the broker's URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/MqttSettings.h"
#include "gateway/SparkplugPayload.h"

namespace {

using namespace ctl;
using namespace ctl::sparkplug;

// A module read once: AIN0 on the +/- 10 V range (configuration byte 0) at `ain0`.
ModuleSnapshot Read(float ain0, uint32_t din = 0) {
    ModuleSnapshot s;
    s.Ain[0] = ain0;
    // A stale value is published as null, so the deadband can be tested only with good qualities.
    s.AinQuality.fill(ValueQuality::Good);
    s.DinQuality = ValueQuality::Good;
    s.StatusQuality = ValueQuality::Good;
    s.Din = din;
    s.Name = "RQ-270  ";
    s.Version = "1.03";
    s.Address = 7;
    return s;
}

// Steps through a series of readings against one published image that lives across the loop, so
// each expectation depends on the steps before it.
TEST(SparkplugChanges, AnAnalogValueGoesOutOncePastTheDeadbandOfItsRange) {
    // 0.5 % of 20 V: 0.1 V, counted from what was last published, not from the last reading.
    const struct {
        float value;
        bool sent;
    } steps[] = {{1.05f, false}, {1.09f, false}, {1.11f, true}, {1.2f, false},
                 {1.22f, true},  {1.0f, true},   {1.0f, false}};
    DeviceImage published = ImageOf(Read(1.0f), {}, 1);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        // Changes returns the metrics to send and also stores them in published; a reading held
        // back leaves the stored value alone. From 1.0, the readings 1.05 and 1.09 stay within 0.1
        // V and 1.11 goes out; 1.2 is then only 0.09 from 1.11, 1.22 is 0.11 away and goes out,
        // and so does the fall to 1.0. Storing held readings too would let a slow drift pass
        // unseen.
        const std::vector<int> changed = Changes(published, ImageOf(Read(step.value), {}, 2), 0.5);
        EXPECT_EQ(changed, step.sent ? std::vector<int>{kMetricAin} : std::vector<int>{});
    }
    // The image ends at the last value sent. Number is narrowed to float because the reading was
    // one.
    EXPECT_FLOAT_EQ(static_cast<float>(published.Values[kMetricAin].Number), 1.0f);
}

// Each stage compares with the image the previous Changes call left behind, so the stages can't be
// reordered and each expectation lists only what is new.
TEST(SparkplugChanges, BitsQualitiesAndTheOutputsGoOutWhenTheyChange) {
    DeviceImage published = ImageOf(Read(1.0f, 0x1), {}, 1);
    // 0x1 and 0x5 differ in bit 2 alone, so only that input is reported; AIN0 has not moved.
    EXPECT_EQ(Changes(published, ImageOf(Read(1.0f, 0x5), {}, 2), 10),
              std::vector<int>{kMetricDin + 2});
    // Stale: null with its quality, however little it moved.
    ModuleSnapshot stale = Read(1.0f, 0x5);
    // The value stays at 1.0 and the inputs at 0x5, so the quality alone causes the report, past a
    // deadband of 10 %.
    stale.AinQuality[0] = ValueQuality::Stale;
    EXPECT_EQ(Changes(published, ImageOf(stale, {}, 3), 10), std::vector<int>{kMetricAin});
    EXPECT_TRUE(published.Values[kMetricAin].Null);
    EXPECT_EQ(published.Values[kMetricAin].Quality, kQualityStale);
    // Known outputs: the word and the bits set.
    ModuleSnapshot written = stale;
    // Until now the outputs were unknown, so becoming known changes all 32 bits and the word,
    // including the bits that are 0. 0x80000001 sets only DOUT0 and DOUT31.
    written.OutputsKnown = true;
    written.Dout = 0x80000001;
    EXPECT_EQ(
        Changes(published, ImageOf(written, {}, 4), 10),
        (std::vector<int>{kMetricDout,      kMetricDout + 1,  kMetricDout + 2,  kMetricDout + 3,
                          kMetricDout + 4,  kMetricDout + 5,  kMetricDout + 6,  kMetricDout + 7,
                          kMetricDout + 8,  kMetricDout + 9,  kMetricDout + 10, kMetricDout + 11,
                          kMetricDout + 12, kMetricDout + 13, kMetricDout + 14, kMetricDout + 15,
                          kMetricDout + 16, kMetricDout + 17, kMetricDout + 18, kMetricDout + 19,
                          kMetricDout + 20, kMetricDout + 21, kMetricDout + 22, kMetricDout + 23,
                          kMetricDout + 24, kMetricDout + 25, kMetricDout + 26, kMetricDout + 27,
                          kMetricDout + 28, kMetricDout + 29, kMetricDout + 30, kMetricDout + 31,
                          kMetricDoutWord}));
    EXPECT_EQ(published.Values[kMetricDout + 31].Number, 1);
    EXPECT_EQ(published.Values[kMetricDout + 1].Number, 0);
    // Another range: a new birth, not data.
    ModuleSnapshot current = written;
    current.Config[0] = 5;  // 4-20 mA
    // The Changes call above already brought published up to written, so the range of input 0 is
    // the only difference here, and the same image without it needs no birth.
    EXPECT_TRUE(NeedsRebirth(published, ImageOf(current, {}, 5)));
    EXPECT_FALSE(NeedsRebirth(published, ImageOf(written, {}, 5)));
}

TEST(SparkplugCommands, TheOutputsOfACommand) {
    using M = CommandMetric;
    const struct {
        // Each metric is a name, an integer value that may be absent, and a flag marking it as
        // boolean. The flag decides the type, not the number: a 1 is refused for DOUT1 without the
        // flag and for Word with it.
        std::vector<CommandMetric> metrics;
        bool ok;
        // The mask marks the outputs the command touches and values holds their new states. DOUT3
        // off with DOUT31 on gives mask 0x80000008 and values 0x80000000; a word touches all 32,
        // and DOUT0 off then turns its 0x5 into 0x4.
        uint32_t mask;
        uint32_t values;
        const char* error;
    } cases[] = {
        {{M{"Outputs/DOUT3", 1, true}}, true, 0x8, 0x8, ""},
        {{M{"Outputs/DOUT3", 0, true}, M{"Outputs/DOUT31", 1, true}},
         true,
         0x80000008,
         0x80000000,
         ""},
        {{M{"Outputs/Word", 0x5, false}}, true, 0xFFFFFFFF, 0x5, ""},
        // The word, then its bits, in whichever order they came.
        {{M{"Outputs/DOUT0", 0, true}, M{"Outputs/Word", 0x5, false}}, true, 0xFFFFFFFF, 0x4, ""},
        {{}, false, 0, 0, "it names no metric"},
        {{M{"Inputs/DIN0", 1, true}}, false, 0, 0, "Inputs/DIN0 is not an output"},
        {{M{"Outputs/DOUT32", 1, true}}, false, 0, 0, "Outputs/DOUT32 is not an output"},
        {{M{"Outputs/DOUT1", 1, false}}, false, 0, 0, "Outputs/DOUT1 needs a boolean value"},
        {{M{"Outputs/DOUT1", std::nullopt, false}},
         false,
         0,
         0,
         "Outputs/DOUT1 needs a boolean value"},
        {{M{"Outputs/Word", 0x100000000ull, false}},
         false,
         0,
         0,
         "Outputs/Word needs an unsigned 32-bit value"},
        {{M{"Outputs/Word", 1, true}}, false, 0, 0, "Outputs/Word needs an unsigned 32-bit value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        OutputCommand command;
        std::string error;
        ASSERT_EQ(OutputsOf(c.metrics, command, error), c.ok) << error;
        EXPECT_EQ(error, c.error);
        // After a refusal only the error text counts; the contents of command are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(command.Mask, c.mask);
        EXPECT_EQ(command.Values, c.values);
    }
}

// The same vector serves both decodes, so the count of three also shows that the refused payload
// left nothing in it.
TEST(SparkplugCommands, APayloadDecodesIntoItsMetricsAndGarbageIsRefused) {
    std::vector<CommandMetric> metrics;
    EXPECT_FALSE(DecodeCommand(std::string("\xff\xff\xff", 3), metrics));
    // The gateway's own birth decodes as well: names, and the boolean kept as one.
    ASSERT_TRUE(DecodeCommand(NodeBirth(3, 0, 1, "x"), metrics));
    // An ASSERT, since the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(metrics[0].Name, "bdSeq");
    EXPECT_EQ(metrics[0].Integer, 3u);
    EXPECT_FALSE(metrics[0].Boolean);
    EXPECT_EQ(metrics[1].Name, "Node Control/Rebirth");
    EXPECT_TRUE(metrics[1].Boolean);
    // A boolean's value is carried in Integer, 0 for false, with Boolean only giving its type.
    EXPECT_EQ(metrics[1].Integer, 0u);
}

// Without a port the scheme gives it: 1883 for mqtt, 8883 for mqtts with TLS. A trailing slash and
// the brackets of an IPv6 address do not reach the host. Refused are an unclosed bracket, an
// empty, non-numeric or too large port (65536 is one past the highest), a user part, an empty
// host, and another or no scheme.
TEST(MqttUrl, TheBrokersUrl) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://127.0.0.1", true, "127.0.0.1", 1883, false},
        {"mqtt://broker.plant:1884/", true, "broker.plant", 1884, false},
        {"mqtts://broker", true, "broker", 8883, true},
        {"mqtts://[::1]:9000", true, "::1", 9000, true},
        {"mqtt://[::1]", true, "::1", 1883, false},
        {"mqtt://[::1", false, "", 0, false},
        {"mqtt://host:", false, "", 0, false},
        {"mqtt://host:65536", false, "", 0, false},
        {"mqtt://host:x1", false, "", 0, false},
        {"mqtt://user@host", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"http://host", false, "", 0, false},
        {"host:1883", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        MqttSettings settings;
        std::string error;
        ASSERT_EQ(ParseMqttUrl(c.url, settings, error), c.ok) << error;
        if (!c.ok) {
            // A refusal must come with a message, whose wording is left open.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(settings.Host, c.host);
        EXPECT_EQ(settings.Port, c.port);
        EXPECT_EQ(settings.Tls, c.tls);
    }
    EXPECT_TRUE(SparkplugNameValid("Plant 1"));
    // In MQTT topics the slash separates levels and plus and hash are wildcards, so a name holding
    // one could not stand as a single level.
    for (const char* bad : {"", "a/b", "a+", "#", "a\tb"}) EXPECT_FALSE(SparkplugNameValid(bad));
    // Each character that may not stand in a name becomes one underscore, so the length is kept.
    EXPECT_EQ(SparkplugName("OVEN/08#"), "OVEN_08_");
}

}  // namespace
