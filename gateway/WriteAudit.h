#pragma once
// The audit of the gateway's writes: every write a client asks for, on the plain port or the
// TLS port, one line in the log (the journal under systemd) with who asked, what and how it
// ended, and with --audit the same as a line of JSON appended to a file.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ctl {

struct AuditedWrite {
    enum class Outcome { Written, Refused, Failed };

    std::string Client;  // its address and port
    bool Tls = false;
    std::string Subject;              // the client certificate's subject (TLS)
    std::optional<std::string> Role;  // the role it carries, if any (TLS)
    uint8_t Unit = 0;
    uint32_t Mask = 0;    // the outputs the request sets
    uint32_t Values = 0;  // what it sets them to (only the bits of Mask)
    Outcome Result = Outcome::Written;
    std::string Detail;  // why it was refused or failed
};

// The log's line of `write` (without the time, which the log puts before every line).
std::string AuditLine(const AuditedWrite& write);
// The JSON object of `write` at `time`, on one line.
std::string AuditJson(const AuditedWrite& write, const std::string& time);

class WriteAudit {
  public:
    using Log = std::function<void(const std::string&)>;
    // Appends to `jsonFile` too unless it is empty; throws UsageError when it cannot be
    // opened.
    explicit WriteAudit(const std::string& jsonFile);
    ~WriteAudit();
    WriteAudit(const WriteAudit&) = delete;
    WriteAudit& operator=(const WriteAudit&) = delete;

    // The line to `log` and to the file; from any thread.
    void Record(const AuditedWrite& write, const Log& log);

  private:
    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
    bool failed_ = false;  // a failed append was said; the next are not
};

}  // namespace ctl
