#pragma once
// What a client certificate says of its holder: its subject, and its role in the role
// extension (OID 1.3.6.1.4.1.50316.802.1, a UTF8String).
#include <string>

struct x509_st;

namespace ctl {

inline constexpr const char* kRoleOid = "1.3.6.1.4.1.50316.802.1";

enum class RoleFound {
    None,       // no role extension
    Role,       // one, holding a role
    Malformed,  // one that holds no UTF8String, an empty one, or more than one extension
};

RoleFound CertificateRole(x509_st* certificate, std::string& role);

// The subject in one line ("CN=op1,O=Plant"), as RFC 2253 writes it, control characters
// escaped.
std::string CertificateSubject(x509_st* certificate);

}  // namespace ctl
