#pragma once
// The health of the studio's link as its status bar shows it: the requests made, the failures
// counted by result code, and the last failure with its text. Standard C++ only.
#include <cstdint>
#include <map>
#include <string>

namespace studio {

struct LinkHealth {
    uint64_t Requests = 0;
    std::map<uint8_t, uint64_t> Failures;  // result code -> how many times
    uint8_t LastFailure = 0;               // 0: none yet
    std::string LastFailureText;
    uint64_t Retries = 0;  // reads that timed out and were asked once more

    // One request's Result; `text` is the link's text for it (used when it failed).
    void Count(uint8_t result, const std::string& text);
    uint64_t FailureCount() const;
    // "požadavky 12, chyby 0", or with the failures by code and the last one:
    // "požadavky 12, chyby 3 (kód 14: 2×, kód 20: 1×), poslední: kód 14 – Timeout"; with
    // retries ", zopakováno po vypršení času 2" after the failures, before the last one.
    std::string Text() const;
};

}  // namespace studio
