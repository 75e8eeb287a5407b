#pragma once
// A test on one TData with the in-process module installed as the interface library. The
// data starts with its defaults; OpenLink makes its link usable, as a good connection leaves
// it.
#include <gtest/gtest.h>

#include <cstdint>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "tests/support/InProcessModule.h"
#include "tests/support/ModuleRecords.h"

class InProcessLinkTest : public ::testing::Test {
  public:
    static constexpr uint8_t kLinkKind = ikStandardCom;  // COM1 of the in-process module

  protected:
    void SetUp() override { SetDefaults(&data); }
    void TearDown() override {
        if (handle_ != 0) LinkClose(kLinkKind, &handle_);
    }

    // Opens COM1 through the in-process module, puts the link into `data`, usable, at the
    // module's factory address, and forgets the traffic of opening it.
    void OpenLink() {
        LinkParamBlock params{};
        params[0] = 1;  // COM1
        ASSERT_EQ(LinkOpen(kLinkKind, &handle_, params), kResultOk);
        data.Kind = kLinkKind;
        data.LinkHandle = handle_;
        data.LinkReady = true;
        data.ModuleAddress = test_support::kModuleAddress;
        module.ClearLog();
    }

    InProcessModule module;
    TData data;

  private:
    // The handle LinkOpen gave, closed at the end whatever a test made of data.LinkHandle.
    uint32_t handle_ = 0;
};
