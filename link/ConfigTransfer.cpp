/*
 * Reads and writes configuration bytes one at a time over an open link, checking each written byte
 * by reading it back. Every request goes through ConfigRequest; WriteAndVerify pairs a write with
 * its read-back, and EachItem runs such steps over a list, asking the observer for leave to
 * continue and reporting progress. WriteConfigBytesAndCheck adds a second reading of the whole
 * list once all writes are done. A transfer ends at its first failure, mismatch or stop, and
 * TransferEnd tells where.
 */
#include "link/ConfigTransfer.h"

#include "link/ReadRetry.h"
#include "link/Txxx417.h"

namespace rqlink {

namespace {

// Sends the address in both B1 and B2 and the data in both B3 and B4, and takes the answer from
// B3. On a failed request reply is left alone, so callers must look at the Result before using it.
uint8_t ConfigRequest(const LinkTarget& link, uint8_t command, uint8_t address, uint8_t data,
                      uint8_t& reply) {
    uint8_t b0 = 0, b1 = address, b2 = address, b3 = data, b4 = data, result = 0;
    ReplyBuffer buffer{};
    ModuleRequestRetried(link.Retry, link.Kind, link.Handle, link.ModuleAddress, command, 0, b0, b1,
                         b2, b3, b4, result, buffer);
    if (result == kResultOk) reply = b3;
    return result;
}

}  // namespace

uint8_t ReadConfigByte(const LinkTarget& link, uint8_t address, uint8_t& value) {
    return ConfigRequest(link, ReadConfig, address, 0, value);
}

// A failure of either request gives Failed, with result telling why; readBack has a meaning only
// for Done and Mismatch. The function between runs only after a successful write, and may be
// empty.
VerifyOutcome WriteAndVerify(const LinkTarget& link, uint8_t address, uint8_t value,
                             uint8_t& result, uint8_t& readBack,
                             const std::function<void()>& between) {
    uint8_t ignored = 0;
    result = ConfigRequest(link, WriteConfig, address, value, ignored);
    if (result != kResultOk) return VerifyOutcome::Failed;
    if (between) between();
    result = ConfigRequest(link, ReadConfig, address, 0, readBack);
    if (result != kResultOk) return VerifyOutcome::Failed;
    return readBack == value ? VerifyOutcome::Done : VerifyOutcome::Mismatch;
}

namespace {

// The loop both transfers share: the observer's pause before each item but the first, `step`
// for item k (its outcome, its Result and read-back through `end`), progress after each item
// done. A step may ask through `stopAfter` to stop once its item is done.
template <typename Step>
TransferEnd EachItem(std::size_t count, TransferObserver& observer, Step step) {
    TransferEnd end;
    for (std::size_t k = 0; k < count; ++k) {
        end.Item = k;
        if (k > 0 && !observer.Pause()) {
            // Item k has not been started here, so Item names the first one still to do.
            end.Outcome = TransferEnd::Stopped;
            return end;
        }
        bool stopAfter = false;
        end.Outcome = step(k, end, stopAfter);
        if (end.Outcome != TransferEnd::Done) return end;
        observer.Progress(k + 1, count);
        // A stop asked for during the last item changes nothing: all the work is done and the
        // outcome stays Done. With three items and a stop during item 0, Item becomes 1, as if the
        // pause before item 1 had refused.
        if (stopAfter && k + 1 < count) {
            end.Outcome = TransferEnd::Stopped;
            end.Item = k + 1;
            return end;
        }
    }
    return end;
}

}  // namespace

// Fills the values in place; after a failure or a stop, the entries from Item on keep their
// earlier values.
TransferEnd ReadConfigBytes(const LinkTarget& link, std::vector<ConfigByte>& bytes,
                            TransferObserver& observer) {
    return EachItem(bytes.size(), observer, [&](std::size_t k, TransferEnd& end, bool&) {
        end.Result = ReadConfigByte(link, bytes[k].Address, bytes[k].Value);
        return end.Result == kResultOk ? TransferEnd::Done : TransferEnd::Failed;
    });
}

TransferEnd WriteConfigBytes(const LinkTarget& link, const std::vector<ConfigByte>& bytes,
                             TransferObserver& observer) {
    return EachItem(bytes.size(), observer, [&](std::size_t k, TransferEnd& end, bool& stopAfter) {
        // A stop asked for between the write and its read-back still lets the read-back run,
        // so no byte is left written without being checked.
        switch (WriteAndVerify(link, bytes[k].Address, bytes[k].Value, end.Result, end.ReadBack,
                               [&] { stopAfter = !observer.Pause(); })) {
            case VerifyOutcome::Failed:
                return TransferEnd::Failed;
            case VerifyOutcome::Mismatch:
                return TransferEnd::Mismatch;
            case VerifyOutcome::Done:
                break;
        }
        return TransferEnd::Done;
    });
}

// The second pass finds bytes that passed their own read-back but hold something else after the
// later writes. It does not consult the observer, so it can be neither paused nor stopped and
// reports no progress.
TransferEnd WriteConfigBytesAndCheck(const LinkTarget& link, const std::vector<ConfigByte>& bytes,
                                     TransferObserver& observer) {
    TransferEnd end = WriteConfigBytes(link, bytes, observer);
    if (end.Outcome != TransferEnd::Done) return end;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        uint8_t held = 0;
        end.Result = ReadConfigByte(link, bytes[k].Address, held);
        if (end.Result != kResultOk) {
            end.Outcome = TransferEnd::Failed;
            end.Item = k;
            end.Checking = true;
            // Differences found before the failed read are dropped, so a Failed end carries no
            // partial list.
            end.Found.clear();
            return end;
        }
        if (held != bytes[k].Value) {
            // Item keeps the first difference, while Found goes on collecting the rest.
            if (end.Found.empty()) end.Item = k;
            end.Found.push_back({bytes[k].Address, held});
        }
    }
    if (!end.Found.empty()) end.Outcome = TransferEnd::Changed;
    return end;
}

}  // namespace rqlink
