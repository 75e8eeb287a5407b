// rq270ctl serve against rq270-sim over UDP and a pseudo-terminal, with libmodbus clients (and
// mbpoll) on loopback: the register map holds the module's values, writes need --writable and reach
// the module as one WriteChannel of the whole word, a silent module's values are refused once
// stale while its age rises, and a bad client or one too many loses only its own connection.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "link/AnalogValue.h"
#include "tests/cli/ServeFixture.h"

namespace {

using namespace serve_test;

// The values rq270ctl read prints for the same module: what the gateway must show.
std::vector<double> AinValues(const std::string& json) {
    // Collects the numbers in the order printed. A value that is not a plain number is left out,
    // so callers check the count before indexing.
    std::vector<double> values;
    const std::regex value("\"value\": (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), value);
         it != std::sregex_iterator(); ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
}

uint32_t JsonWord(const std::string& json, const std::string& key) {
    std::smatch match;
    // A missing key gives 0xDEAD, a word none of these tests sets, so the comparison fails with a
    // readable message where stoul would have thrown.
    if (!std::regex_search(json, match, std::regex("\"" + key + "\": ([0-9]+)"))) return 0xDEAD;
    return static_cast<uint32_t>(std::stoul(match[1]));
}

TEST_P(Serve, EveryRegisterOfTheMapHoldsTheModulesValues) {
    StartModule({"--ain", "0=1.25", "--ain", "1=-3.5", "--ain", "2=0.004", "--ain", "5=0.0184",
                 "--din", "0x8000A501", "--status", "0x00000104"});
    const CtlResult ain = Ctl({"--json", "read", "ain"});
    const CtlResult din = Ctl({"--json", "read", "din"});
    const CtlResult status = Ctl({"--json", "read", "status"});
    ASSERT_EQ(ain.ExitCode, 0) << ain.Err;
    const std::vector<double> expected = AinValues(ain.Out);
    ASSERT_EQ(expected.size(), 6u) << ain.Out;
    const std::array<int, 64> memory = Memory();

    // One poll only in the test's time: every read after it is answered from that poll.
    StartGateway({"--poll", "600000"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    const auto r = Polled(client.get());
    const std::size_t requestsAfterPoll = Requests().size();

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("AIN" + std::to_string(i));
        const float value = Float(&r[ctl::kRegAinFloat + 2 * i]);
        EXPECT_NEAR(value, expected[i], 1e-6 + 1e-5 * std::abs(expected[i]));
        // The raw reading decodes to the same value.
        const uint16_t b12 = r[ctl::kRegAinRaw + 2 * i];
        const uint16_t b34 = r[ctl::kRegAinRaw + 2 * i + 1];
        const auto config = static_cast<uint8_t>(memory[i]);
        EXPECT_EQ(rqlink::AinValueOf(b12 >> 8, b12 & 0xFF, b34 >> 8, b34 & 0xFF,
                                     rqlink::AinUnitText(config))
                      .Value,
                  value);
        EXPECT_EQ(r[ctl::kRegRange + i], config & 0x0F);
        EXPECT_EQ(r[ctl::kRegUnit + i], ctl::UnitCode(config));
    }
    EXPECT_EQ(Word32(&r[ctl::kRegDin]), JsonWord(din.Out, "din"));
    EXPECT_EQ(Word32(&r[ctl::kRegStatus]), JsonWord(status.Out, "status"));
    EXPECT_EQ(Word32(&r[ctl::kRegStatus]), 0x00000104u);
    EXPECT_EQ(Word32(&r[ctl::kRegDout]), 0u);
    const uint16_t name[] = {'R' << 8 | 'Q', '-' << 8 | '2', '7' << 8 | '0', ' ' << 8 | ' '};
    const uint16_t version[] = {'1' << 8 | '.', '0' << 8 | '3'};
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), &r[ctl::kRegName]));
    EXPECT_TRUE(std::equal(std::begin(version), std::end(version), &r[ctl::kRegVersion]));
    EXPECT_EQ(r[ctl::kRegAddress], 7);
    EXPECT_EQ(Word32(&r[ctl::kRegBaud]), 115200u);
    EXPECT_LT(Word32(&r[ctl::kRegAgeMs]), 60000u);
    EXPECT_EQ(Word32(&r[ctl::kRegFailedPolls]), 0u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[ctl::kRegQuality + i], 0) << "AIN" << i << " good";
    EXPECT_EQ(Word32(&r[ctl::kRegIdentityChanges]), 0u);

