#pragma once
// The configuration memory, a job of the link's thread: reading bytes of it, and writing and
// verifying them under the module's write lock with the write's record in the log of writes.
#include <atomic>
#include <cstdint>
#include <vector>

#include "link/ConfigMemory.h"
#include "link/ConfigTransfer.h"

namespace studio {

class LinkWorker;

// Makes its requests through the worker's link and speaks through the worker's signals.
class ConfigJob {
  public:
    explicit ConfigJob(LinkWorker& worker) : worker_(worker) {}

    // The configuration memory at `addresses`, one byte a request, into ConfigRead.
    void Read(const std::vector<uint8_t>& addresses);
    // Writes and verifies the bytes of `image` at `addresses` in order, each read back at
    // once; stops at the first failure or mismatch, or after the item under way once Stop
    // was called. ConfigWritten says how far it got.
    void Write(const rqlink::ConfigImage& image, const std::vector<uint8_t>& addresses);
    // Called from any thread.
    void Stop() { stop_ = true; }

  private:
    void Unfinished(const rqlink::ConfigImage& image, const std::vector<rqlink::ConfigByte>& bytes,
                    const rqlink::TransferEnd& end);

    LinkWorker& worker_;
    std::atomic<bool> stop_{false};
};

}  // namespace studio
