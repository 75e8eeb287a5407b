/*
 * Drives a server-side OpenSSL connection over a descriptor the caller owns. Handshake, Read and
 * Write each make one OpenSSL call and hand any result short of success to Outcome, which turns it
 * into an Io value and an error text. The handshake has to reach Done before Identity() is
 * complete. A fatal error sets broken_, which together with established_ decides whether Shutdown
 * may still send anything.
 */
#include "gateway/TlsConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "gateway/CertificateRole.h"
#include "gateway/TlsContext.h"
#include "service/Errors.h"
#include "service/MessageText.h"

namespace ctl {

TlsConnection::TlsConnection(ssl_ctx_st* context, int fd) {
    ssl_ = SSL_new(context);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
        // SSL_free accepts null, so one path serves both failures. The destructor does not run
        // after a throwing constructor, so ssl_ must be freed here.
        SSL_free(ssl_);
        ERR_clear_error();
        throw Failure(Tr("cannot set up TLS"));
    }
    SSL_set_accept_state(ssl_);
}

TlsConnection::~TlsConnection() {
    SSL_free(ssl_);
}

// SSL_get_error also looks at the thread's error queue, so every caller empties the queue before
// its OpenSSL call; a stale entry would turn a plain WantRead into a failure.
TlsConnection::Io TlsConnection::Outcome(int result, std::string& error) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            return Io::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Io::WantWrite;
        case SSL_ERROR_ZERO_RETURN:
            // The client closed in good order: broken_ stays false, so Shutdown can still answer
            // with its own notification.
            return Io::Closed;
        case SSL_ERROR_SYSCALL: {
            broken_ = true;
            // Saved before any further call can change errno.
            const int cause = errno;
            ERR_clear_error();
            // An end of the stream without a close notification, or a reset: the client went.
            if (result == 0 || cause == 0 || cause == ECONNRESET || cause == EPIPE)
                return Io::Closed;
            error = std::strerror(cause);
            return Io::Failed;
        }
        default: {
            broken_ = true;
            const long verified = SSL_get_verify_result(ssl_);
            error = OpenSslReason(Tr("a TLS protocol error"));
            // The certificate's own fault says more than "certificate verify failed".
            if (!established_ && verified != X509_V_OK)
                error = Format(Tr("%s: %s"), {error, X509_verify_cert_error_string(verified)});
            return Io::Failed;
        }
    }
}

TlsConnection::Io TlsConnection::Handshake(std::string& error) {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    if (result != 1) return Outcome(result, error);
    // Set before the certificate is looked at, so the refusal below needs broken_ to keep Shutdown
    // silent.
    established_ = true;
    X509* peer = SSL_get1_peer_certificate(ssl_);
    if (peer == nullptr) {  // not with SSL_VERIFY_FAIL_IF_NO_PEER_CERT; refused all the same
        broken_ = true;
        error = Tr("the client sent no certificate");
        return Io::Failed;
    }
    identity_.Subject = CertificateSubject(peer);
    std::string role;
    switch (CertificateRole(peer, role)) {
        case RoleFound::Role:
            identity_.Role = role;
            break;
        case RoleFound::Malformed:
            identity_.RoleMalformed = true;
            break;
        case RoleFound::None:
            break;
    }
    // SSL_get1_peer_certificate hands over a reference of its own, which is released here.
    X509_free(peer);
    identity_.Protocol = SSL_get_version(ssl_);
    identity_.Suite = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl_));
    return Io::Done;
}

TlsConnection::Io TlsConnection::Read(uint8_t* into, std::size_t room, std::size_t& got,
                                      std::string& error) {
    readWantsWrite_ = false;
    ERR_clear_error();
    // OpenSSL takes the length as an int, so a larger room is capped and the caller reads again
    // for the rest.
    const int result = SSL_read(ssl_, into, static_cast<int>(std::min<std::size_t>(room, INT_MAX)));
    if (result > 0) {
        got = static_cast<std::size_t>(result);
        return Io::Done;
    }
    const Io io = Outcome(result, error);
    readWantsWrite_ = io == Io::WantWrite;
    return io;
}

TlsConnection::Io TlsConnection::Write(const uint8_t* data, std::size_t size, std::size_t& sent,
                                       std::string& error) {
    ERR_clear_error();
    const int result =
        SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (result > 0) {
        sent = static_cast<std::size_t>(result);
        return Io::Done;
    }
    // After WantRead or WantWrite the same bytes must be offered again: OpenSSL may already hold a
    // record made from them.
    return Outcome(result, error);
}

bool TlsConnection::Pending() const {
    // Decrypted bytes, or bytes read ahead from the socket and not yet decrypted.
    return SSL_has_pending(ssl_) == 1;
}

void TlsConnection::Shutdown() {
    if (!established_ || broken_) return;
    ERR_clear_error();
    // One call sends the notification without waiting for the client's; the result is ignored
    // because the connection ends either way.
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace ctl
