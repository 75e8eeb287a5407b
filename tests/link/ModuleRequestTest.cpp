// Module requests: the request record the module receives, the unpacking of the reply and of
// failures, measured values, signal words and bit texts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drivers/ResultCodes.h"
#include "link/Txxx417.h"
#include "tests/support/InProcessModule.h"

namespace {

// The five in/out bytes and the result of one request.
struct Bytes {
    // Everything starts at 0, so a plain Bytes sends zeros. The initializers follow the order
    // B0-B4, Result.
    uint8_t B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, Result = 0;
    bool operator==(const Bytes& o) const {
        return B0 == o.B0 && B1 == o.B1 && B2 == o.B2 && B3 == o.B3 && B4 == o.B4 &&
               Result == o.Result;
    }
};
// Found by GoogleTest when a comparison fails. Without the casts the bytes would print as
// characters.
void PrintTo(const Bytes& b, std::ostream* os) {
    *os << "B0-B4 " << int(b.B0) << ' ' << int(b.B1) << ' ' << int(b.B2) << ' ' << int(b.B3) << ' '
        << int(b.B4) << " Result " << int(b.Result);
}

// The bytes are passed by reference both ways: what was sent is overwritten by the reply, so a
// test that needs it later must keep a copy.
void Request(uint8_t kind, uint32_t handle, uint8_t address, uint8_t command, uint8_t channel,
             Bytes& bytes, ReplyBuffer& reply) {
    ModuleRequest(kind, handle, address, command, channel, bytes.B0, bytes.B1, bytes.B2, bytes.B3,
                  bytes.B4, bytes.Result, reply);
}

// A library whose Send gives whatever the test scripts: its return value, the result word, the
// extra word and reply words 0-3. It is bound as the PCI card's library, whose handle is 1.
struct Script {
    // The defaults describe a success with an all-zero reply. Received grows by one record for
    // each Send.
    uint32_t Returned = 0;
    uint32_t ResultWord = 0;
    uint32_t Extra = 0;
    std::array<uint32_t, 4> Reply{};
    std::vector<RequestRecord> Received;
};
// Init and Send are plain functions with no context argument, so they reach the script through
// this pointer. It allows one ScriptedLibrary at a time.
Script* gScript = nullptr;

// Acts as both the loader and the library. The script must outlive it, so tests declare the script
// first.
class ScriptedLibrary : public rqlink::LibraryLoader {
  public:
    // The script and the loader must be in place before LinkOpen, which loads the library, looks
    // up its functions and calls Init.
    explicit ScriptedLibrary(Script& script) {
        gScript = &script;
        rqlink::SetLibraryLoader(this);
        uint32_t handle = 0;
        EXPECT_EQ(LinkOpen(ikPciCard, &handle, LinkParamBlock{}), kResultOk);
        EXPECT_EQ(handle, 1u);
    }
    ~ScriptedLibrary() override {
        rqlink::SetLibraryLoader(nullptr);
        gScript = nullptr;
    }
    // Any non-null pointer will do as the module: Symbol and Unload ignore it.
    void* Load(const std::string&) override { return this; }
    void* Symbol(void*, const std::string& name) override {
        // Drops the library's prefix, so TPCI1417_Send becomes _Send. A name without an underscore
        // would throw, since substr would start at npos.
        const std::string suffix = name.substr(name.find('_'));
        if (suffix == "_Init") return reinterpret_cast<void*>(&Init);
        if (suffix == "_Send") return reinterpret_cast<void*>(&Send);
        // Every other name needs a non-null answer too, because a library lacking an export is
        // refused as faulty.
        return reinterpret_cast<void*>(&Other);  // never called here
    }
    void Unload(void*) override {}

