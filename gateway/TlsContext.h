#pragma once
// The gateway's TLS side: its certificate and key, the CA its clients' certificates must be
// signed by, and the protocol's rules (TLS 1.2 and 1.3 only, forward-secret AEAD suites only,
// a client certificate required, no renegotiation, no compression, no session resumption).
// No key, passphrase or certificate content ever reaches a message: errors name the file and
// OpenSSL's reason only.
#include <string>

struct ssl_ctx_st;

namespace ctl {

struct TlsFiles {
    std::string Cert;            // the server's certificate (and any intermediates), PEM
    std::string Key;             // its private key, PEM
    std::string ClientCa;        // the CA certificates that sign the clients', PEM
    std::string PassphraseFile;  // the key's passphrase ("": the key is not encrypted)
};

class TlsContext {
  public:
    // Throws UsageError naming the file at fault and why.
    explicit TlsContext(const TlsFiles& files);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* Handle() const { return ctx_; }

  private:
    ssl_ctx_st* ctx_ = nullptr;
};

// Whether only its owner may read, write or run the file at `path` (as ssh asks of a key);
// otherwise the reason, with the command that puts it right, in `error`.
bool FileIsPrivate(const std::string& path, std::string& error);

// The reason of OpenSSL's latest failure on this thread (its library's words, never data),
// and the queue emptied; `fallback` when it holds none.
std::string OpenSslReason(const std::string& fallback);

}  // namespace ctl
