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
//   unit = 17
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/Dekl.h"

namespace ctl {

struct InventoryModule {
    std::string Name;                   // also the name of its backup file
    std::size_t Line = 0;               // the line of its section
    TData Link;                         // kind and its parameters, address and speed
    std::optional<uint32_t> TimeoutMs;  // the reply timeout; otherwise the speed's own
    std::vector<std::string> Tags;
    // The Modbus unit identifier (1-247) the gateway serves the module at; without one, its
    // bus address. Only the gateway reads it.
    std::optional<uint8_t> Unit;
    // What the plant calls an analog input's loop, by key ("ain.2.tag" = "FT-101", and
    // "ain.N.loop", "ain.N.description"), in the order of the file; verify reads them.
    std::vector<std::pair<std::string, std::string>> InputTexts;
};

// The unit identifier `module` is served at: its own, or its bus address.
uint32_t UnitOf(const InventoryModule& module);

// False when the gateway cannot serve `modules` (of the file `path`) side by side: two at one
// unit identifier, or one without a unit whose bus address is no unit (0, 248-255). `error`
// then names the entries and their lines. A fleet command has no use for units, so only the
// gateway asks.
bool CheckUnitsUnique(const std::string& path, const std::vector<InventoryModule>& modules,
                      std::string& error);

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
