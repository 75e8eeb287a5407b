/*
 * Routes requests and console lines to the modules sharing one transport. Modules are kept in the
 * order they were added, and lookups by address or speed take the first match in that order. A
 * request passes through the address and speed lookup to one module's server, or ends with a
 * logged reason for the silence. The console keeps its own chosen module, which has no effect on
 * where requests go. At least one module has to be added before rates, rejected frames or console
 * lines are handled, because these fall back on the first or chosen entry without checking.
 */
#include "sim/Bus.h"

#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/MessageCatalogue.h"
#include "sim/TextNumbers.h"

namespace sim {

// The server holds on to the model by reference, so the model is stored first. Both live on the
// heap, so the returned reference stays valid when the vector grows and moves its entries.
Server& Bus::Add(std::unique_ptr<ModuleModel> model, const FaultPlan& faults,
                 std::string configFile) {
    Drop drop;
    drop.Model = std::move(model);
    drop.Server = std::make_unique<sim::Server>(*drop.Model, faults, log_, std::move(configFile));
    modules_.push_back(std::move(drop));
    return *modules_.back().Server;
}

// The set merges a module's own address with its extra ones, so a module listing its own address
// twice is no clash with itself.
bool Bus::OneModuleAnAddress(std::string& error) const {
    std::map<uint8_t, std::size_t> owner;  // address, the module (from 1) that answers it
    for (std::size_t k = 0; k < modules_.size(); ++k) {
        const ModuleModel& model = *modules_[k].Model;
        std::set<uint8_t> addresses = model.AlsoAnswered();
        addresses.insert(model.BusAddress());
        for (const uint8_t address : addresses) {
            // emplace leaves an existing entry alone, so `at` still names the earlier owner. With
            // modules 1 and 3 both at address 5, the message names 1, 3 and 5.
            const auto [at, added] = owner.emplace(address, k + 1);
            if (added) continue;
            error = platform::Format(
                platform::Tr("modules %s and %s (in the order given) both answer bus address %s"),
                {std::to_string(at->second), std::to_string(k + 1), std::to_string(address)});
            return false;
        }
    }
    return true;
}

uint32_t Bus::ListeningRate(uint32_t lineRate) const {
    for (const Drop& drop : modules_)
        if (drop.Model->BaudRate() == lineRate) return lineRate;
    return modules_.front().Model->BaudRate();
}

uint32_t Bus::RateOf(uint8_t address) const {
    for (const Drop& drop : modules_)
        if (drop.Model->Answers(address)) return drop.Model->BaudRate();
    return modules_.front().Model->BaudRate();
}

Server* Bus::Answering(uint8_t address, uint32_t lineRate) {
    for (Drop& drop : modules_) {
        if (drop.Model->Answers(address) && (lineRate == 0 || drop.Model->BaudRate() == lineRate))
            return drop.Server.get();
    }
    return nullptr;
}

std::optional<Outgoing> Bus::Serve(const std::string& origin, const drivers::RequestFrame& request,
                                   uint8_t tag, uint32_t lineRate) {
    // One module logs a request to another address as it always has.
    if (modules_.size() == 1) return modules_.front().Server->Serve(origin, request, tag);
    // With several modules the speed must match too, unless lineRate is 0.
    if (Server* module = Answering(request.Address, lineRate))
        return module->Serve(origin, request, tag);
    if (log_.Enabled()) {
        log_.Line(origin, TrafficLog::RequestText(request));
        const std::string address = std::to_string(request.Address);
        std::string why = "no module has address " + address;
        // The second lookup ignores the speed, which tells a module on another speed from an
        // address nobody has. It also ensures that RateOf finds a real match here and not its
        // fallback.
        if (Answering(request.Address, 0) != nullptr) {
            why = "the module at address " + address + " listens at " +
                  std::to_string(RateOf(request.Address)) + " Bd";
        }
        log_.Line(origin, "no reply: " + why);
    }
    return std::nullopt;
}

void Bus::Rejected(const std::string& origin, drivers::FrameError error, const uint8_t* data,
                   size_t size) {
    modules_.front().Server->Rejected(origin, error, data, size);
}

ConsoleResult Bus::Console(const std::string& line, std::FILE* out) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    Server& chosen = *modules_[chosen_].Server;
    ConsoleResult result = ConsoleResult::Done;
    if (words.size() == 2 && words[0] == "module") {
        uint32_t address = 0;
        if (!ParseUnsigned(words[1], 255, address)) {
            std::fprintf(out, "? %s (try help)\n", line.c_str());
            result = ConsoleResult::Error;
        } else {
            // Stays an error until a module matches; an unknown address leaves the earlier choice
            // in place.
            result = ConsoleResult::Error;
            for (std::size_t k = 0; k < modules_.size(); ++k) {
                if (!modules_[k].Model->Answers(static_cast<uint8_t>(address))) continue;
                chosen_ = k;
                result = ConsoleResult::Done;
                break;
            }
            if (result == ConsoleResult::Error)
                std::fprintf(out, "? no module has address %u\n", static_cast<unsigned>(address));
        }
    } else if (words.size() == 1 && words[0] == "modules") {
        for (std::size_t k = 0; k < modules_.size(); ++k) {
            const std::string summary = ModuleSummary(*modules_[k].Model);
            std::fprintf(out, "%s %s, %s\n", k == chosen_ ? "*" : " ",
                         summary.substr(0, summary.find('\n')).c_str(),
                         modules_[k].Server->Silent() ? "silent" : "answering");
        }
    } else if (words.size() == 1 && (words[0] == "silent" || words[0] == "answer")) {
        chosen.SetSilent(words[0] == "silent");
    } else {
        // Blank lines and mistyped commands also end up here, and RunConsoleLine does its own
        // reporting and flushing.
        return RunConsoleLine(line, *modules_[chosen_].Model, out);
    }
    std::fflush(out);
    return result;
}

}  // namespace sim