    // The same words as bits, in both tables.
    std::array<uint8_t, ctl::kDiscreteInputCount> bits{};
    ASSERT_EQ(modbus_read_input_bits(client.get(), 0, ctl::kDiscreteInputCount, bits.data()),
              ctl::kDiscreteInputCount);
    for (int n = 0; n < 32; ++n) {
        EXPECT_EQ(bits[ctl::kBitDin + n], (Word32(&r[ctl::kRegDin]) >> n) & 1) << "DIN" << n;
        EXPECT_EQ(bits[ctl::kBitStatus + n], (0x104u >> n) & 1) << "status bit " << n;
    }
    // Nothing written and no state file: the outputs are unknown, so the coils are not served.
    std::array<uint8_t, ctl::kCoilCount> coils{};
    EXPECT_EQ(
        Refusal(modbus_read_bits(client.get(), 0, ctl::kCoilCount, coils.data()), ctl::kCoilCount),
        EMBXGTAR);

    // Past the map, of input and of holding registers: an exception, the link untouched.
    std::array<uint16_t, 2> beyond{};
    EXPECT_EQ(modbus_read_input_registers(client.get(), ctl::kInputRegisterCount, 1, beyond.data()),
              -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_read_registers(client.get(), ctl::kInputRegisterCount, 1, beyond.data()), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // Another unit identifier is not this gateway's module.
    modbus_set_slave(client.get(), 2);
    EXPECT_EQ(modbus_read_input_registers(client.get(), 0, 1, beyond.data()), -1);
    EXPECT_EQ(errno, EMBXGTAR);
    modbus_set_slave(client.get(), 1);
    for (int k = 0; k < 20; ++k) Registers(client.get());
    EXPECT_EQ(Requests().size(), requestsAfterPoll);

    const CtlResult end = Stop();
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    EXPECT_TRUE(Contains(end.Err, "serving Modbus TCP on 127.0.0.1:" + std::to_string(port_)))
        << end.Err;
    EXPECT_TRUE(std::regex_search(end.Err, std::regex("\n[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+"
                                                      "[+-][0-9:]+ rq270ctl serve: stopped\n")))
        << end.Err;
}

TEST_P(Serve, UsageErrorsSendNothing) {
    StartModule();
    const std::vector<std::vector<std::string>> cases = {
        {"serve"},
        {"serve", "--modbus-tcp", "localhost:502"},
        {"serve", "--modbus-tcp", "70000"},
        {"serve", "--modbus-tcp", "[::1]"},
        {"serve", "--modbus-tcp", "[::1]1502"},
        {"serve", "--modbus-tcp", "[fe80::zz]:1502"},
        {"serve", "--modbus-tcp", "[127.0.0.1]:1502"},
        {"serve", "--modbus-tcp", "1502", "--unit-id", "0"},
        {"serve", "--modbus-tcp", "1502", "--max-clients", "0"},
    };
    for (const auto& command : cases) {
        const CtlResult r = Ctl(command);
        EXPECT_EQ(r.ExitCode, 2) << command.back() << ": " << r.Err;
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_P(Serve, CoilWritesReachTheModuleOnlyWhenWritable) {
    StartModule();
    StartGateway({"--poll", "600000"});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
        EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), -1);
        EXPECT_EQ(errno, EMBXILFUN);
        const uint8_t some[] = {1, 1};
        EXPECT_EQ(modbus_write_bits(client.get(), 0, 2, some), -1);
        EXPECT_EQ(errno, EMBXILFUN);
        EXPECT_EQ(modbus_write_register(client.get(), 0, 1), -1);
        EXPECT_EQ(errno, EMBXILFUN);
    }
    Stop();
    EXPECT_TRUE(Writes().empty());

    StartGateway({"--poll", "600000", "--writable"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    ASSERT_TRUE(WriteAllCoils(client.get(), 0)) << modbus_strerror(errno);
    EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), 1) << modbus_strerror(errno);
    const uint8_t four[] = {1, 0, 1, 1};
    EXPECT_EQ(modbus_write_bits(client.get(), 8, 4, four), 4) << modbus_strerror(errno);
    EXPECT_EQ(modbus_write_bit(client.get(), 3, 0), 1) << modbus_strerror(errno);
    // Outside the 32 coils: refused, nothing written.
    EXPECT_EQ(modbus_write_bit(client.get(), 32, 1), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 00 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 0d 00 00",
                            "address=7 command=1 channel=64 b=00 00 0d 00 00",
                        }));
    const auto r = Registers(client.get());
    EXPECT_EQ(Word32(&r[ctl::kRegDout]), 0x00000D00u);
    std::array<uint8_t, 16> coils{};
    ASSERT_EQ(modbus_read_bits(client.get(), 0, 16, coils.data()), 16);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(coils[n], (0x0D00 >> n) & 1) << "coil " << n;
}

