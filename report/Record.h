#pragma once
// What a commissioning report holds, gathered from a module: plain data without texts of a
// language, so that the same record renders as PDF and as HTML, from rq270ctl or a window.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/AnalogValue.h"
#include "link/ConfigMemory.h"
#include "report/Statistics.h"
#include "service/ModuleLink.h"

namespace report {

// The outcome of one read: done, or the library's text of why not.
struct Outcome {
    bool Ok = false;
    std::string Error;
};

// What the technician gives the report.
struct ReportRequest {
    std::string Site;
    std::string Technician;
    std::string Note;
    // The configuration as found or as it should be (a backup file), when one was given.
    std::optional<rqlink::ConfigImage> Reference;
    std::string ReferenceName;         // the file, as given
    double TrendSeconds = 10;          // 0: no trend
    std::string Program = "rq270ctl";  // what made the report, named with its version
};

struct AnalogInput {
    bool Active = false;  // among the inputs measured (ain.count)
    bool ConfigRead = false;
    uint8_t Config = 0;  // its configuration byte: range and unit
    const char* Unit = "";
    Outcome Current;  // the first reading
    rqlink::AinValue Value;
    std::vector<double> Samples;  // every reading over the trend, the first included
    std::vector<double> Times;    // seconds from the trend's start, one per sample
    std::size_t FailedSamples = 0;
    Statistics Stats;  // of Samples
};

struct ReportRecord {
    ReportRequest Request;
    std::string Date;  // local, "2027-01-02 09:41:07"
    std::string ProgramVersion;
    std::string Link;  // "RQ-1417 127.0.0.1:50270"
    uint8_t Address = 0;
    uint32_t Baud = 0;
    Outcome IdentityRead;
    ctl::Identity Identity;
    // The configuration memory, and for each address whether it was read or why not.
    rqlink::ConfigImage Image{};
    std::array<Outcome, kConfigAddressCount> Bytes{};
    std::array<AnalogInput, rqlink::kAinInputCount> Ain{};
    double TrendSpan = 0;  // seconds actually sampled
    std::size_t TrendPasses = 0;
    Outcome DinRead;
    uint32_t Din = 0;
    Outcome StatusRead;
    uint32_t Status = 0;
    bool Stopped = false;  // by its caller, before everything was read
    bool HasLinkStats = false;
    ctl::LinkStatsBlock LinkStats{};

    // Whether every byte of `setting` was read.
    bool SettingRead(const rqlink::ConfigSetting& setting) const;
    // Whether anything failed to be read (the exit code is then 1).
    bool AnyReadFailed() const;
};

}  // namespace report
