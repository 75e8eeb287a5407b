#pragma once
// What the role in a client's certificate may do on the gateway's TLS port. A role reads, or
// writes too: all 32 outputs or only the coils listed for it. Without a roles file, "Operator"
// writes every output and any other role reads; a certificate without a role reads, whatever
// the file says.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ctl {

class ClientRoles {
  public:
    // The rights without a roles file.
    ClientRoles();

    // The roles file's text: one role a line, "NAME read", "NAME write" or
    // "NAME write COILS" (COILS: "3", "0-7", "0-7,12"); '#' starts a comment. Roles it does
    // not name read. False with the line at fault in `error`.
    bool Parse(const std::string& text, std::string& error);
    // Parse() of the file at `path`; throws UsageError naming the file and what is wrong.
    void Load(const std::string& path);

    // Whether a client of `role` (none: a certificate without the role) may set the outputs
    // of `mask`.
    bool MayWrite(const std::optional<std::string>& role, uint32_t mask) const;
    // The coils `role` may write (0: it reads only).
    uint32_t WritableCoils(const std::optional<std::string>& role) const;

  private:
    std::map<std::string, uint32_t> writers_;  // a role and the coils it may write
};

// "0-3,7": the coils of `mask`, as a roles file lists them; "none" for 0.
std::string CoilList(uint32_t mask);

}  // namespace ctl
