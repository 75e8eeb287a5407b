#pragma once
// Faults that rq270-sim injects into its replies.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace sim {

struct FaultPlan {
    uint32_t DropEvery = 0;                 // drop every N-th reply (0: none)
    std::set<uint64_t> DropReplies;         // and these replies, counted from 1
    double DropRate = 0;                    // or drop each reply with this probability
    uint32_t Seed = 1;                      // of the random drops
    uint32_t DelayMs = 0;                   // send every reply this late
    uint32_t CorruptEvery = 0;              // spoil the CRC of every N-th reply (0: none)
    std::optional<uint8_t> ForeignAddress;  // answer every request under this address
    // Configuration bytes that read back as the value given, whatever was written: a
    // defective cell, which a write-and-verify must catch.
    std::map<uint8_t, uint8_t> StuckConfig;
    // Configuration bytes that hold a written byte for its read-back only and then fall to
    // the value given: a cell that does not keep what it took, which only a later read shows.
    std::map<uint8_t, uint8_t> FadingConfig;
};

// What happens to one reply.
struct FaultDecision {
    bool Drop = false;
    bool Corrupt = false;
    uint32_t DelayMs = 0;
    std::optional<uint8_t> Address;  // the address the reply carries instead of the module's
};

class FaultInjector {
  public:
    explicit FaultInjector(const FaultPlan& plan);
    // The fate of the next reply; replies are counted from 1.
    FaultDecision Next();
    void SetPlan(const FaultPlan& plan);
    const FaultPlan& Plan() const { return plan_; }

  private:
    FaultPlan plan_;
    uint64_t replies_ = 0;
    std::mt19937 random_;
};

}  // namespace sim
