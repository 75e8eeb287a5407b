// The IP text's address in the parameter block: low 32 bits in word 0, high 32 bits in word 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "link/ParamBlock.h"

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

}  // namespace
