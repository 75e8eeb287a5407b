// The IP text's address in the parameter block: low 32 bits in word 0, high 32 bits in word 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "link/LinkSetup.h"
#include "protocol/ParamBlock.h"

namespace {

TEST(ParamBlock, TextAddressTravelsInWordsZeroAndThree) {
    const std::string ip = "192.168.0.99";
    std::array<uint32_t, kLinkParamWords> params;
    params.fill(0x11111111);
    StoreTextAddress(params, ip.c_str());

    const auto address = reinterpret_cast<uintptr_t>(ip.c_str());
    EXPECT_EQ(params[0], static_cast<uint32_t>(address));
    EXPECT_EQ(params[3], static_cast<uint32_t>((address >> 16) >> 16));
    for (int word : {1, 2, 4, 15}) EXPECT_EQ(params[word], 0x11111111u) << word;
    EXPECT_EQ(LoadTextAddress(params.data()), ip.c_str());
    EXPECT_EQ(std::string(LoadTextAddress(params.data())), ip);
}

TEST(ParamBlock, NoTextIsNoAddress) {
    std::array<uint32_t, kLinkParamWords> params;
    params.fill(7);
    StoreTextAddress(params, nullptr);
    EXPECT_EQ(params[0], 0u);
    EXPECT_EQ(params[3], 0u);
    EXPECT_EQ(LoadTextAddress(params.data()), nullptr);
}

// Each kind's Init gets what it needs and nothing else: word 0 for the COM port and the ISA
// card, the IP text, port and timeout for the LAN converter, zeros for the PCI and USB kinds.
TEST(ParamBlock, EachKindGetsItsOwnWords) {
    TData data;
    data.IpAddress = "127.0.0.1";
    data.UdpPort = 50270;
    data.UdpTimeout = 1500;
    data.ComPortNumber = 3;
    data.IsaBaseAddress = 0x2A0;
    const struct {
        InterfaceKind Kind;
        uint32_t PortOrBase;
        uint32_t Word0;
        bool Lan;
    } cases[] = {
        {ikStandardCom, 260, 260, false},  // the dialog passes the port as typed, 16 bits
        {ikIsaCard, 0x2A0, 0x2A0, false}, {ikPciCard, 5, 0, false},
        {ikUsbConverter, 5, 0, false},    {ikLanConverter, 5, 0, true},
    };
    for (const auto& c : cases) {
        data.Kind = c.Kind;
        const LinkParamBlock params = rqlink::LinkParamsFor(data, c.PortOrBase);
        if (c.Lan) {
            EXPECT_EQ(LoadTextAddress(params.data()), data.IpAddress.c_str());
            EXPECT_EQ(params[1], 50270u);
            EXPECT_EQ(params[2], 1500u);
        } else {
            EXPECT_EQ(params[0], c.Word0) << int{c.Kind};
            EXPECT_EQ(params[1] | params[2] | params[3], 0u) << int{c.Kind};
        }
        for (int word = 4; word < kLinkParamWords; ++word) EXPECT_EQ(params[word], 0u) << word;
    }
    data.Kind = ikStandardCom;
    EXPECT_EQ(rqlink::StoredPortOrBase(data), 3u);
    data.Kind = ikIsaCard;
    EXPECT_EQ(rqlink::StoredPortOrBase(data), 0x2A0u);
}

}  // namespace
