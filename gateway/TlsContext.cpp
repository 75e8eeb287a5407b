#include "gateway/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gateway/TlsKey.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// TLS 1.2: ECDHE key exchange with AES-GCM, with an ECDSA or an RSA certificate; no suite
// without forward secrecy, without encryption or with CBC.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384";
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
// A client's chain: its certificate, at most a few intermediates, the CA.
constexpr int kVerifyDepth = 4;

}  // namespace

std::string OpenSslReason(const std::string& fallback) {
    unsigned long last = 0;
    while (const unsigned long code = ERR_get_error()) last = code;
    if (last == 0) return fallback;
    const char* reason = ERR_reason_error_string(last);
    return reason != nullptr ? reason : fallback;
}

bool FileIsPrivate(const std::string& path, std::string& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        error = Format(Tr("cannot read %s: %s"), {path, std::strerror(errno)});
        return false;
    }
    const unsigned others = status.st_mode & (S_IRWXG | S_IRWXO);
    if (others == 0) return true;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = Format(Tr("%s may be read by others than its owner (mode %s): chmod 600 %s"),
                   {path, mode, path});
    return false;
}

TlsContext::TlsContext(const TlsFiles& files) {
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr) throw Failure(Tr("cannot set up TLS"));
    // From here a throw must free the context.
    struct Guard {
        SSL_CTX*& Ctx;
        bool Done = false;
        ~Guard() {
            if (!Done) {
                SSL_CTX_free(Ctx);
                Ctx = nullptr;
            }
        }
    } guard{ctx_};

    if (SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx_, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx_, kTls12Suites) != 1 ||
        SSL_CTX_set_ciphersuites(ctx_, kTls13Suites) != 1 ||
        SSL_CTX_set1_groups_list(ctx_, kGroups) != 1)
        throw Failure(Format(Tr("cannot set up TLS: %s"), {OpenSslReason("")}));
    // A client that goes without its close notification has merely gone: every Modbus frame
    // says its own length, so no cut-off reply can pass for a whole one.
    SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                                  SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_TICKET |
                                  SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Every connection proves itself with its certificate again: no session is resumed.
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx_, 0);
    // A reply is sent in pieces as the socket takes them, from a buffer that may move.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A record's header and body in one read from the socket, not two.
    SSL_CTX_set_read_ahead(ctx_, 1);

    if (SSL_CTX_use_certificate_chain_file(ctx_, files.Cert.c_str()) != 1)
        throw UsageError(Format(Tr("serve --cert: cannot use %s: %s"),
                                {files.Cert, OpenSslReason(Tr("no certificate in PEM"))}));
    EVP_PKEY* key = LoadPrivateKey(files.Key, files.PassphraseFile);
    const int used = SSL_CTX_use_PrivateKey(ctx_, key);
    EVP_PKEY_free(key);
    if (used != 1 || SSL_CTX_check_private_key(ctx_) != 1) {
        ERR_clear_error();
        throw UsageError(Format(Tr("serve --key: the key of %s does not belong to the "
                                   "certificate of %s"),
                                {files.Key, files.Cert}));
    }

    if (SSL_CTX_load_verify_locations(ctx_, files.ClientCa.c_str(), nullptr) != 1)
        throw UsageError(Format(Tr("serve --client-ca: cannot use %s: %s"),
                                {files.ClientCa, OpenSslReason(Tr("no certificate in PEM"))}));
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(files.ClientCa.c_str());
    if (names == nullptr)
        throw UsageError(
            Format(Tr("serve --client-ca: %s holds no CA certificate"), {files.ClientCa}));
    SSL_CTX_set_client_CA_list(ctx_, names);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    SSL_CTX_set_verify_depth(ctx_, kVerifyDepth);
    ERR_clear_error();
    guard.Done = true;
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
}

}  // namespace ctl
