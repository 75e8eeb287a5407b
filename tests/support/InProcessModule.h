#pragma once
// A module inside the test process: it installs itself as the adapter's library loader and
// hands out the seven entry points of an interface library, which answer from a
// sim::ModuleModel. It records every library call and every request record, and injects
// faults on request. One instance at a time.
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "link/Txxx417.h"
#include "sim/ModuleModel.h"

class InProcessModule : public rqlink::LibraryLoader {
  public:
    InProcessModule();
    ~InProcessModule() override;  // restores the file loader

    sim::ModuleModel& Model() { return model_; }

    // The loader: the five library file names, each giving the seven exports of its kind.
    void* Load(const std::string& fileName) override;
    void* Symbol(void* module, const std::string& exportName) override;
    void Unload(void* module) override;

    // Library calls in order:
    //   {"Load", {kind}}        also when FailLoad makes it fail; {} for a file of no kind
    //   {"Unload", {kind}}
    //   {"Init", {value}}       kinds 0 and 1: word 0 of the parameter block
    //   {"Init", {}}            kinds 2 and 3
    //   {"Init", {port, timeout}}  kind 4: words 1 and 2; the IP text is in InitIpText()
    //   {"SetConfig", {handle, speed, time, mode}}
    //   {"Send", {handle}}      the request itself goes to Requests() (a known handle only)
    //   {"Done", {handle}}      the handle as passed in; Done sets the variable to 0
    //   {"Error", {code}}       fills the array with drivers::ResultText(code)
    //   {"Version", {}}, {"GetConfig", {handle}}
    // Init hands out small non-zero handles 1, 2, ...; SetConfig, Send and Done return
    // drivers::rcInvalidHandle for any other handle than the one Init gave last. Send answers
    // drivers::rcTimeout when the model does not answer (another address) and
    // drivers::rcRefused when it refuses; a failure is both returned and put in the result word.
    struct Call {
        std::string Name;
        std::vector<uint32_t> Args;
        bool operator==(const Call& o) const { return Name == o.Name && Args == o.Args; }
        // A failed check shows "Send(1)", not the object's bytes.
        friend void PrintTo(const Call& c, std::ostream* out) {
            *out << c.Name << '(';
            for (size_t i = 0; i < c.Args.size(); ++i) *out << (i == 0 ? "" : ", ") << c.Args[i];
            *out << ')';
        }
    };
    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<std::string> CallNames() const;
    // Request records the module received, in order (also those answered with a fault).
    const std::vector<sim::Request>& Requests() const { return requests_; }
    // Export names the adapter asked for, in order.
    const std::vector<std::string>& Lookups() const { return lookups_; }
    // The IP text that the last Init of kind 4 found through its parameter block.
    const std::string& InitIpText() const { return initIpText_; }
    void ClearLog();

    // Faults. k counts Send calls from 1 after the last ClearLog (or construction).
    void FailRequestAt(int k, uint32_t code);  // the k-th Send returns code
    void ReadBackAt(int k, uint8_t value);     // the k-th Send, a ReadConfig, answers B3 = value
    void LoseReplyAt(int k);  // the k-th Send reaches the model, its reply is lost (a timeout)
    void FailInit(uint32_t code) { initResult_ = code; }
    void FailSetConfig(uint32_t code) { setConfigResult_ = code; }
    void FailLoad(bool fail) { failLoad_ = fail; }                     // Load returns nullptr
    void OmitExport(const std::string& suffix) { omitted_ = suffix; }  // e.g. "_GetConfig"
    void SetDelayMs(int ms) { delayMs_ = ms; }                         // each Send sleeps this long

    // Libraries loaded and not unloaded.
    int LoadedCount() const { return loaded_; }
    uint32_t CurrentHandle() const { return handle_; }

  private:
    friend struct InProcessEntryPoints;
    sim::ModuleModel model_;
    std::vector<Call> calls_;
    std::vector<sim::Request> requests_;
    std::vector<std::string> lookups_;
    std::string initIpText_;
    uint32_t speed_ = 0, timeMs_ = 0, mode_ = 0;  // as SetConfig last set them
    std::vector<std::pair<int, uint32_t>> failures_;
    std::vector<std::pair<int, uint8_t>> readBacks_;
    std::set<int> lostReplies_;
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