// The output word's two holding registers write the outputs, the whole word or one half of it;
// the other holding registers are the input registers again, for drivers that read only those.
TEST_P(Serve, TheOutputWordsRegistersWriteItAndTheHoldingRegistersMirrorTheInputs) {
    StartModule();
    StartGateway({"--poll", "600000", "--writable"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    const uint16_t word[] = {0x1234, 0x5678};
    EXPECT_EQ(modbus_write_registers(client.get(), ctl::kRegDout, 2, word), 2)
        << modbus_strerror(errno);
    EXPECT_EQ(modbus_write_register(client.get(), ctl::kRegDout + 1, 0x0001), 1)
        << modbus_strerror(errno);
    EXPECT_EQ(modbus_write_register(client.get(), ctl::kRegDout, 0xA000), 1)
        << modbus_strerror(errno);
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 78 56 34 12",
                            "address=7 command=1 channel=64 b=00 01 00 34 12",
                            "address=7 command=1 channel=64 b=00 01 00 00 a0",
                        }));
    std::array<uint16_t, ctl::kInputRegisterCount> holding{};
    ASSERT_EQ(modbus_read_registers(client.get(), 0, ctl::kInputRegisterCount, holding.data()),
              ctl::kInputRegisterCount)
        << modbus_strerror(errno);
    const auto input = Registers(client.get());
    EXPECT_EQ(Word32(&holding[ctl::kRegDout]), 0xA0000001u);
    for (uint16_t n = 0; n < ctl::kInputRegisterCount; ++n) {
        if (n == ctl::kRegAgeMs || n == ctl::kRegAgeMs + 1) continue;  // it goes on between reads
        EXPECT_EQ(holding[n], input[n]) << "register " << n;
    }
}

// Read Device Identification: the module's name and version, the gateway's own name, in the
// protocol's stream and individual access, byte for byte.
TEST_P(Serve, TheDeviceIdentificationNamesTheModuleAndTheGateway) {
    StartModule();
    StartGateway({"--poll", "600000"});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
    }
    const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const auto object = [&](uint8_t id, const std::string& s) {
        std::vector<uint8_t> bytes = {id, static_cast<uint8_t>(s.size())};
        const auto t = text(s);
        bytes.insert(bytes.end(), t.begin(), t.end());
        return bytes;
    };
    const std::string gateway = "rq270ctl serve " + std::string(RQ_TEST_VERSION);
    struct Case {
        const char* name;
        uint8_t code;
        uint8_t first;
        std::vector<std::vector<uint8_t>> objects;
    };
    const Case cases[] = {
        {"Basic", 0x01, 0x00, {object(0, "RQ-270"), object(1, "RQ-270"), object(2, "1.03")}},
        {"BasicFromAnObjectItDoesNotHoldStartsAgain",
         0x01,
         0x05,
         {object(0, "RQ-270"), object(1, "RQ-270"), object(2, "1.03")}},
        {"RegularFromTheProductName",
         0x02,
         0x04,
         {object(4, "RQ-270 remote I/O module"), object(5, "RQ-270"), object(6, gateway)}},
        {"TheUserApplicationAlone", 0x04, 0x06, {object(6, gateway)}},
        {"TheRevisionAlone", 0x04, 0x02, {object(2, "1.03")}},
    };
    RawConnection raw(port_);
    ASSERT_TRUE(raw.Connected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.Send({0x00, 0x09, 0, 0, 0, 5, 1, 0x2B, 0x0E, c.code, c.first});
        std::vector<uint8_t> pdu = {
            0x2B, 0x0E, c.code, 0x82, 0x00, 0x00, static_cast<uint8_t>(c.objects.size())};
        for (const auto& o : c.objects) pdu.insert(pdu.end(), o.begin(), o.end());
        std::vector<uint8_t> expected = {0x00, 0x09, 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1),
                                         1};
        expected.insert(expected.end(), pdu.begin(), pdu.end());
        EXPECT_EQ(raw.Receive(expected.size()), expected);
    }
}

