// Built with the gateway only (RQ_GATEWAY).
#ifdef RQ_HAVE_GATEWAY
#include "cli/ServeSecurity.h"

#include <arpa/inet.h>

#include <ostream>

#include "gateway/Server.h"
#include "gateway/TlsCheck.h"
#include "gateway/TlsContext.h"
#include "gateway/WriteAudit.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// The options that only the TLS port (or its check) takes.
constexpr const char* kTlsFileOptions[] = {"--cert", "--key", "--key-passphrase-file",
                                           "--client-ca", "--roles"};

// An option that is not given becomes an empty string, which RunCheckTls takes as nothing to
// check. Serving and checking both collect their files here.
TlsFiles FilesOf(const CommandArguments& args) {
    TlsFiles files;
    files.Cert = args.Value("--cert").value_or("");
    files.Key = args.Value("--key").value_or("");
    files.ClientCa = args.Value("--client-ca").value_or("");
    files.PassphraseFile = args.Value("--key-passphrase-file").value_or("");
    return files;
}

// Without --roles the result is a default ClientRoles with nothing loaded.
ClientRoles RolesOf(const CommandArguments& args) {
    ClientRoles roles;
    if (args.Has("--roles")) roles.Load(*args.Value("--roles"));
    return roles;
}

}  // namespace

// Only numeric addresses can count as loopback: inet_pton resolves no names, so "localhost" gives
// false. For the caller false is the stricter answer, since writable plain TCP then needs --allow.
bool IsLoopback(const Listen& listen) {
    if (listen.Ipv6) {
        in6_addr a6{};
        return inet_pton(AF_INET6, listen.Address.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
    }
    in_addr a4{};
    return inet_pton(AF_INET, listen.Address.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

// Fills settings.Security and reads settings.Writable and settings.Where, so the caller must have
// set those two before the call. PlainTcp is set first because the --allow and --writable checks
// below depend on it.
void ParseSecurityOptions(const CommandArguments& args, ServeSettings& settings) {
    GatewaySecurity& security = settings.Security;
    security.PlainTcp = args.Has("--modbus-tcp");
    if (args.Has("--check-client"))
        throw UsageError(Tr("serve: --check-client goes with --check-tls"));
    if (args.Has("--modbus-tls")) {
        security.TlsWhere = ParseListen(*args.Value("--modbus-tls"), "--modbus-tls");
        // These three must be present before the context is built from them; --key-passphrase-file
        // and --roles remain optional.
        for (const char* needed : {"--cert", "--key", "--client-ca"})
            if (!args.Has(needed))
                throw UsageError(Format(Tr("serve: --modbus-tls needs %s FILE"), {needed}));
        security.Tls = std::make_shared<const TlsContext>(FilesOf(args));
        security.Roles = RolesOf(args);
    } else {
        // Without the TLS port these files would have no effect, so naming one is an error.
        for (const char* option : kTlsFileOptions)
            if (args.Has(option))
                throw UsageError(
                    Format(Tr("serve: %s is for --modbus-tls, which is not given"), {option}));
    }
    // --allow may be repeated, and each value adds to the same list. The list must be complete
    // before the loopback check below asks whether it is empty.
    for (const std::string& cidr : args.Values("--allow")) {
        if (!security.PlainTcp)
            throw UsageError(
                Tr("serve: --allow is for the clients of --modbus-tcp, which is not "
                   "given (the TLS port takes the clients of --client-ca)"));
        std::string error;
        if (!security.Allow.Add(cidr, error)) throw UsageError("serve --allow: " + error);
    }
    // Plain Modbus TCP says nothing of who asks: written outputs open to a network need its
    // clients named.
    if (security.PlainTcp && settings.Writable && security.Allow.Empty() &&
        !IsLoopback(settings.Where))
        throw UsageError(Format(
            Tr("serve: --writable on %s lets anyone who reaches it switch the outputs: name the "
               "clients that may with --allow CIDR, or serve writes in TLS (--modbus-tls)"),
            {settings.Where.Ipv6 ? "[" + settings.Where.Address + "]" : settings.Where.Address}));
    // Without --audit, this function leaves security.Audit as it was.
    if (args.Has("--audit")) {
        const std::string path = *args.Value("--audit");
        // "-" is refused, so the audit cannot be pointed at standard output by that convention.
        if (path.empty() || path == "-") throw UsageError(Tr("--audit needs the name of a file"));
        security.Audit = std::make_shared<WriteAudit>(path);
    }
}

// Prints one line for each finding and returns the exit code; wrong options throw before anything
// is printed.
int RunCheckTls(const CommandArguments& args, std::ostream& out) {
    for (const char* option : {"--modbus-tcp", "--modbus-tls", "--writable", "--inventory"})
        if (args.Has(option))
            throw UsageError(
                Format(Tr("serve --check-tls checks files and serves nothing: %s is not for it"),
                       {option}));
    const TlsFiles files = FilesOf(args);
    const std::string client = args.Value("--check-client").value_or("");
    // A passphrase file or roles alone are not enough to start a check, since they only accompany
    // the other files.
    if (files.Cert.empty() && files.Key.empty() && files.ClientCa.empty() && client.empty())
        throw UsageError(
            Tr("serve --check-tls needs the files to check: --cert, --key, "
               "--client-ca, --check-client"));
    // One problem is enough to fail the run, yet the loop goes on so that the remaining findings
    // are printed as well. Warnings leave the result alone: two good findings and a warning still
    // return kExitOk.
    bool problem = false;
    for (const TlsFinding& finding : CheckTlsFiles(files, client, RolesOf(args))) {
        switch (finding.Is) {
            case TlsFinding::Kind::Good:
                out << Format(Tr("good: %s"), {finding.Text}) << '\n';
                break;
            case TlsFinding::Kind::Warning:
                out << Format(Tr("warning: %s"), {finding.Text}) << '\n';
                break;
            case TlsFinding::Kind::Problem:
                out << Format(Tr("problem: %s"), {finding.Text}) << '\n';
                problem = true;
                break;
        }
    }
    return problem ? kExitFailure : kExitOk;
}

}  // namespace ctl

#endif
