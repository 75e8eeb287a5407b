#pragma once
// Who may reach the gateway and what they may do: the TLS port with its certificates and the
// roles of its clients, the clients let in on the plain port, and the audit of every write.
#include <memory>
#include <optional>

#include "gateway/AllowList.h"
#include "gateway/ClientRoles.h"
#include "gateway/TcpConnections.h"

namespace ctl {

class TlsContext;
class WriteAudit;

struct GatewaySecurity {
    bool PlainTcp = true;                   // serve the plain port (ServeSettings::Where)
    std::optional<Listen> TlsWhere;         // serve the TLS port too, here
    std::shared_ptr<const TlsContext> Tls;  // its certificates (set with TlsWhere)
    ClientRoles Roles;                      // what the TLS clients' roles may write
    AllowList Allow;                        // the plain port's clients (empty: everyone)
    std::shared_ptr<WriteAudit> Audit;      // the audit of writes (null: the log only)
};

}  // namespace ctl
