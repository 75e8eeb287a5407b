/*
 * Holds back a close requested under a running handler until its Scope ends.
 */
#include "ui/BusyGuard.h"

bool BusyGuard::HoldClose(int result) {
    if (!busy_) {
        pending_.reset();
        return false;
    }
    if (!pending_) pending_ = result;
    return true;
}

BusyGuard::Scope::~Scope() {
    // Cleared before closeNow_ runs, so a HoldClose reached from there lets the close through.
    guard_.busy_ = false;
    if (!guard_.pending_) return;
    const int result = *guard_.pending_;
    guard_.pending_.reset();
    if (guard_.closeNow_) guard_.closeNow_(result);
}