  private:
    static uint32_t RQ_STDCALL Init(uint32_t* handle) {
        *handle = 1;
        return 0;
    }
    // Failure can be reported in two separate ways, through the result word and through the return
    // value, and the script sets each on its own.
    static uint32_t RQ_STDCALL Send(uint32_t, const uint32_t* request, uint32_t* reply,
                                    uint32_t* extra, uint32_t* result) {
        RequestRecord received;
        // The request is copied because the pointer belongs to the caller and the test looks at
        // the record after the call.
        std::copy(request, request + kRecordWords, received.begin());
        gScript->Received.push_back(received);
        // Only reply words 0-3 are written; the rest of the buffer stays as the caller left it.
        std::copy(gScript->Reply.begin(), gScript->Reply.end(), reply);
        *extra = gScript->Extra;
        *result = gScript->ResultWord;
        return gScript->Returned;
    }
    static uint32_t RQ_STDCALL Other() { return 0; }
};

TEST(ModuleRequest, BuildsTheRequestRecord) {
    Script script;
    ScriptedLibrary library(script);
    // The 77 is the old Result. It must not show up in the record, which carries only B0-B4 in
    // words 3-7.
    Bytes bytes{1, 2, 3, 4, 5, 77};
    ReplyBuffer reply{};
    Request(ikPciCard, 1, 0xFE, WriteConfig, 9, bytes, reply);
    ASSERT_EQ(script.Received.size(), 1u);
    // Starts all zero, so the comparison also requires every word after the eighth to be 0.
    RequestRecord expected{};
    expected[0] = 0xFE;
    expected[1] = WriteConfig;
    expected[2] = 9;
    expected[3] = 1;
    expected[4] = 2;
    expected[5] = 3;
    expected[6] = 4;
    expected[7] = 5;
    EXPECT_EQ(script.Received[0], expected);
}

TEST(ModuleRequest, UnpacksTheLowBytesOfTheReply) {
    struct Case {
        const char* Name;
        uint32_t Returned, ResultWord, Extra;
        std::array<uint32_t, 4> Reply;
        Bytes Expected;
    };
    // B0 comes from the extra word and B1-B4 from reply words 0-3, each cut to its low byte: 0x1FF
    // gives 0xFF and 0x141 gives 0x41. On a failure all five bytes are 0 and Result is the low
    // byte of the code, so 0x10A gives 10; if that byte is 0, Result is 255.
    const std::vector<Case> cases = {
        {"only the low bytes count",
         0,
         0,
         0x1FF,
         {0x141, 0x42, 0x43, 0x44},
         {0xFF, 0x41, 0x42, 0x43, 0x44, 0}},
        {"result word alone reports a failure", 0, 7, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 7}},
        {"return value alone reports a failure", 3, 0, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 3}},
        {"the return value wins", 33, 7, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 33}},
        {"low byte of a wide code", 0, 0x10A, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 10}},
        // A failure must never read as success, even when its low byte is 0.
        {"failure with a zero low byte", 0, 256, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 255}},
        {"returned failure with a zero low byte", 512, 0, 9, {1, 2, 3, 4}, {0, 0, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        Script script;
        script.Returned = c.Returned;
        script.ResultWord = c.ResultWord;
        script.Extra = c.Extra;
        script.Reply = c.Reply;
        ScriptedLibrary library(script);
        // The nines differ from every expected byte, so one left unwritten would show.
        Bytes bytes{9, 9, 9, 9, 9, 9};
        ReplyBuffer reply{};
        Request(ikPciCard, 1, 1, ReadIdentity, 0, bytes, reply);
        EXPECT_EQ(bytes, c.Expected) << c.Name;
        // A failure is not sent again by ModuleRequest itself.
        EXPECT_EQ(script.Received.size(), 1u) << c.Name;
    }
    EXPECT_EQ(rqlink::LinkResultText(ikPciCard, 255), "neznámý chybový kód");
}

TEST(ModuleRequest, HandleZeroSendsNothingAndChangesNothing) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{1}), kResultOk);
    // Opening the link leaves calls in the log, which would hide whether the request added one.
    module.ClearLog();
    Bytes bytes{1, 2, 3, 4, 5, 6};
    ReplyBuffer reply;
    reply.fill(0xAB);
    Request(ikStandardCom, 0, 1, ReadStatus, 0, bytes, reply);
    // Even Result keeps its 6, so with handle 0 the caller cannot read an outcome from it.
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6}));
    for (uint32_t word : reply) ASSERT_EQ(word, 0xABu);
    EXPECT_TRUE(module.Calls().empty());
    EXPECT_TRUE(module.Requests().empty());
}

