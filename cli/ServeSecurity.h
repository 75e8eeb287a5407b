#pragma once
// serve's options of who may reach the gateway and what they may do: the TLS port with its
// files, the roles, the plain port's allowed clients, the audit; and --check-tls.
#include <iosfwd>
#include <string>

#include "cli/Arguments.h"

namespace ctl {

struct ServeSettings;
struct Listen;

// PORT, IPV4:PORT or [IPV6]:PORT, the value of `option`; throws UsageError naming it.
Listen ParseListen(const std::string& text, const std::string& option);

// Whether `listen` is a loopback address (127.0.0.0/8, ::1): only this host reaches it.
bool IsLoopback(const Listen& listen);

// The security options into `settings` (its Where and Writable already set); the TLS files
// are read here, before any link is opened. Throws UsageError.
void ParseSecurityOptions(const CommandArguments& args, ServeSettings& settings);

// serve --check-tls: a line a finding on `out`; the exit code (1 when a problem was found).
int RunCheckTls(const CommandArguments& args, std::ostream& out);

}  // namespace ctl
