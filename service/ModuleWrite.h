#pragma once
// What every program of ours does around a write to a module: it holds the module's write
// lock while it writes (one writer per module across processes, platform/ModuleLock), reads
// the old values of what it writes first, and appends one record of the write to the log of
// writes (platform/WriteLog): when, who, which program, which module, each item with its old
// and new value, and how it ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/Dekl.h"
#include "platform/ModuleLock.h"

namespace drivers {
class PortMap;
}

namespace ctl {

// The serial device of a COM port, card or USB converter as `map` gives it, its links
// followed (so two names of one adapter give one device); empty when the map gives none or
// the link is no serial one.
std::string SerialDeviceOf(const TData& data, const drivers::PortMap& map);

// The file name of the module's lock: the link's kind, its target and the bus address. A
// serial interface is named by the device the port map gives it, links followed, so that two
// names of one adapter (COM1 and the USB converter) share one lock; an interface the map gives
// no device is named by its kind and number. "lan-192.168.0.99%3A5000-a7.lock".
std::string ModuleLockName(const TData& data);
// "RQ-1417 192.168.0.99:5000, address 7": the module as the log names it without an inventory.
std::string ModuleDescription(const TData& data);
// "the module is being written by rq270ctl (process 1234) since 12:01:05".
std::string HolderText(const platform::LockHolder& holder);

// One item of a write: a setting's key with its value before and after (as config show writes
// them), or another thing written ("dout", "status"). No old value: the module cannot say it.
struct AuditItem {
    std::string Key;
    std::optional<std::string> Old;
    std::string New;
};
// The settings that live at `addresses` (a byte no setting holds as mem.N), with their values
// in `before` and `after`, in the order of config show.
std::vector<AuditItem> ConfigItems(const rqlink::ConfigImage& before,
                                   const rqlink::ConfigImage& after,
                                   const std::vector<uint8_t>& addresses);
// A 32-bit word as the items show it: "0x00000105".
std::string WordText(uint32_t word);

class ModuleWrite {
  public:
    // `program`: rq270ctl or rq270-studio; `command`: what writes ("config restore"); `name`:
    // the module's name in the inventory (empty: it is described by its link and address).
    ModuleWrite(const TData& data, std::string program, std::string command,
                std::string name = std::string());
    ~ModuleWrite();  // a write begun and not ended is recorded as failed; the lock goes
    ModuleWrite(const ModuleWrite&) = delete;
    ModuleWrite& operator=(const ModuleWrite&) = delete;

    // Takes the lock, waiting up to `wait` while another holds it (Ctrl+C ends the wait).
    // Throws Failure naming the holder, or why no lock could be taken, and Interruption when
    // interrupted while waiting; nothing has been sent then.
    void Lock(std::chrono::milliseconds wait);
    // The same without waiting and without throwing: false with the refusal in `why`.
    bool TryLock(std::string& why);

    // Before the first byte goes out: the items with their old values (the record's time).
    void Begin(std::vector<AuditItem> items);
    // The items as they stand once the new values are known.
    void SetItems(std::vector<AuditItem> items) { items_ = std::move(items); }
    // The record of the write begun; the first of them counts.
    void RecordDone();
    void RecordFailed(const std::string& message);
    void RecordInterrupted(const std::string& message);
    // Begin, `write`, then the record of how it ended: done, or the exception's message as
    // interrupted (Interruption) or failed (any other), which goes on to the caller.
    void Run(std::vector<AuditItem> items, const std::function<void()>& write);

    // Where a record that cannot be written is said (standard error unless told otherwise).
    void WarnTo(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }

  private:
    void Record(const char* outcome, const std::string& message);

    TData data_;
    std::string program_;
    std::string command_;
    std::string name_;
    platform::ModuleLock lock_;
    bool begun_ = false;
    std::string time_;
    std::vector<AuditItem> items_;
    std::function<void(const std::string&)> warn_;
};

}  // namespace ctl
