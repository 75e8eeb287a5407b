/*
 * Guards and documents a write to a module: a lock file named from the link keeps other processes
 * away, and one JSON line in the log of writes tells how the write ended. The caller takes the
 * lock with Lock or TryLock, then either calls Run or brackets the write itself with Begin and one
 * of the Record calls. Begin arms a flag that Record clears, so one begun write yields at most one
 * line, and the destructor uses the same flag to catch a write left without an ending. The other
 * functions supply the text for this: lock names, the holder's description and the items with
 * their old and new values.
 */
#include "service/ModuleWrite.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "drivers/PortMap.h"
#include "platform/LocalTime.h"
#include "platform/WriteLog.h"
#include "service/Errors.h"
#include "service/Interrupt.h"
#include "service/Json.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

namespace {

// An IP address as one text however it was written ("127.000.000.001" is no other module
// than "127.0.0.1"); a text that is no address stays as it is.
std::string CanonicalIp(const std::string& ip) {
    // INET6_ADDRSTRLEN is the longer of the two address lengths, so one buffer serves both
    // families.
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, ip.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, text, sizeof text))
        return text;
    // The brackets keep the address apart from the port that ModuleLockName appends after a colon:
    // "0:0:0:0:0:0:0:1" becomes "[::1]", and with port 5000 "[::1]:5000".
    in6_addr v6{};
    if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, text, sizeof text))
        return std::string("[") + text + "]";
    return ip;
}

// The user is the effective one, whose rights the write runs with. sysconf gives -1 when the
// system sets no limit, hence the fallback size. The name found points into `buffer`, so it must
// be copied into the returned string before the buffer goes. A user without an entry (a result of
// 0 with `found` still null) is given by number.
std::string UserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    return std::to_string(::geteuid());
}

// "12:01:05" today, "2027-01-02 12:01:05" on another day.
std::string SinceText(const std::string& since) {
    // The date is taken from positions 0-9 and the time from 11-18, so a text shorter than 19
    // characters is returned untouched, since substr would throw on one that ends before position
    // 11. Whatever stands at position 10 or after the seconds is dropped.
    if (since.size() < 19) return since;
    const std::string today = platform::IsoTimeNow().substr(0, 10);
    const std::string time = since.substr(11, 8);
    return since.compare(0, 10, today) == 0 ? time : since.substr(0, 10) + " " + time;
}

}  // namespace

std::string SerialDeviceOf(const TData& data, const drivers::PortMap& map) {
    drivers::PortKind kind = drivers::PortKind::Com;
    // Stays 0 for the PCI card and the USB converter, which are looked up by kind alone.
    uint32_t number = 0;
    switch (data.Kind) {
        case ikStandardCom:
            number = data.ComPortNumber;
            break;
        case ikIsaCard:
            kind = drivers::PortKind::Isa;
            number = data.IsaBaseAddress;
            break;
        case ikPciCard:
            kind = drivers::PortKind::Pci;
            break;
        case ikUsbConverter:
            kind = drivers::PortKind::Usb;
            break;
        default:
            return std::string();
    }
    std::string device;
    // An empty result is not an error for ModuleLockName: it then names the lock by kind and
    // number.
    if (drivers::ResolvePort(map, kind, number, device) != drivers::Result::Ok)
        return std::string();
    // The overload with an error code does not throw. When the links cannot be followed, for
    // instance because the device does not exist at the moment, the path from the port map is used
    // as it is.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(device, error);
    return error ? device : canonical.string();
}

// Processes exclude each other only if they arrive at the same name for the same module, so a
// change of this format would let a program with the old format and one with the new write at the
// same time.
std::string ModuleLockName(const TData& data) {
    std::string name;
    if (data.Kind == ikLanConverter) {
        name = "lan-" + platform::LockNamePart(CanonicalIp(data.IpAddress) + ":" +
                                               std::to_string(data.UdpPort));
    } else if (const std::string device = SerialDeviceOf(data, drivers::LoadPortMap());
               !device.empty()) {
        name = "serial-" + platform::LockNamePart(device);
    } else {
        // The longest text is "kind-" with the ten digits of a 32-bit number, which with its
        // terminating zero fills the 16 bytes exactly; a longer prefix needs a larger buffer.
        char number[16];
        switch (data.Kind) {
            case ikStandardCom:
                std::snprintf(number, sizeof number, "com-%u", data.ComPortNumber);
                break;
            case ikIsaCard:
                std::snprintf(number, sizeof number, "isa-%X", data.IsaBaseAddress);
                break;
            case ikPciCard:
                std::snprintf(number, sizeof number, "pci");
                break;
            case ikUsbConverter:
                std::snprintf(number, sizeof number, "usb");
                break;
            default:
                std::snprintf(number, sizeof number, "kind-%u", data.Kind);
        }
        name = number;
    }
    // The address is part of the name, so two modules on one bus have separate locks: address 7 on
    // COM 3 without a mapped device gives "com-3-a7.lock", address 8 "com-3-a8.lock".
    return name + "-a" + std::to_string(data.ModuleAddress) + ".lock";
}

