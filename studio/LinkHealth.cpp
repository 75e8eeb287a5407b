/*
 * Tallies request results by code and renders them as one status line, working out the failure
 * total from the per-code counts whenever it is needed.
 */
#include "studio/LinkHealth.h"

namespace studio {

void LinkHealth::Count(uint8_t result, const std::string& text) {
    ++Requests;
    // A success leaves the last failure standing, and no entry for code 0 ever gets into the map.
    if (result == 0) return;
    ++Failures[result];
    LastFailure = result;
    LastFailureText = text;
}

uint64_t LinkHealth::FailureCount() const {
    uint64_t count = 0;
    for (const auto& failure : Failures) count += failure.second;
    return count;
}

std::string LinkHealth::Text() const {
    std::string text =
        "požadavky " + std::to_string(Requests) + ", chyby " + std::to_string(FailureCount());
    // The retries before the last failure, whose text is the longest and ends the panel.
    const std::string retries =
        Retries == 0 ? std::string() : ", zopakováno po vypršení času " + std::to_string(Retries);
    // Retries can be present without any failure, giving for example "požadavky 12, chyby 0,
    // zopakováno po vypršení času 2".
    if (Failures.empty()) return text + retries;
    text += " (";
    bool first = true;
    for (const auto& [code, count] : Failures) {
        if (!first) text += ", ";
        first = false;
        text += "kód " + std::to_string(code) + ": " + std::to_string(count) + "×";
    }
    text +=
        ")" + retries + ", poslední: kód " + std::to_string(LastFailure) + " – " + LastFailureText;
    return text;
}

}  // namespace studio
