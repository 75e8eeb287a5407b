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

// Reads asked once more after a timeout are said with or without failures, the last
// failure's text still ending the panel.
TEST(StudioLinkHealth, RetriesAreSaidBeforeTheLastFailure) {
    studio::LinkHealth health;
    health.Count(0, "");
    health.Retries = 2;
    EXPECT_EQ(health.Text(), "požadavky 1, chyby 0, zopakováno po vypršení času 2");
    health.Count(1, "modul neodpověděl");
    EXPECT_EQ(health.Text(),
              "požadavky 2, chyby 1 (kód 1: 1×), zopakováno po vypršení času 2, poslední: kód 1 – "
              "modul neodpověděl");
}

}  // namespace
