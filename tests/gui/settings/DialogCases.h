#pragma once
// The three configuration dialogs as test cases: how to make one, the items it must transfer
// in order, the progress it must report, and a valid value for each item that differs from
// the default.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "link/Dekl.h"
#include "settings/ConfigDialog.h"
#include "tests/gui/settings/SettingsFixture.h"

namespace settings_test {

struct DialogCase {
    const char* Name;
    std::unique_ptr<ConfigDialog> (*Make)();
    std::vector<rqlink::ConfigItem> Items;
    std::vector<int> Percent;
    std::vector<uint8_t> Values;
};
inline std::ostream& operator<<(std::ostream& os, const DialogCase& c) {
    return os << c.Name;
}

const DialogCase& Form12Case();
const DialogCase& Form13Case();
const DialogCase& Form14Case();
std::vector<DialogCase> AllDialogs();

// `base` with the case's values in its items' bytes.
TModuleConfig WithValues(const DialogCase& c, TModuleConfig base);
// `base` with the items' bytes before item k (1-based) from `source`.
TModuleConfig TakeItemsBefore(const DialogCase& c, int k, TModuleConfig base, TModuleConfig source);

// A test run on each of the three dialogs.
class DialogCaseTest : public DialogTest, public ::testing::WithParamInterface<DialogCase> {
  protected:
    // The case's dialog, shown; `statuses` starts after the showing.
    std::unique_ptr<ConfigDialog> ShowDialog() {
        auto dialog = Show(GetParam().Make());
        statuses.clear();
        return dialog;
    }
};

}  // namespace settings_test
