#pragma once
// The plant's list of modules for the fleet commands: a settings file (the format of the
// program's own W_rq270.ini, read and written by platform::IniFile), one section per module
// named by the module, its link, bus address, speed and tags as keys:
//
//   [boiler-1]
//   kind = lan
//   ip = 192.168.0.99
//   udp-port = 5000
//   address = 7
//   baud = 19200
//   tags = line1, cabinet-A
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/Dekl.h"

namespace ctl {

struct InventoryModule {
    std::string Name;                   // also the name of its backup file
    std::size_t Line = 0;               // the line of its section
    TData Link;                         // kind and its parameters, address and speed
    std::optional<uint32_t> TimeoutMs;  // the reply timeout; otherwise the speed's own
    std::vector<std::string> Tags;
};

// False when two of `modules` (of the file `path`) are one module: the same bus address on
// the same link as `linkOf` names it (LinkKey, or the serial device behind it). `error` then
// names both entries and their lines, since one would write the other's settings.
bool NoModuleTwice(const std::string& path, const std::vector<InventoryModule>& modules,
                   const std::function<std::string(const InventoryModule&)>& linkOf,
                   std::string& error);

// What the modules of one link share: two modules with the same key are served one after
// another ("COM3", "RQ-1417 192.168.0.99:5000").
std::string LinkKey(const InventoryModule& module);

}  // namespace ctl
