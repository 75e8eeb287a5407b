#pragma once
// The connection dialog on one TData that starts with its defaults; a link that a test leaves
// usable is closed afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "link/Dekl.h"
#include "link/Txxx417.h"
#include "main/Pripojeni.h"
#include "tests/support/WindowOnData.h"

class ConnectionFixture : public ::testing::Test {
  protected:
    void SetUp() override { SetDefaults(&data_); }
    void TearDown() override {
        if (data_.LinkUsable()) {
            uint32_t handle = data_.LinkHandle;
            LinkClose(data_.Kind, &handle);
        }
    }

    // A dialog on data_, shown as the main window shows it.
    std::unique_ptr<TForm2> Open() { return ShowOn<TForm2>(&data_); }

    TData data_;
};
