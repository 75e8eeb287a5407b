#pragma once
// serve --check-tls: the gateway's TLS files as a technician made them, checked before they
// are used: each certificate's dates, the key's file and that it belongs to the certificate,
// the CA and whether it signed the server's certificate, and a client's certificate with its
// chain and its role.
#include <string>
#include <vector>

#include "gateway/ClientRoles.h"
#include "gateway/TlsContext.h"

namespace ctl {

struct TlsFinding {
    enum class Kind { Good, Warning, Problem };
    Kind Is = Kind::Good;
    std::string Text;
};

// The files of `files` that are named ("" for one not given), and `clientCert` when named.
std::vector<TlsFinding> CheckTlsFiles(const TlsFiles& files, const std::string& clientCert,
                                      const ClientRoles& roles);

}  // namespace ctl
