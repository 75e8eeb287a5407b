/*
 * Decides the fate of each reply from a plan: a running count drives the every-N-th drops, the
 * listed drops and the corruption, while a seeded generator drives the random drops.
 */
#include "sim/Faults.h"

namespace sim {

FaultInjector::FaultInjector(const FaultPlan& plan) : plan_(plan), random_(plan.Seed) {}

// The random sequence starts over, but the reply count runs on, so DropReplies still counts from
// construction.
void FaultInjector::SetPlan(const FaultPlan& plan) {
    plan_ = plan;
    random_.seed(plan.Seed);
}

FaultDecision FaultInjector::Next() {
    ++replies_;
    FaultDecision decision;
    if (plan_.DropEvery != 0 && replies_ % plan_.DropEvery == 0) decision.Drop = true;
    if (plan_.DropReplies.count(replies_) != 0) decision.Drop = true;
    if (plan_.DropRate > 0) {
        // Drawn for every reply, so the sequence of drops depends on the seed alone.
        const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        if (draw < plan_.DropRate) decision.Drop = true;
    }
    if (plan_.CorruptEvery != 0 && replies_ % plan_.CorruptEvery == 0) decision.Corrupt = true;
    decision.DelayMs = plan_.DelayMs;
    decision.Address = plan_.ForeignAddress;
    return decision;
}

}  // namespace sim
