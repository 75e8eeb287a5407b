/*
 * Turns the end state of a transfer into a WriteAccount. The position where the transfer stopped
 * gives the verified count and the byte in question; the same count is then held against each
 * setting's places in the written list to find those cut in two. Only these are read back through
 * the reader, while changed settings come from the bytes already in the end state.
 */
#include "link/WriteAccount.h"

#include <algorithm>

#include "link/Txxx417.h"

namespace rqlink {

namespace {

// Where each of the setting's addresses stands in `bytes` (only those the write includes).
std::vector<std::size_t> PlacesOf(const ConfigSetting& setting,
                                  const std::vector<ConfigByte>& bytes) {
    std::vector<std::size_t> places;
    for (const uint8_t a : SettingAddresses(setting))
        for (std::size_t k = 0; k < bytes.size(); ++k)
            if (bytes[k].Address == a) places.push_back(k);
    return places;
}

// The write stopped inside the setting: some of its bytes are done (or may be), others not.
bool StoppedInside(const std::vector<std::size_t>& places, std::size_t verified, bool atUnknown) {
    // Example with places {2, 3}: verified 3 splits the setting, verified 4 has passed it, and
    // verified 2 counts only with atUnknown, since otherwise its first byte was not reached.
    if (places.size() < 2) return false;
    const auto [low, high] = std::minmax_element(places.begin(), places.end());
    if (*low < verified && *high >= verified) return true;
    // The first of its bytes went out and its fate is unknown or wrong.
    return atUnknown && std::find(places.begin(), places.end(), verified) != places.end();
}

}  // namespace

WriteAccount AccountOfWrite(const ConfigImage& intended, const std::vector<ConfigByte>& bytes,
                            const TransferEnd& end, const ConfigByteReader& read) {
    WriteAccount account;
    account.Outcome = end.Outcome;
    account.Count = bytes.size();
    account.Result = end.Result;
    // In these outcomes the writing itself was complete, so all bytes count as verified and
    // end.Item does not limit them.
    const bool wrote = end.Outcome == TransferEnd::Done || end.Outcome == TransferEnd::Changed ||
                       (end.Outcome == TransferEnd::Failed && end.Checking);
    account.Verified = wrote ? bytes.size() : std::min(end.Item, bytes.size());
    if (account.Verified > 0) account.Last = bytes[account.Verified - 1];
    // Failed and Mismatch need end.Item below bytes.size(), as at() throws otherwise. A write
    // failing at item 3 gives Verified 3, Last from bytes[2] and InFlight from bytes[3].
    if (end.Outcome == TransferEnd::Failed && end.Checking)
        account.CheckFailedAt = bytes.at(end.Item).Address;
    else if (end.Outcome == TransferEnd::Failed)
        account.InFlight = bytes.at(end.Item);
    if (end.Outcome == TransferEnd::Mismatch) {
        account.Wrote = bytes.at(end.Item);
        account.ReadBack = end.ReadBack;
    }

    const bool atUnknown = end.Outcome == TransferEnd::Mismatch ||
                           (end.Outcome == TransferEnd::Failed && !end.Checking);
    // Shared by all settings of the loop: once false it stays false, so later half-written
    // settings are still listed, but without Held.
    bool readable = true;
    for (const ConfigSetting& s : ConfigSettings()) {
        const std::vector<std::size_t> places = PlacesOf(s, bytes);
        if (wrote || !StoppedInside(places, account.Verified, atUnknown)) continue;
        WriteAccount::Setting half{s.Key, SettingText(s, intended), std::nullopt};
        // The copy only supplies an image to fill: Held is set only after each address of the
        // setting was overwritten with a byte read.
        ConfigImage held = intended;
        for (const uint8_t a : SettingAddresses(s)) {
            const std::optional<uint8_t> byte = readable ? read(a) : std::nullopt;
            readable = byte.has_value();
            if (!readable) break;
            held.at(a) = *byte;
        }
        if (readable) half.Held = SettingText(s, held);
        account.HalfWritten.push_back(std::move(half));
    }
    if (end.Outcome == TransferEnd::Changed) {
        ConfigImage held = intended;
        // Addresses absent from end.Found keep their intended value, so their settings compare
        // equal.
        for (const ConfigByte& b : end.Found) held.at(b.Address) = b.Value;
        for (const ConfigSetting& s : ConfigSettings())
            if (!SettingEqual(s, held, intended))
                account.Changed.push_back({s.Key, SettingText(s, intended), SettingText(s, held)});
    }
    return account;
}

ConfigByteReader ReaderOf(const LinkTarget& link) {
    // Captures link by copy, so the reader does not depend on the caller's reference.
    return [link](uint8_t address) -> std::optional<uint8_t> {
        uint8_t value = 0;
        if (ReadConfigByte(link, address, value) != kResultOk) return std::nullopt;
        return value;
    };
}

}  // namespace rqlink
