/*
 * Checks a TLS setup before it is used: the server's certificate and key, the CA file for clients
 * and, when given, one client's certificate with the role it carries. CheckTlsFiles walks these in
 * that order and collects findings instead of stopping at the first problem. Later steps build on
 * earlier ones: the key is compared with the server certificate already read, and both chain
 * checks need the store filled from the CA file. The helpers append to the same list. OpenSSL's
 * per-thread error queue is shared by them all, so they clear it behind themselves.
 */
#include "gateway/TlsCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "gateway/CertificateRole.h"
#include "gateway/TlsKey.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

using Kind = TlsFinding::Kind;

// A certificate's end this close is worth a warning: time to make the next one.
constexpr int kSoonDays = 30;
constexpr int kMinRsaBits = 2048;

// Lets unique_ptr release a certificate through OpenSSL, so early returns need no cleanup of their
// own.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// Every certificate of a PEM file; empty with the reason in `error` when there is none.
std::vector<Certificate> ReadCertificates(const std::string& path, std::string& error) {
    std::vector<Certificate> certificates;
    // Errors queued by earlier calls must not be taken for the reason this file cannot be opened.
    ERR_clear_error();
    BIO* in = BIO_new_file(path.c_str(), "r");
    if (in == nullptr) {
        error = OpenSslReason(Tr("cannot be read"));
        return certificates;
    }
    while (X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) certificates.emplace_back(x);
    BIO_free(in);
    // The loop ends on a failed read, and even a plain end of file queues an error. That one is
    // expected, so it is dropped, and an empty result is what decides whether the file was of use.
    ERR_clear_error();
    if (certificates.empty()) error = Tr("holds no certificate in PEM");
    return certificates;
}

std::string TimeText(const ASN1_TIME* time) {
    tm parts{};
    // ASN1_TIME_to_tm yields UTC, which is why the text can name that zone without converting.
    if (ASN1_TIME_to_tm(time, &parts) != 1) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// The dates of the certificate `what` names.
void CheckDates(X509* x, const std::string& what, std::vector<TlsFinding>& out) {
    // Each path out of here adds exactly one finding, the first that applies: not yet valid,
    // expired, ending soon, or good. Both dates belong to the certificate and are not freed here.
    const ASN1_TIME* from = X509_get0_notBefore(x);
    const ASN1_TIME* until = X509_get0_notAfter(x);
    if (X509_cmp_current_time(from) > 0) {
        out.push_back(
            {Kind::Problem, Format(Tr("%s is not valid before %s"), {what, TimeText(from)})});
        return;
    }
    if (X509_cmp_current_time(until) < 0) {
        out.push_back({Kind::Problem, Format(Tr("%s expired on %s"), {what, TimeText(until)})});
        return;
    }
    int days = 0;
    int seconds = 0;
    // The null start stands for the current time, and days counts whole days only. With 29 days
    // and 23 hours left it is 29 and warns; with 30 days and 1 hour it is 30 and passes. On the
    // last day the warning says 0 days.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, until) == 1 && days < kSoonDays) {
        out.push_back({Kind::Warning, Format(Tr("%s expires in %s days, on %s"),
                                             {what, std::to_string(days), TimeText(until)})});
        return;
    }
    out.push_back({Kind::Good, Format(Tr("%s is valid until %s"), {what, TimeText(until)})});
}

// The certificate's key: RSA of 2048 bits or more, or ECDSA on P-256 or P-384.
void CheckKeyType(X509* x, const std::string& what, std::vector<TlsFinding>& out) {
    // Only problems are reported: a suitable key adds nothing to the list. The key stays owned by
    // the certificate.
    EVP_PKEY* key = X509_get0_pubkey(x);
    if (key == nullptr) return;
    if (EVP_PKEY_is_a(key, "RSA")) {
        const int bits = EVP_PKEY_get_bits(key);
        // A key of 1024 bits is reported; one of exactly 2048 passes.
        if (bits < kMinRsaBits)
            out.push_back({Kind::Problem, Format(Tr("%s has an RSA key of %s bits: use 2048 or "
                                                    "more"),
                                                 {what, std::to_string(bits)})});
        return;
    }
    if (EVP_PKEY_is_a(key, "EC")) {
        char curve[64] = "";
        std::size_t length = 0;
        EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length);
        const std::string name = curve;
        // OpenSSL's own curve names are compared here: it calls P-256 prime256v1 and P-384
        // secp384r1.
        if (name != "prime256v1" && name != "secp384r1")
            out.push_back({Kind::Problem,
                           Format(Tr("%s has an EC key on %s: use P-256 or P-384"), {what, name})});
        return;
    }
    // An Ed25519 key, for one, ends up here.
    out.push_back({Kind::Problem, Format(Tr("%s has a key that is neither RSA nor EC"), {what})});
}

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

