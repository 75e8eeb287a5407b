#pragma once
// rq270ctl doctor and the studio's "Diagnostika…": why a module does not connect. The checks
// run in order: where the link settings come from, the serial device or the network path,
// then the module itself, each adding its finding to the report.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doctor/Report.h"
#include "doctor/System.h"
#include "drivers/PortMap.h"
#include "link/Dekl.h"
#include "platform/SettingsLocation.h"

namespace doctor {

struct Setup {
    TData Data;  // the link: the settings file's, then the options'
    // The link options the line gave ("--baud"), which override the settings file.
    std::vector<std::string> FromLine;
    // Where the link comes from instead, when not from the settings file (a window's choice).
    std::string LinkSource;
    platform::SettingsEnvironment Settings;  // how the settings file is chosen
    drivers::PortMapLocation PortMap;
    std::optional<uint32_t> TimeoutMs;  // --timeout
    bool Quick = false;                 // no scan when the module is silent
};

// A setup for `data` on the running computer: its settings file's rule and its port map.
Setup SetupFor(const TData& data);

// The settings file used and why, and the link it names.
void CheckSettings(const System& system, const Setup& setup, Report& report);
// The port map and the serial device (by-id name, permission, other holders, ModemManager,
// brltty, driver, latency_timer, low_latency), or the LAN converter's address and route.
void CheckPath(const System& system, const Setup& setup, Report& report);

// The serial device the link would open, by the port map; empty when the map names none,
// with `problem` saying why and `todo` what to do. `fromEntry`: the map has an entry for it.
std::string SerialDevice(const System& system, const Setup& setup, std::string& problem,
                         std::string& todo, bool* fromEntry = nullptr);

struct ModuleResult {
    bool Answered = false;  // at the configured address and speed
    std::string Identity;
    // Where a short scan found a module instead (0 rate: nowhere or not scanned).
    uint32_t FoundRate = 0;
    uint8_t FoundAddress = 0;
    std::string LinkStats;     // the link's health counters after the checks (text)
    std::string ConfigBackup;  // a backup of the configuration, when asked and answered
};
struct ModuleWork {
    bool Backup = false;  // read the configuration for a bundle
    // A short scan's progress (probes done of planned); may be empty.
    std::function<void(std::size_t done, std::size_t total)> Progress;
};
// The module's identity at the configured address and speed; if silent, a short scan of the
// other speeds at that address and of the addresses at that speed (unless Quick); the round
// trip and the link's health over 20 identity requests against the line's floor.
ModuleResult CheckModule(const Setup& setup, Report& report, const ModuleWork& work = {});

// Everything in order, on `system`.
ModuleResult RunDoctor(const System& system, const Setup& setup, Report& report,
                       const ModuleWork& work = {});

}  // namespace doctor
