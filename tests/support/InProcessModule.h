#pragma once
// A module inside the test process: it installs itself as the adapter's library loader and
// hands out the seven entry points of an interface library, which answer from a
// sim::ModuleModel. It records every library call and every request record, and injects
// faults on request. One instance at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "sim/ModuleModel.h"

class InProcessModule : public LibraryLoader {
public:
    InProcessModule();
    ~InProcessModule() override;  // restores the file loader

    sim::ModuleModel& Model() { return model_; }

    // Library calls in order, e.g. {"Init", {value}}, {"SetConfig", {handle, speed, time,
    // mode}}, {"Send", {handle}}, {"Done", {handle}}, {"Load", {kind}}, {"Unload", {kind}}.
    struct Call {
        std::string Name;
        std::vector<uint32_t> Args;
        bool operator==(const Call& o) const { return Name == o.Name && Args == o.Args; }
    };
    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<std::string> CallNames() const;
    // Request records the module received, in order (also those answered with a fault).
    const std::vector<sim::Request>& Requests() const { return requests_; }
    void ClearLog();

    // Faults. k counts Send calls from 1 after the last ClearLog (or construction).
    void FailRequestAt(int k, uint32_t code);        // the k-th Send returns code
    void ReadBackAt(int k, uint8_t value);           // the k-th Send, a ReadConfig, answers B3 = value
    void FailInit(uint32_t code) { initResult_ = code; }
    void FailSetConfig(uint32_t code) { setConfigResult_ = code; }
    void FailLoad(bool fail) { failLoad_ = fail; }           // Load returns nullptr
    void OmitExport(const std::string& suffix) { omitted_ = suffix; }  // e.g. "_GetConfig"
    void SetDelayMs(int ms) { delayMs_ = ms; }               // each Send sleeps this long

    // Libraries loaded and not unloaded.
    int LoadedCount() const { return loaded_; }
    uint32_t CurrentHandle() const { return handle_; }

private:
    friend struct InProcessEntryPoints;
    sim::ModuleModel model_;
    std::vector<Call> calls_;
    std::vector<sim::Request> requests_;
    std::vector<std::pair<int, uint32_t>> failures_;
    std::vector<std::pair<int, uint8_t>> readBacks_;
    int sends_ = 0;
    uint32_t initResult_ = 0;
    uint32_t setConfigResult_ = 0;
    bool failLoad_ = false;
    std::string omitted_;
    int delayMs_ = 0;
    int loaded_ = 0;
    uint32_t handle_ = 0;
    uint32_t nextHandle_ = 1;
    uint8_t loadedKind_ = 0;
};