// Whether `x` (with the intermediates that follow it in `chain`) leads to a CA of `store`
// for `purpose`; the reason otherwise.
bool Verify(X509_STORE* store, X509* x, const std::vector<Certificate>& chain, int purpose,
            std::string& error) {
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    // Entry 0 is the leaf under test, so the intermediates start at 1. The stack only borrows the
    // pointers; chain must outlive the context.
    for (std::size_t n = 1; n < chain.size(); ++n) sk_X509_push(untrusted, chain[n].get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool good = false;
    if (context != nullptr && X509_STORE_CTX_init(context, store, x, untrusted) == 1) {
        // With the purpose set, a certificate meant for the other side of the connection fails
        // even if its signatures hold. Verification looks at the dates too, so an expired
        // certificate is reported both by CheckDates and here.
        X509_STORE_CTX_set_purpose(context, purpose);
        good = X509_verify_cert(context) == 1;
        // The reason is kept in the context, so it must be read before the context is freed.
        if (!good) error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
    } else {
        error = OpenSslReason(Tr("cannot be verified"));
    }
    X509_STORE_CTX_free(context);
    // sk_X509_free releases the stack alone; sk_X509_pop_free would free certificates that chain
    // still owns.
    sk_X509_free(untrusted);
    ERR_clear_error();
    return good;
}

}  // namespace

