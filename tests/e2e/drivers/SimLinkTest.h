#pragma once
// A test on both media: rq270-sim over UDP through the LAN library, or on a pseudo-terminal
// through the COM library, with the program's adapter in front.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/Dekl.h"
#include "tests/e2e/drivers/AdapterLink.h"
#include "tests/support/SimProcess.h"

struct Medium {
    const char* Name;
    bool Udp;
};

// CTest shows the printed case beside the test's name.
inline void PrintTo(const Medium& m, std::ostream* os) {
    *os << m.Name;
}
inline std::string MediumName(const ::testing::TestParamInfo<Medium>& info) {
    return info.param.Name;
}

class SimLinkTest : public ::testing::TestWithParam<Medium> {
  protected:
    // rq270-sim with `args` and a link to it at 9600 Bd with `timeoutMs`.
    void Connect(std::vector<std::string> args, uint32_t timeoutMs) {
        if (!GetParam().Udp) args.push_back("--pty");
        ASSERT_TRUE(sim_.Start(args, GetParam().Udp)) << sim_.Error();
        if (GetParam().Udp) {
            link_ = std::make_unique<AdapterLink>("127.0.0.1", sim_.Port(), timeoutMs);
        } else {
            map_ = std::make_unique<SerialPortMap>(sim_.PtyPath());
            link_ = std::make_unique<AdapterLink>(ikStandardCom);
        }
        ASSERT_EQ(0u, link_->Open(9600, timeoutMs));
    }

    SimProcess sim_;
    std::unique_ptr<SerialPortMap> map_;
    std::unique_ptr<AdapterLink> link_;
};
