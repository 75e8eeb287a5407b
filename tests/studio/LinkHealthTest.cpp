// The link's health as the status bar shows it.
#include <gtest/gtest.h>

#include "studio/LinkHealth.h"

namespace {

TEST(StudioLinkHealth, CountsRequestsAndFailuresByCodeWithTheLastFailure) {
    studio::LinkHealth health;
    EXPECT_EQ(health.Text(), "požadavky 0, chyby 0");
    health.Count(0, "");
    health.Count(20, "Timeout");
    health.Count(0, "");
    health.Count(14, "Chyba CRC");
    health.Count(20, "Timeout");
    EXPECT_EQ(health.Requests, 5u);
    EXPECT_EQ(health.FailureCount(), 3u);
    EXPECT_EQ(health.Text(),
              "požadavky 5, chyby 3 (kód 14: 1×, kód 20: 2×), poslední: kód 20 – Timeout");
}

}  // namespace