TEST(ModuleRequest, ReadsTheIdentityFromTheModule) {
    InProcessModule module;
    // The name is padded to eight characters, giving twelve in all. Each of the three parts
    // carries four: "RQ-2", "70  " and "1.03".
    module.Model().SetIdentity("RQ-270", "1.03");
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikUsbConverter, &handle, LinkParamBlock{}), kResultOk);
    ReplyBuffer reply{};
    Bytes bytes;
    std::string identity;
    for (uint8_t part = 0; part < 3; ++part) {
        // B0 of one reply goes out with the next part. B1-B4 are cleared, or the text just
        // received would be sent back.
        Bytes sent{bytes.B0, 0, 0, 0, 0, 0};
        bytes = sent;
        Request(ikUsbConverter, handle, 1, ReadIdentity, part, bytes, reply);
        ASSERT_EQ(bytes.Result, 0) << rqlink::LinkResultText(ikUsbConverter, bytes.Result);
        for (uint8_t c : {bytes.B1, bytes.B2, bytes.B3, bytes.B4}) identity += char(c);
    }
    EXPECT_EQ(identity, "RQ-270  1.03");
    ASSERT_EQ(module.Requests().size(), 3u);
    for (uint8_t part = 0; part < 3; ++part) {
        const sim::Request& r = module.Requests()[part];
        EXPECT_EQ(r.Address, 1);
        EXPECT_EQ(r.Command, ReadIdentity);
        EXPECT_EQ(r.Channel, part);
        // The OR is 0 only if all four bytes are 0.
        EXPECT_EQ(r.B[1] | r.B[2] | r.B[3] | r.B[4], 0);
    }
}

TEST(ModuleRequest, FailuresOfTheLinkLeaveZeroBytes) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{1}), kResultOk);
    // Requests count from 1, so this hits the second case below; the order of the cases matters.
    module.FailRequestAt(2, drivers::rcCrcError);
    ReplyBuffer reply{};
    struct Case {
        const char* Name;
        uint8_t Kind;
        uint8_t Address;
        uint8_t Expected;
    };
    const std::vector<Case> cases = {
        {"answered", ikStandardCom, 1, 0},
        {"injected failure", ikStandardCom, 1, drivers::rcCrcError},
        {"no module at the address", ikStandardCom, 2, drivers::rcTimeout},
        {"kind out of range", 5, 1, kResultNotBound},
    };
    for (const Case& c : cases) {
        // The 0xEE shows that Result is written even on success, and the two 62s show that a
        // failure clears what was sent.
        Bytes bytes{0, 62, 62, 0, 0, 0xEE};
        Request(c.Kind, handle, c.Address, ReadConfig, 0, bytes, reply);
        EXPECT_EQ(bytes.Result, c.Expected) << c.Name;
        if (c.Expected != 0) {
            EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 0, c.Expected})) << c.Name;
        } else {
            EXPECT_EQ(bytes.B3, 4) << c.Name;  // the factory baud code, 9600 Bd
        }
    }
    // The kind out of range never reached the module.
    EXPECT_EQ(module.Requests().size(), 3u);
}

TEST(ModuleRequest, ReadBackAndRefusalOfTheModule) {
    InProcessModule module;
    uint32_t handle = 0;
    ASSERT_EQ(LinkOpen(ikStandardCom, &handle, LinkParamBlock{1}), kResultOk);
    // Only the answer to the second request is altered. The module still stores 0xA5, as the check
    // of ConfigByte(32) shows, while the read returns 0x55.
    module.ReadBackAt(2, 0x55);
    ReplyBuffer reply{};
    // The address and the value each travel twice, in B1 and B2 and in B3 and B4.
    Bytes write{0, 32, 32, 0xA5, 0xA5, 0xEE};
    Request(ikStandardCom, handle, 1, WriteConfig, 0, write, reply);
    EXPECT_EQ(write.Result, 0);
    Bytes read{0, 32, 32, 0, 0, 0xEE};
    Request(ikStandardCom, handle, 1, ReadConfig, 0, read, reply);
    EXPECT_EQ(read.Result, 0);
    EXPECT_EQ(read.B3, 0x55);
    EXPECT_EQ(module.Model().ConfigByte(32), 0xA5);

    // The module answers for itself here, so the refused request is still in its log below.
    Bytes refused{0, 200, 200, 0, 0, 0};
    Request(ikStandardCom, handle, 1, ReadConfig, 0, refused, reply);
    EXPECT_EQ(refused, (Bytes{0, 0, 0, 0, 0, drivers::rcRefused}));

    // The log holds the bytes as they went out, not as the reply left them.
    const std::vector<sim::Request> expected = {
        {1, WriteConfig, 0, {0, 32, 32, 0xA5, 0xA5}},
        {1, ReadConfig, 0, {0, 32, 32, 0, 0}},
        {1, ReadConfig, 0, {0, 200, 200, 0, 0}},
    };
    EXPECT_EQ(module.Requests(), expected);
}

