#pragma once
// Reading and writing the module's configuration memory, one byte a request, every byte
// written read back at once and compared. The configuration dialogs, the calibration and
// rq270ctl all transfer through these; what they add (texts, progress, pauses) comes in
// through a TransferObserver.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rqlink {

struct ReadRetry;

// The link and module every request of one transfer goes to, taken when it starts.
struct LinkTarget {
    uint8_t Kind = 0;
    uint32_t Handle = 0;
    uint8_t ModuleAddress = 0;
    // Given: a read that timed out is asked once more and counted there (link/ReadRetry.h);
    // a write never is.
    ReadRetry* Retry = nullptr;
};

// One ReadConfig: the byte stored at `address` into `value`. Returns the request's Result
// (0 on success; `value` is then set).
uint8_t ReadConfigByte(const LinkTarget& link, uint8_t address, uint8_t& value);

enum class VerifyOutcome { Done, Failed, Mismatch };
// WriteConfig of `value` at `address`, then a ReadConfig of it. Failed: a request failed,
// `result` holds its Result. Mismatch: the byte read back (in `readBack`) differs.
// `between` (when given) runs between the two requests.
VerifyOutcome WriteAndVerify(const LinkTarget& link, uint8_t address, uint8_t value,
                             uint8_t& result, uint8_t& readBack,
                             const std::function<void()>& between = {});

// One byte of a transfer: its configuration address and, when writing, its value.
struct ConfigByte {
    uint8_t Address = 0;
    uint8_t Value = 0;
    bool operator==(const ConfigByte& o) const { return Address == o.Address && Value == o.Value; }
};

// What a caller adds to a transfer.
class TransferObserver {
  public:
    virtual ~TransferObserver() = default;
    // Before each item but the first, and between the write and the read-back of an item.
    // False stops the transfer there.
    virtual bool Pause() { return true; }
    // After item `done` (1-based) of `count` succeeded.
    virtual void Progress(std::size_t done, std::size_t count) {
        (void)done;
        (void)count;
    }
};

struct TransferEnd {
    // Changed: every byte was written and verified, but the final read of them all found some
    // otherwise (a cell that lost its byte, another writer in between).
    enum Kind { Done, Failed, Mismatch, Stopped, Changed } Outcome = Done;
    std::size_t Item = 0;  // the index of the item it stopped at (Changed: the first that differs)
    uint8_t Result = 0;    // Failed: the request's Result
    uint8_t ReadBack = 0;  // Mismatch: the byte read back
    // Failed during the final read: every byte was written and verified, the check is unfinished.
    bool Checking = false;
    // Changed: each byte found otherwise, with the value the module holds.
    std::vector<ConfigByte> Found;
};

// Reads bytes[k].Address into bytes[k].Value for k = 0.. in order; stops at the first
// failure, the items before it read.
TransferEnd ReadConfigBytes(const LinkTarget& link, std::vector<ConfigByte>& bytes,
                            TransferObserver& observer);
// Writes and verifies each byte in order; stops at the first failure or mismatch, the items
// before it written and verified, the later ones not written.
TransferEnd WriteConfigBytes(const LinkTarget& link, const std::vector<ConfigByte>& bytes,
                             TransferObserver& observer);
// WriteConfigBytes and, once every byte is written and verified, one more read of them all:
// only a module that still holds every byte at the end is Done. The final read is not paused.
TransferEnd WriteConfigBytesAndCheck(const LinkTarget& link, const std::vector<ConfigByte>& bytes,
                                     TransferObserver& observer);

}  // namespace rqlink