std::vector<TlsFinding> CheckTlsFiles(const TlsFiles& files, const std::string& clientCert,
                                      const ClientRoles& roles) {
    std::vector<TlsFinding> out;
    std::string error;

    // Stays empty when no certificate is named or none could be read; the key and chain steps
    // below test just that.
    std::vector<Certificate> server;
    if (!files.Cert.empty()) {
        server = ReadCertificates(files.Cert, error);
        if (server.empty()) {
            out.push_back({Kind::Problem, Format(Tr("--cert %s %s"), {files.Cert, error})});
        } else {
            const std::string what = Format(Tr("the server's certificate (\"%s\")"),
                                            {CertificateSubject(server.front().get())});
            CheckDates(server.front().get(), what, out);
            CheckKeyType(server.front().get(), what, out);
            // The extension limits use only when present: a certificate without extendedKeyUsage
            // passes, one listing clientAuth alone is reported.
            if ((X509_get_extension_flags(server.front().get()) & EXFLAG_XKUSAGE) != 0 &&
                (X509_get_extended_key_usage(server.front().get()) & XKU_SSL_SERVER) == 0)
                out.push_back(
                    {Kind::Problem, Format(Tr("%s is not for a TLS server (extendedKeyUsage lacks "
                                              "serverAuth)"),
                                           {what})});
        }
    }

    if (!files.Key.empty()) {
        try {
            EVP_PKEY* key = LoadPrivateKey(files.Key, files.PassphraseFile);
            if (!server.empty()) {
                // Compares the public half in the certificate with the key, so a mismatched pair
                // is found without a handshake.
                if (X509_check_private_key(server.front().get(), key) == 1)
                    out.push_back({Kind::Good, Format(Tr("the key of %s belongs to the "
                                                         "certificate of %s"),
                                                      {files.Key, files.Cert})});
                else
                    out.push_back({Kind::Problem, Format(Tr("the key of %s does not belong to "
                                                            "the certificate of %s"),
                                                         {files.Key, files.Cert})});
            } else {
                out.push_back({Kind::Good, Format(Tr("the key of %s is read"), {files.Key})});
            }
            EVP_PKEY_free(key);
            // A mismatch leaves an error queued, which must not leak into the reads that follow.
            ERR_clear_error();
        } catch (const UsageError& refused) {
            // A key that cannot be loaded becomes a finding, and the CA and client checks still
            // run.
            out.push_back({Kind::Problem, refused.what()});
        }
    }

    Store store(X509_STORE_new());
    // Means that at least one CA went into the store, not that its dates are good.
    bool haveCa = false;
    if (!files.ClientCa.empty()) {
        const std::vector<Certificate> cas = ReadCertificates(files.ClientCa, error);
        if (cas.empty())
            out.push_back(
                {Kind::Problem, Format(Tr("--client-ca %s %s"), {files.ClientCa, error})});
        for (const Certificate& ca : cas) {
            const std::string what = Format(Tr("the CA \"%s\""), {CertificateSubject(ca.get())});
            if (X509_check_ca(ca.get()) == 0) {
                out.push_back({Kind::Problem, Format(Tr("%s is no CA certificate "
                                                        "(basicConstraints lacks CA:TRUE)"),
                                                     {what})});
                // Only this entry is left out; other CAs in the same file still count.
                continue;
            }
            CheckDates(ca.get(), what, out);
            // The store takes its own reference, so the certificate outlives cas, which ends with
            // this block.
            X509_STORE_add_cert(store.get(), ca.get());
            haveCa = true;
        }
        ERR_clear_error();
    }
    if (haveCa && !server.empty()) {
        // A failure is only a warning here, since the server's certificate may come from a
        // different CA than the clients' do. The whole file is passed as chain, so intermediates
        // after the first certificate are used.
        if (Verify(store.get(), server.front().get(), server, X509_PURPOSE_SSL_SERVER, error))
            out.push_back({Kind::Good, Tr("the server's certificate is signed by the CA of "
                                          "--client-ca, which its clients then trust")});
        else
            out.push_back(
                {Kind::Warning, Format(Tr("the server's certificate does not verify against the CA "
                                          "of --client-ca (%s): its clients must trust the CA that "
                                          "signed it"),
                                       {error})});
    }

    if (!clientCert.empty()) {
        const std::vector<Certificate> client = ReadCertificates(clientCert, error);
        if (client.empty()) {
            out.push_back({Kind::Problem, Format(Tr("--check-client %s %s"), {clientCert, error})});
            // Nothing below can be judged without the certificate, so the findings so far are
            // returned.
            return out;
        }
        X509* x = client.front().get();
        const std::string what =
            Format(Tr("the client's certificate (\"%s\")"), {CertificateSubject(x)});
        CheckDates(x, what, out);
        CheckKeyType(x, what, out);
        // A missing CA is reported but does not end the check: the role is still read below. A
        // role finding therefore says nothing about whether the handshake would succeed.
        if (!haveCa) {
            out.push_back({Kind::Problem, Tr("--check-client needs --client-ca, the CA that "
                                             "signs the clients' certificates")});
        } else if (Verify(store.get(), x, client, X509_PURPOSE_SSL_CLIENT, error)) {
            out.push_back(
                {Kind::Good, Format(Tr("%s is signed by the CA of --client-ca"), {what})});
        } else {
            out.push_back(
                {Kind::Problem, Format(Tr("%s is refused at the handshake: %s"), {what, error})});
        }
        std::string role;
        switch (CertificateRole(x, role)) {
            case RoleFound::Role: {
                // A result of 0 means the role may write no coil, so a role without write rights
                // is still a good finding.
                const uint32_t coils = roles.WritableCoils(role);
                out.push_back(
                    {Kind::Good,
                     coils == 0 ? Format(Tr("its role is \"%s\": it reads only"), {Printable(role)})
                                : Format(Tr("its role is \"%s\": it may write coils %s"),
                                         {Printable(role), CoilList(coils)})});
                break;
            }
            case RoleFound::None:
                out.push_back(
                    {Kind::Warning,
                     Format(Tr("it has no role extension (%s): it reads only"), {kRoleOid})});
                break;
            // Access is the same as with no role at all, yet this is a problem rather than a
            // warning: the extension is there but cannot be used.
            case RoleFound::Malformed:
                out.push_back({Kind::Problem,
                               Format(Tr("its role extension (%s) holds no UTF8String role: it "
                                         "reads only"),
                                      {kRoleOid})});
                break;
        }
    }
    return out;
}

}  // namespace ctl
