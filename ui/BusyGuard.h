#pragma once
// A window whose handler lets the event loop run (between two module requests) could be asked
// to close, and be destroyed, under that handler. The guard marks a handler as running; a
// window that defers a close asked for meanwhile (HoldClose in its done()) has it carried out
// when the handler has returned, a window that refuses it asks Busy().
#include <functional>
#include <optional>
#include <utility>

class BusyGuard {
  public:
    // `closeNow` carries out a close that was held; none for a window that never holds one.
    explicit BusyGuard(std::function<void(int)> closeNow = nullptr)
        : closeNow_(std::move(closeNow)) {}
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    bool Busy() const { return busy_; }
    bool ClosePending() const { return pending_.has_value(); }
    // For a window's done(): true while a handler runs, and the close (the first one asked
    // for) is then held until it ends; false when the window may close now.
    bool HoldClose(int result);

    // Marks a handler as running for its lifetime; at its end a held close is carried out.
    class Scope {
      public:
        explicit Scope(BusyGuard& guard) : guard_(guard) { guard_.busy_ = true; }
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        BusyGuard& guard_;
    };

  private:
    std::function<void(int)> closeNow_;
    bool busy_ = false;
    std::optional<int> pending_;
};
