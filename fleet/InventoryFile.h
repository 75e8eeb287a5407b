#pragma once
// Reading and writing the plant's inventory file (fleet/Inventory.h has its model), for the
// fleet commands and the studio's module list alike: each value is checked as its
// command-line option checks it (service/LinkValues), so a file takes exactly what the
// command line takes.
#include <string>
#include <vector>

#include "fleet/Inventory.h"

namespace ctl {

// The modules of `text` (the file `path`; a UTF-8 byte order mark at its start is fine).
// False with the first fault in `error`: "FILE:LINE: [NAME] key = value: why"; nothing is
// taken from a file with a fault. A fault is whatever could never work: a key or value the
// link options refuse, one missing, an IP text that is no IPv4 address, or two entries of
// one module (NoModuleTwice by LinkKey). A unit is checked as a number 1-247 here; that no two
// modules share one is the gateway's check (CheckUnitsUnique), as only it serves by unit.
bool ParseInventory(const std::string& path, const std::string& text,
                    std::vector<InventoryModule>& modules, std::string& error);

// The modules as an inventory file that ParseInventory reads back; `heading` becomes comment
// lines at its top.
std::string InventoryText(const std::vector<InventoryModule>& modules, const std::string& heading);

// The modules named by `only` (NAME,NAME,...; empty: all) that carry `tag` (empty: any), in
// the order of the file. Throws UsageError for a name the inventory does not hold.
std::vector<InventoryModule> SelectModules(const std::vector<InventoryModule>& modules,
                                           const std::string& only, const std::string& tag);

// The name a module found on `link` at `address` gets ("lan-192.168.0.99-5000-a7", "com3-a7").
std::string FoundName(const TData& link, uint8_t address);
// `base`, or else `base`-2, -3 ...: the first name none of `modules` has, case aside (two
// names that differ in case only may name one backup file).
std::string FreeName(const std::vector<InventoryModule>& modules, const std::string& base);

}  // namespace ctl