std::string ModuleDescription(const TData& data) {
    // Written for programs, as the log is: the same words in every language.
    return LinkDescription(data) + ", address " + std::to_string(data.ModuleAddress);
}

std::string HolderText(const platform::LockHolder& holder) {
    if (holder.Program.empty())
        return Tr(
            "the module is being written by another program (its lock file does not say "
            "which)");
    return Format(Tr("the module is being written by %s (process %s) since %s"),
                  {holder.Program, std::to_string(holder.Pid), SinceText(holder.Since)});
}

std::vector<AuditItem> ConfigItems(const rqlink::ConfigImage& before,
                                   const rqlink::ConfigImage& after,
                                   const std::vector<uint8_t>& addresses) {
    std::vector<AuditItem> items;
    // Addresses already accounted for by a listed setting; the second loop reports only what is
    // left.
    std::vector<uint8_t> covered;
    const auto written = [&](uint8_t a) {
        return std::find(addresses.begin(), addresses.end(), a) != addresses.end();
    };
    // One written byte is enough to list a setting, and it is listed once with its whole value. If
    // a setting occupies 10 and 11 and only 11 was written, there is one item and both addresses
    // count as covered. Coverage is not consulted here, so settings that share a byte are each
    // listed.
    for (const rqlink::ConfigSetting& s : rqlink::ConfigSettings()) {
        const std::vector<uint8_t> at = rqlink::SettingAddresses(s);
        if (std::none_of(at.begin(), at.end(), written)) continue;
        items.push_back({s.Key, rqlink::SettingText(s, before), rqlink::SettingText(s, after)});
        covered.insert(covered.end(), at.begin(), at.end());
    }
    for (const uint8_t a : addresses) {
        if (std::find(covered.begin(), covered.end(), a) != covered.end()) continue;
        items.push_back({"mem." + std::to_string(a), std::to_string(before.at(a)),
                         std::to_string(after.at(a))});
        // Keeps an address that occurs twice in `addresses` from giving two mem.N items.
        covered.push_back(a);
    }
    return items;
}