TEST_P(Serve, TwoClientsWritingDifferentCoilsBothTakeEffect) {
    StartModule();
    StartGateway({"--poll", "600000", "--writable"});
    {
        const Client client = Connect();
        ASSERT_TRUE(client && WriteAllCoils(client.get(), 0));
    }
    const auto writeEight = [this](int first, bool& ok) {
        const Client client = Connect();
        ok = static_cast<bool>(client);
        for (int n = first; ok && n < first + 8; ++n)
            ok = modbus_write_bit(client.get(), n, 1) == 1;
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread first(writeEight, 0, std::ref(firstOk));
    std::thread second(writeEight, 16, std::ref(secondOk));
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    const std::vector<std::string> writes = Writes();
    ASSERT_EQ(writes.size(), 17u);
    EXPECT_EQ(writes.back(), "address=7 command=1 channel=64 b=00 ff 00 ff 00");
    const Client client = Connect();
    ASSERT_TRUE(client);
    // The writes went before the first pass's requests: its end is waited for.
    EXPECT_EQ(Word32(&Polled(client.get())[ctl::kRegDout]), 0x00FF00FFu);
}

TEST_P(Serve, ASilentModulesValuesAreRefusedOnceStaleWhileItsAgeRisesAndItRecovers) {
    StartModule({"--ain", "0=2.5", "--din", "0x00000F0F"});
    StartGateway({"--poll", "100"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    const auto live = Polled(client.get());
    ASSERT_EQ(Word32(&live[ctl::kRegFailedPolls]), 0u);

    ASSERT_EQ(kill(sim.Pid(), SIGSTOP), 0);
    const auto silent = CountersWhen(client.get(), [](const auto& r) {
        return Word32(&r[ctl::kRegFailedPolls]) >= 2 && Word32(&r[ctl::kRegAgeMs]) >= 500;
    });
    const auto later = CountersWhen(client.get(), [&](const auto& r) {
        return Word32(&r[ctl::kRegAgeMs]) > Word32(&silent[ctl::kRegAgeMs]) &&
               Word32(&r[ctl::kRegFailedPolls]) > Word32(&silent[ctl::kRegFailedPolls]) &&
               Word32(&r[ctl::kRegAgeMs]) > 1000;
    });
    // Older than the default limit of 1 s at this speed: the values are not served.
    std::array<uint16_t, ctl::kInputRegisterCount> r{};
    EXPECT_EQ(
        Refusal(modbus_read_input_registers(client.get(), 0, ctl::kInputRegisterCount, r.data()),
                ctl::kInputRegisterCount),
        EMBXGTAR);

    ASSERT_EQ(kill(sim.Pid(), SIGCONT), 0);
    const uint32_t failed = Word32(&later[ctl::kRegFailedPolls]);
    const auto back = RegistersWhen(client.get(), [&](const auto& r) {
        return Word32(&r[ctl::kRegAgeMs]) < 400 && Word32(&r[ctl::kRegFailedPolls]) >= failed;
    });
    // The values are those of the module again.
    EXPECT_TRUE(std::equal(&live[0], &live[ctl::kRegAgeMs], &back[0]));
    // The counter stays put once polls succeed again.
    const uint32_t settled = Word32(&back[ctl::kRegFailedPolls]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = Registers(client.get());
    EXPECT_EQ(Word32(&after[ctl::kRegFailedPolls]), settled);

    const CtlResult end = Stop();
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_TRUE(Contains(end.Err, "rq270ctl serve: the module does not answer: ")) << end.Err;
    EXPECT_TRUE(Contains(end.Err, "rq270ctl serve: the module answers again\n")) << end.Err;
}

// A write waits for the module in the poll thread, never in the loop that answers: while the
// module is silent and a client's write hangs on it, another client's reads are answered.
TEST_P(Serve, AWriteToASilentModuleHoldsUpNoReader) {
    StartModule();
    StartGateway({"--poll", "600000", "--writable"});
    const Client reader = Connect();
    const Client writer = Connect();
    ASSERT_TRUE(reader && writer);
    Polled(reader.get());
    std::array<uint8_t, 32> all{};
    ASSERT_EQ(modbus_write_bits(writer.get(), 0, 32, all.data()), 32) << modbus_strerror(errno);

    ASSERT_EQ(kill(sim.Pid(), SIGSTOP), 0);
    std::atomic<bool> written{false};
    int writeResult = 0;
    int writeError = 0;
    std::thread write([&] {
        all[5] = 1;
        writeResult = modbus_write_bits(writer.get(), 0, 32, all.data());
        writeError = errno;
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the write is on the line
    for (int n = 0; n < 20; ++n) {
        std::array<uint16_t, 4> name{};
        ASSERT_EQ(modbus_read_input_registers(reader.get(), ctl::kRegName, 4, name.data()), 4)
            << modbus_strerror(errno);
        EXPECT_EQ(name[0], 0x5251u);  // "RQ"
    }
    EXPECT_FALSE(written) << "the reads were answered while the write waited for the module";
    ASSERT_EQ(kill(sim.Pid(), SIGCONT), 0);
    write.join();
    // Failed (04) or, when a retry reached the module after it woke, done.
    EXPECT_TRUE(writeResult == 32 || writeError == EMBXSFAIL) << modbus_strerror(writeError);
}

// A register write of 127 registers: 267 bytes, more than the 260 of any Modbus TCP frame.
std::vector<uint8_t> Oversized() {
    // Length bytes 1 and 5 announce 261 bytes after the first six, and 13 + 254 = 267 bytes are
    // indeed sent. The frame agrees with itself, so its size is the only thing out of bounds at
    // this level.
    std::vector<uint8_t> bytes = {0, 1, 0, 0, 1, 5, 1, 0x10, 0, 0, 0, 127, 254};
    bytes.resize(bytes.size() + 254, 0);
    return bytes;
}

TEST_P(Serve, AMalformedRequestClosesOnlyItsConnection) {
    StartModule();
    StartGateway({"--poll", "600000"});
    const Client good = Connect();
    ASSERT_TRUE(good);
    Polled(good.get());
    // In the first case the header announces 40 bytes but only 6 follow; in the second the
    // protocol field is 0x1234 where Modbus TCP requires 0.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        // A header whose length disagrees with the request it carries.
        {"length", {0, 1, 0, 0, 0, 40, 1, 4, 0, 0, 0, 2}},
        // Not the Modbus protocol identifier.
        {"protocol", {0, 1, 0x12, 0x34, 0, 6, 1, 4, 0, 0, 0, 2}},
        // A register write larger than any Modbus frame.
        {"oversized", Oversized()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        RawConnection bad(port_);
        ASSERT_TRUE(bad.Connected());
        bad.Send(bytes);
        EXPECT_TRUE(bad.ClosedByServer());
        // The well-behaved client, connected before the first bad request, must still be served
        // after each one.
        const auto r = Registers(good.get());
        EXPECT_EQ(r[ctl::kRegAddress], 7);
    }
}

// Every request gets the protocol's answer, byte for byte, and an exception holds up nothing:
// the request sent right behind it on the same connection is answered at once. A coil write
// whose byte count does not match its quantity is refused and nothing is written.
TEST_P(Serve, EachRequestGetsTheProtocolsAnswerAndAnExceptionDelaysNothing) {
    StartModule();
    StartGateway({"--poll", "600000", "--writable"});
    {
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
    }
    // Transaction 0x0102, unit 1 unless the case says otherwise; the reply's function code
    // and exception code, or 0x00 for a normal reply.
    struct Case {
        const char* name;
        std::vector<uint8_t> pdu;
        uint8_t unit;
        uint8_t function;
        uint8_t exception;
    };
    const Case cases[] = {
        {"ByteCountNotTheQuantitys", {0x0F, 0, 0, 0, 8, 2, 0xFF, 0}, 1, 0x8F, 0x03},
        {"ReadExceptionStatus", {0x07}, 1, 0x87, 0x01},
        {"Diagnostics", {0x08, 0, 0, 0x12, 0x34}, 1, 0x88, 0x01},
        {"ReportServerId", {0x11}, 1, 0x91, 0x01},
        {"FileRecord", {0x14, 7, 6, 0, 1, 0, 0, 0, 1}, 1, 0x94, 0x01},
        {"FifoQueue", {0x18, 0, 0}, 1, 0x98, 0x01},
        {"AnotherEncapsulatedInterface", {0x2B, 0x0D, 0x01, 0x00}, 1, 0xAB, 0x01},
        {"DeviceIdentificationCodeOutOfRange", {0x2B, 0x0E, 0x05, 0x00}, 1, 0xAB, 0x03},
        {"DeviceIdentificationTooLong", {0x2B, 0x0E, 0x01, 0x00, 0x00}, 1, 0xAB, 0x03},
        {"AnIndividualObjectNotHeld", {0x2B, 0x0E, 0x04, 0x07}, 1, 0xAB, 0x02},
        {"UnknownCode", {0x41, 0, 0}, 1, 0xC1, 0x01},
        {"CodeAbove0x80", {0x81, 0, 0, 0, 1}, 1, 0x81, 0x01},
        {"QuantityZero", {0x04, 0, 0, 0, 0}, 1, 0x84, 0x03},
        {"QuantityAboveTheMaximum", {0x04, 0, 0, 0, 126}, 1, 0x84, 0x03},
        {"RangeOutOfTheMap", {0x04, 0, 60, 0, 10}, 1, 0x84, 0x02},
        {"TooManyBits", {0x01, 0, 0, 0x07, 0xD1}, 1, 0x81, 0x03},
        {"CoilValueNeitherOnNorOff", {0x05, 0, 3, 0x12, 0x34}, 1, 0x85, 0x03},
        {"CoilOutOfTheMap", {0x05, 0, 32, 0xFF, 0}, 1, 0x85, 0x02},
        {"HoldingRegistersBeyondTheMap",
         {0x03, 0, ctl::kInputRegisterCount - 1, 0, 2},
         1,
         0x83,
         0x02},
        {"ARegisterOtherThanTheOutputWord", {0x06, 0, ctl::kRegDin, 0, 1}, 1, 0x86, 0x02},
        {"RegistersBeyondTheOutputWord",
         {0x10, 0, ctl::kRegDout, 0, 3, 6, 0, 1, 0, 2, 0, 3},
         1,
         0x90,
         0x02},
        {"RegistersByteCountNotTheQuantitys",
         {0x10, 0, ctl::kRegDout, 0, 2, 2, 0, 1},
         1,
         0x90,
         0x03},
        {"AnotherUnit", {0x04, 0, 0, 0, 1}, 2, 0x84, 0x0B},
        {"TheNoUnitOfModbusTcp", {0x04, 0, 0, 0, 1}, 0xFF, 0x04, 0x00},
    };
    const std::vector<uint8_t> follow = {0x01, 0x03, 0, 0, 0, 6, 1, 0x04, 0, 0, 0, 1};
    RawConnection raw(port_);
    ASSERT_TRUE(raw.Connected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> request = {
            0x01, 0x02, 0, 0, 0, static_cast<uint8_t>(c.pdu.size() + 1), c.unit};
        request.insert(request.end(), c.pdu.begin(), c.pdu.end());
        // The next request comes in the same segment, right behind.
        request.insert(request.end(), follow.begin(), follow.end());
        raw.Send(request);
        if (c.exception != 0) {
            EXPECT_EQ(raw.Receive(9), (std::vector<uint8_t>{0x01, 0x02, 0, 0, 0, 3, c.unit,
                                                            c.function, c.exception}));
        } else {
            const std::vector<uint8_t> reply = raw.Receive(11);
            ASSERT_EQ(reply.size(), 11u);
            EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 9),
                      (std::vector<uint8_t>{0x01, 0x02, 0, 0, 0, 5, c.unit, 0x04, 2}));
        }
        const std::vector<uint8_t> next = raw.Receive(11);
        ASSERT_EQ(next.size(), 11u) << "the request behind it was answered";
        EXPECT_EQ(std::vector<uint8_t>(next.begin(), next.begin() + 9),
                  (std::vector<uint8_t>{0x01, 0x03, 0, 0, 0, 5, 1, 0x04, 2}));
    }
    EXPECT_TRUE(Writes().empty()) << "no refused write reached the module";
}

TEST_P(Serve, AClientStoppingMidRequestDelaysNoOtherAndLosesItsConnection) {
    StartModule();
    StartGateway({"--poll", "600000"});
    const Client good = Connect();
    ASSERT_TRUE(good);
    Polled(good.get());
    // Well inside the half second a blocking read of the stalled request would take.
    modbus_set_response_timeout(good.get(), 0, 250000);

    RawConnection slow(port_);
    ASSERT_TRUE(slow.Connected());
    const std::vector<uint8_t> request = {0, 42, 0, 0, 0, 6, 1, 4, 0, ctl::kRegAddress, 0, 1};
    slow.Send({request.begin(), request.begin() + 8});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        std::array<uint16_t, 1> address{};
        ASSERT_EQ(modbus_read_input_registers(good.get(), ctl::kRegAddress, 1, address.data()), 1)
            << modbus_strerror(errno);
        EXPECT_EQ(address[0], 7);
    }
    // The bytes held are the start of the request the rest completes.
    slow.Send({request.begin() + 8, request.end()});
    EXPECT_EQ(slow.Receive(11), (std::vector<uint8_t>{0, 42, 0, 0, 0, 5, 1, 4, 2, 0, 7}));

    // Half a request left so: the gateway gives up on it, and only on it.
    slow.Send({request.begin(), request.begin() + 5});
    EXPECT_TRUE(slow.ClosedByServer());
    EXPECT_EQ(Registers(good.get())[ctl::kRegAddress], 7);
    const CtlResult stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err, ": its request stayed unfinished\n")) << stopped.Err;
}

TEST_P(Serve, ServesIpv6OnTheAddressGiven) {
    const int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool ipv6 =
        probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    if (probe >= 0) close(probe);
    if (!ipv6) GTEST_SKIP() << "this machine has no IPv6 loopback";
    StartModule();
    StartGateway({"--poll", "600000"}, "[::1]");
    const Client client = Connect("::1");
    ASSERT_TRUE(client);
    EXPECT_EQ(Polled(client.get())[ctl::kRegAddress], 7);
    // Only the address given is served.
    Client v4(modbus_new_tcp("127.0.0.1", port_), modbus_free);
    EXPECT_EQ(modbus_connect(v4.get()), -1);
    const CtlResult end = Stop();
    EXPECT_TRUE(Contains(end.Err, "serving Modbus TCP on [::1]:" + std::to_string(port_)))
        << end.Err;
}

TEST_P(Serve, MaxClientsHolds) {
    StartModule();
    StartGateway({"--poll", "600000", "--max-clients", "2"});
    Client first = Connect();
    const Client second = Connect();
    ASSERT_TRUE(first && second);
    // An answered read proves that the gateway has taken in both clients, so the limit is reached
    // before the third one connects.
    Polled(first.get());
    Polled(second.get());
    {
        RawConnection third(port_);
        ASSERT_TRUE(third.Connected());  // the kernel accepts; the gateway closes it
        // A well-formed read of one register, so the closing can only be due to the limit.
        third.Send({0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 1});
        EXPECT_TRUE(third.ClosedByServer());
    }
    EXPECT_EQ(Registers(second.get())[ctl::kRegAddress], 7);
    // A place given back is taken again.
    modbus_close(first.get());
    first.reset();
    const auto end = Clock::now() + kBound;
    Client again(nullptr, modbus_free);
    std::array<uint16_t, 1> address{};
    // The gateway may notice the closed connection a little later. Until then a new client can
    // connect and still be dropped, so only an answered read ends the loop.
    while (Clock::now() < end) {
        again = Connect();
        if (modbus_read_input_registers(again.get(), ctl::kRegAddress, 1, address.data()) == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(address[0], 7);
    const CtlResult stopped = Stop();
    EXPECT_TRUE(Contains(stopped.Err, ": already 2 clients")) << stopped.Err;
}

TEST_P(Serve, MbpollReadsTheFloatsAndBits) {
    const std::string mbpoll = "/usr/bin/mbpoll";
    if (access(mbpoll.c_str(), X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed";
    StartModule({"--ain", "0=1.25", "--ain", "1=-3.5", "--status", "0x00000005"});
    StartGateway({"--poll", "600000"});
    {
        // mbpoll below reads just once, so the first poll has to be complete before it runs.
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
    }
    const std::string port = std::to_string(port_);
    // Reads two floats from input registers, high word first (`-B`), counting references from 0
    // (`-0`), a single time (`-1`). Each float fills two registers, so the second is printed at
    // index 2.
    const CtlResult floats =
        CtlProcess::RunProgram({mbpoll, "-m", "tcp", "-p", port, "-a", "1", "-t", "3:float", "-B",
                                "-0", "-r", "0", "-c", "2", "-1", "127.0.0.1"},
                               {}, 30000);
    EXPECT_EQ(floats.ExitCode, 0) << floats.Out << floats.Err;
    EXPECT_TRUE(Contains(floats.Out, "[0]: \t1.25\n")) << floats.Out;
    EXPECT_TRUE(Contains(floats.Out, "[2]: \t-3.5\n")) << floats.Out;
    // Type 1 reads discrete inputs. Status 0x00000005 has bits 0 and 2 set, so the three bits from
    // 32 on read 1, 0, 1.
    const CtlResult status =
        CtlProcess::RunProgram({mbpoll, "-m", "tcp", "-p", port, "-a", "1", "-t", "1", "-0", "-r",
                                std::to_string(ctl::kBitStatus), "-c", "3", "-1", "127.0.0.1"},
                               {}, 30000);
    EXPECT_EQ(status.ExitCode, 0) << status.Out << status.Err;
    EXPECT_TRUE(Contains(status.Out, "[32]: \t1\n[33]: \t0\n[34]: \t1\n")) << status.Out;
}

// While another program writes to the module a coil write is answered "server device busy"
// and nothing is sent; the gateway takes the lock for each write alone, so that between
// writes others may write.
TEST_P(Serve, ACoilWriteWhileAnotherProgramWritesIsBusyAndSendsNothing) {
    // Slow replies, so that a restore over UDP takes a while.
    StartModule({"--delay-ms", "10"});
    ASSERT_EQ(Ctl({"config", "backup", dir.File("a.txt")}).ExitCode, 0);
    StartGateway({"--poll", "600000", "--writable"});
    const Client client = Connect();
    ASSERT_TRUE(client);
    Polled(client.get());
    ASSERT_TRUE(WriteAllCoils(client.get(), 0)) << modbus_strerror(errno);
    {
        platform::ModuleLock held;
        HoldModuleLock(held, "rq270ctl");
        EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), -1);
        EXPECT_EQ(errno, EMBXSBUSY) << modbus_strerror(errno);
        const uint8_t two[] = {1, 1};
        EXPECT_EQ(modbus_write_bits(client.get(), 8, 2, two), -1);
        EXPECT_EQ(errno, EMBXSBUSY) << modbus_strerror(errno);
        EXPECT_EQ(Writes().size(), 1u);
    }
    EXPECT_EQ(modbus_write_bit(client.get(), 3, 1), 1) << modbus_strerror(errno);
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 00 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 00 00 00",
                        }));
    pid_t restorer = 0;
    if (GetParam() == Path::Udp) {
        // A restore of rq270ctl beside the gateway: refused while it writes, the gateway's
        // write goes through after it; and the idle gateway held nothing that kept it out.
        CtlProcess restore;
        ASSERT_TRUE(restore.Start(Args({"config", "restore", dir.File("a.txt")}), Environment()));
        restorer = restore.Pid();
        const std::size_t before = Requests().size();
        const auto bound = Clock::now() + kBound;
        while (Requests().size() < before + 3 && Clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(modbus_write_bit(client.get(), 4, 1), -1);
        EXPECT_EQ(errno, EMBXSBUSY) << modbus_strerror(errno);
        const CtlResult r = restore.Wait();
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(modbus_write_bit(client.get(), 4, 1), 1) << modbus_strerror(errno);
        EXPECT_EQ(Writes(), (std::vector<std::string>{
                                "address=7 command=1 channel=64 b=00 00 00 00 00",
                                "address=7 command=1 channel=64 b=00 08 00 00 00",
                                "address=7 command=1 channel=64 b=00 18 00 00 00",
                            }));
    }
    const CtlResult gateway = Stop();
    EXPECT_TRUE(Contains(gateway.Err,
                         "were refused: the module is being written by rq270ctl "
                         "(process " +
                             std::to_string(::getpid()) + ") since "))
        << gateway.Err;
    if (restorer != 0) {
        EXPECT_TRUE(Contains(gateway.Err,
                             "were refused: the module is being written by "
                             "rq270ctl (process " +
                                 std::to_string(restorer) + ") since "))
            << gateway.Err;
    }
    // Each write that went out is in the log of writes; the refused ones are not. The first
    // has no old value: the module cannot read its outputs back.
    std::vector<std::string> serve;
    for (const std::string& line : Lines(WritesLog()))
        if (Contains(line, "\"command\": \"serve\"")) serve.push_back(line);
    ASSERT_EQ(serve.size(), GetParam() == Path::Udp ? 3u : 2u) << WritesLog();
    EXPECT_TRUE(Contains(serve[0],
                         "\"items\": [{\"key\": \"dout\", \"old\": null, \"new\": "
                         "\"0x00000000\"}], \"outcome\": \"done\""))
        << serve[0];
    EXPECT_TRUE(Contains(serve[1],
                         "\"items\": [{\"key\": \"dout\", \"old\": \"0x00000000\", \"new\": "
                         "\"0x00000008\"}], \"outcome\": \"done\""))
        << serve[1];
    if (serve.size() > 2) {
        EXPECT_TRUE(Contains(serve[2],
                             "{\"key\": \"dout\", \"old\": \"0x00000008\", \"new\": "
                             "\"0x00000018\"}"))
            << serve[2];
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Serve, ::testing::Values(Path::Udp, Path::Pty), PathName);

}  // namespace
