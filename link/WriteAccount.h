#pragma once
// What a write of configuration bytes left in the module, as facts: how many bytes are
// written and verified, the byte whose fate is unknown, the settings of several bytes now
// partly written (with what the module holds of them), and what the final read found
// otherwise. rq270ctl, the fleet and the studio each phrase these facts in their own words.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/ConfigTransfer.h"

namespace rqlink {

struct WriteAccount {
    TransferEnd::Kind Outcome = TransferEnd::Done;
    std::size_t Count = 0;     // the bytes the write was to make
    std::size_t Verified = 0;  // written and read back equal, from the first on
    uint8_t Result = 0;        // Failed: the failed request's Result
    // The last byte written and verified (Verified > 0).
    std::optional<ConfigByte> Last;
    // Failed: the byte whose write went out without a verified answer; the module may or may
    // not have taken it. Not set when only the final read failed.
    std::optional<ConfigByte> InFlight;
    // Mismatch: the byte written and the one the module read back at once.
    std::optional<ConfigByte> Wrote;
    uint8_t ReadBack = 0;
    // Failed during the final read (every byte was written and verified): the byte it could
    // not read.
    std::optional<uint8_t> CheckFailedAt;

    struct Setting {
        std::string Key;
        std::string Intended;             // the value that was being written
        std::optional<std::string> Held;  // what the module holds now; none: it could not be read
    };
    // Settings of several bytes (the signal words) the write stopped inside of.
    std::vector<Setting> HalfWritten;
    // Changed: the settings whose bytes the final read found otherwise than written.
    std::vector<Setting> Changed;
};

// Reads one configuration byte of the module, nothing when it cannot.
using ConfigByteReader = std::function<std::optional<uint8_t>(uint8_t address)>;

// The facts of a transfer of `bytes` (taken from `intended`) that ended as `end`. The
// settings left half written are read back through `read`; after the first byte that cannot
// be read no further one is asked (the link is likely gone).
WriteAccount AccountOfWrite(const ConfigImage& intended, const std::vector<ConfigByte>& bytes,
                            const TransferEnd& end, const ConfigByteReader& read);

// A reader over the link of a transfer.
ConfigByteReader ReaderOf(const LinkTarget& link);

}  // namespace rqlink