std::string WordText(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// The link data is copied, so the lock name and the record do not follow later changes to the
// caller's TData.
ModuleWrite::ModuleWrite(const TData& data, std::string program, std::string command,
                         std::string name)
    : data_(data),
      program_(std::move(program)),
      command_(std::move(command)),
      name_(std::move(name)),
      warn_([](const std::string& text) { std::cerr << "rq270ctl: " << text << std::endl; }) {}

// Members are destroyed after this body, so the record is appended before lock_ goes.
ModuleWrite::~ModuleWrite() {
    // Reached with a write begun only when something other than the caller's own ending
    // left it (an exception that Run did not see).
    if (begun_) Record("failed", Tr("the write ended without saying how far it got"));
}

void ModuleWrite::Lock(std::chrono::milliseconds wait) {
    std::ostringstream shown;
    // Shown in seconds with a fraction where there is one: 1500 ms gives "1.5".
    shown << std::chrono::duration<double>(wait).count();
    bool said = false;
    bool interrupted = false;
    platform::LockHolder holder;
    std::string error;
    const platform::ModuleLock::Outcome taken = lock_.Take(
        platform::ModuleLockFolder(), ModuleLockName(data_), program_, wait,
        [&](const platform::LockHolder& h) {
            // Returning false ends the wait. Take reports this as Held, just as it does a wait
            // that ran out, so the flag is what tells the two apart below.
            if (Interrupted()) {
                interrupted = true;
                return false;
            }
            // The callback may be called many times during one wait; the user is told once.
            if (!said) {
                warn_(Format(Tr("%s; waiting up to %s s"), {HolderText(h), shown.str()}));
                said = true;
            }
            return true;
        },
        holder, error);
    switch (taken) {
        case platform::ModuleLock::Outcome::Taken:
            return;
        case platform::ModuleLock::Outcome::Held:
            if (interrupted)
                throw Interruption(Format(Tr("interrupted while waiting: %s; nothing was written"),
                                          {HolderText(holder)}));
            // Without a wait the message points to the option that would have allowed one; after a
            // wait it gives the time spent instead.
            if (wait.count() == 0)
                throw Failure(Format(Tr("%s; nothing was written (--lock-wait SECONDS waits for "
                                        "it)"),
                                     {HolderText(holder)}));
            throw Failure(Format(Tr("%s; waited %s s, nothing was written"),
                                 {HolderText(holder), shown.str()}));
        case platform::ModuleLock::Outcome::Failed:
            break;
    }
    throw Failure(
        Format(Tr("cannot take the module's write lock: %s; nothing was written"), {error}));
}

// A zero wait and an empty callback make this a single attempt. `why` is set only when the result
// is false.
bool ModuleWrite::TryLock(std::string& why) {
    platform::LockHolder holder;
    std::string error;
    switch (lock_.Take(platform::ModuleLockFolder(), ModuleLockName(data_), program_,
                       std::chrono::milliseconds(0), {}, holder, error)) {
        case platform::ModuleLock::Outcome::Taken:
            return true;
        case platform::ModuleLock::Outcome::Held:
            why = HolderText(holder);
            return false;
        case platform::ModuleLock::Outcome::Failed:
            break;
    }
    why = Format(Tr("cannot take the module's write lock: %s"), {error});
    return false;
}

// The time is taken here and not in Record, so the log line carries the start of the write even if
// the write runs long. SetItems may replace the items afterwards without touching that time.
void ModuleWrite::Begin(std::vector<AuditItem> items) {
    items_ = std::move(items);
    time_ = platform::IsoTimeNow();
    begun_ = true;
}

// The empty message makes Record leave the "message" key out.
void ModuleWrite::RecordDone() {
    Record("done", std::string());
}

void ModuleWrite::RecordFailed(const std::string& message) {
    Record("failed", message);
}

void ModuleWrite::RecordInterrupted(const std::string& message) {
    Record("interrupted", message);
}

// No lock is taken here, so Lock or TryLock must have succeeded before. `write` may call SetItems
// while it runs, because the items are read only when the record is made.
void ModuleWrite::Run(std::vector<AuditItem> items, const std::function<void()>& write) {
    Begin(std::move(items));
    try {
        write();
    } catch (const Interruption& e) {
        // Handlers are tried in order, so the one for Interruption has to stay above the general
        // one to keep its own outcome. The bare throw passes on the same exception object with its
        // type intact.
        RecordInterrupted(e.what());
        throw;
    } catch (const std::exception& e) {
        RecordFailed(e.what());
        throw;
    }
    // Stands outside the try block, so trouble while recording a finished write is not taken for a
    // failure of the write.
    RecordDone();
}

void ModuleWrite::Record(const char* outcome, const std::string& message) {
    // The first ending wins: after RecordFailed, a later RecordDone or the destructor finds the
    // flag cleared and adds nothing. It is cleared before the line is built, so an exception
    // further down does not lead to a second attempt either.
    if (!begun_) return;
    begun_ = false;
    JsonWriter json;
    json.BeginObject()
        .String("time", time_)
        .String("user", UserName())
        .String("program", program_)
        .Int("pid", static_cast<int64_t>(::getpid()))
        .String("command", command_)
        .String("module", name_.empty() ? ModuleDescription(data_) : name_)
        .String("link", ModuleDescription(data_))
        .Key("items")
        .BeginArray();
    for (const AuditItem& item : items_) {
        // An item without an old value gets an explicit null, so the "old" key is present in each
        // item.
        json.BeginObject().String("key", item.Key).Key("old");
        if (item.Old)
            json.String(*item.Old);
        else
            json.Null();
        json.String("new", item.New).EndObject();
    }
    json.EndArray().String("outcome", outcome);
    if (!message.empty()) json.String("message", Printable(message));
    json.EndObject();
    const std::string path = platform::WritesLogPath();
    std::string error;
    // A log that cannot be written gives only a warning: the write to the module has already ended
    // and its outcome stands.
    if (!platform::AppendLogLine(path, json.Text(), error))
        warn_(Format(Tr("the write is not recorded in the log of writes: %s"), {error}));
}

}  // namespace ctl