// ---------------------------------------------------------------------------------------------
// Measured values

TEST(DecodeValue, MagnitudeSignAndDecimals) {
    struct Case {
        uint8_t Low, Middle, High, Exponent;
        double Expected;
    };
    // The three bytes form a 23-bit magnitude, lowest first, with the sign in bit 7 of High, and
    // the exponent counts decimals. In the first case 0x2710 is 10000, the sign makes it -10000,
    // and three decimals give -10.0.
    const std::vector<Case> cases = {
        {0x10, 0x27, 0x80, 3, -10.0},
        {0xFF, 0xFF, 0x7F, 0, 8388607.0},
        {0xFF, 0xFF, 0xFF, 0, -8388607.0},
        {5, 0, 0, 0x81, 0.5},  // bit 7 of the exponent is ignored
        {0x39, 0x30, 0, 2, 123.45},
        {0, 0, 0, 5, 0.0},
        {1, 0, 0, 0, 1.0},
        {0, 1, 0, 0, 256.0},
        {0, 0, 1, 0, 65536.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DecodeValue(c.Low, c.Middle, c.High, c.Exponent), c.Expected)
            << int(c.Low) << ' ' << int(c.Middle) << ' ' << int(c.High) << ' ' << int(c.Exponent);
    }
}

TEST(DecodeValue, DividesByTenOnceForEachDecimal) {
    // From two decimals on, one division by a power of ten differs from the repeated division
    // in the last bit for most exponents; the value must be the repeated division, bit for bit.
    for (int exponent = 0; exponent <= 0x7F; ++exponent) {
        // The largest magnitude, 2^23 - 1. The loop runs to 0x7F because bit 7 of the exponent
        // does not count.
        double expected = 8388607.0;
        for (int i = 0; i < exponent; ++i) expected /= 10.0;
        // EXPECT_EQ is needed here: EXPECT_DOUBLE_EQ would accept a difference in the last bits.
        EXPECT_EQ(DecodeValue(0xFF, 0xFF, 0x7F, static_cast<uint8_t>(exponent)), expected)
            << exponent;
    }
    // A zero with the sign bit set is -0.0. It compares equal to 0.0, so only signbit can tell
    // them apart.
    EXPECT_TRUE(std::signbit(DecodeValue(0, 0, 0x80, 0)));
}

// ---------------------------------------------------------------------------------------------
// Signal words and bit texts

TEST(SignalWords, BitKOfByteNIsSignal8nPlusK) {
    // The first byte is the lowest. 0x40 in byte 2 is bit 6, so signal 2 * 8 + 6 = 22, and 0x80 in
    // byte 3 is signal 31.
    const uint32_t word = SignalWordFromBytes(0x01, 0x02, 0x40, 0x80);
    EXPECT_EQ(word, 0x80400201u);
    for (int signal = 0; signal < 32; ++signal) {
        const bool set = signal == 0 || signal == 9 || signal == 22 || signal == 31;
        EXPECT_EQ((word >> signal & 1) != 0, set) << signal;
    }
    const uint8_t expected[] = {0x01, 0x02, 0x40, 0x80};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(SignalWordByte(word, n), expected[n]) << n;
    // An index outside 0-3 gives 0 on either side.
    EXPECT_EQ(SignalWordByte(word, 4), 0);
    EXPECT_EQ(SignalWordByte(word, -1), 0);
}

TEST(BitText, OneForASetBitZeroOtherwise) {
    for (uint8_t bit = 0; bit < 8; ++bit) {
        EXPECT_STREQ(BitText(static_cast<uint8_t>(1u << bit), bit), "1") << int(bit);
        // All bits but the tested one are set, so a neighbour read by mistake would give "1".
        EXPECT_STREQ(BitText(static_cast<uint8_t>(~(1u << bit)), bit), "0") << int(bit);
    }
    // A byte has no bit 8 or above, so these read as not set even when the whole byte is ones.
    for (uint8_t bit : {8, 9, 31, 255}) EXPECT_STREQ(BitText(0xFF, bit), "0") << int(bit);
}

}  // namespace
