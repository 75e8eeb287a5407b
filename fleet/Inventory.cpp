/*
 * Guards a list of modules against entries that would collide, and derives the identifiers by
 * which they are told apart. Each check walks the list once and keeps, in a map, a pointer to the
 * first module seen under a key; a later module with the same key ends the walk. The pointers
 * refer to the caller's vector, so nothing may change it meanwhile. `error` is written only on
 * failure.
 */
#include "fleet/Inventory.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "service/Errors.h"
#include "service/MessageText.h"
#include "service/ModuleLink.h"

namespace ctl {

bool NoModuleTwice(const std::string& path, const std::vector<InventoryModule>& modules,
                   const std::function<std::string(const InventoryModule&)>& linkOf,
                   std::string& error) {
    std::map<std::pair<std::string, int>, const InventoryModule*> first;  // link and address
    for (const InventoryModule& m : modules) {
        const std::string link = linkOf(m);
        // emplace leaves an earlier entry in place, so on a collision `at->second` is the module
        // that came first. Address 7 on two different links makes two keys and passes.
        const auto [at, added] = first.emplace(std::make_pair(link, m.Link.ModuleAddress), &m);
        if (added) continue;
        error =
            Format(Tr("%s:%s: [%s] is the same module as [%s] (line %s): address %s on %s"),
                   {path, std::to_string(m.Line), m.Name, at->second->Name,
                    std::to_string(at->second->Line), std::to_string(m.Link.ModuleAddress), link});
        return false;
    }
    return true;
}

uint32_t UnitOf(const InventoryModule& module) {
    return module.Unit ? *module.Unit : module.Link.ModuleAddress;
}

bool CheckUnitsUnique(const std::string& path, const std::vector<InventoryModule>& modules,
                      std::string& error) {
    constexpr uint32_t kFirstUnit = 1;
    constexpr uint32_t kLastUnit = 247;  // 0 is the broadcast, 248-255 are reserved
    std::map<uint32_t, const InventoryModule*> first;
    for (const InventoryModule& m : modules) {
        const uint32_t unit = UnitOf(m);
        // ParseInventory lets only 1-247 through for unit =, so for its modules a value outside
        // the range is the bus address: address = 250 without unit = ends here.
        if (unit < kFirstUnit || unit > kLastUnit) {
            error = Format(Tr("%s:%s: [%s] has no unit, and its bus address %s is no Modbus unit "
                              "identifier (1-247): give it unit = N"),
                           {path, std::to_string(m.Line), m.Name, std::to_string(unit)});
            return false;
        }
        const auto [at, added] = first.emplace(unit, &m);
        if (added) continue;
        error = Format(Tr("%s:%s: [%s] and [%s] (line %s) are both served at Modbus unit %s"),
                       {path, std::to_string(m.Line), m.Name, at->second->Name,
                        std::to_string(at->second->Line), std::to_string(unit)});
        // The clash may not show in the file, as with unit = 7 in one section and only address = 7
        // in another.
        if (!m.Unit || !at->second->Unit)
            error += Tr(" (a module without unit = is served at its bus address)");
        return false;
    }
    return true;
}

std::string LinkKey(const InventoryModule& module) {
    // The ISA card's base and the LAN converter's address name the device; a COM port number
    // names one serial device through the port map.
    return LinkDescription(module.Link);
}

}  // namespace ctl
