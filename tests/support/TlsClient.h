#pragma once
// A blocking Modbus TCP client in TLS on loopback, with a client certificate: for the
// gateway's tests of the handshake and for its benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class TlsClient {
  public:
    TlsClient() = default;
    ~TlsClient() { Close(); }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // Connects to 127.0.0.1:`port` and shakes hands with the certificate and key (none when
    // empty), trusting the server's certificate when `ca` signed it. False with the reason
    // in Error(); under TLS 1.3 a refused client certificate shows only at the first read.
    // `version`: TLS1_2_VERSION to offer no more than TLS 1.2 (0: the newest).
    bool Connect(int port, const std::string& cert, const std::string& key, const std::string& ca,
                 int version = 0) {
        Close();
        context_ = SSL_CTX_new(TLS_client_method());
        if (context_ == nullptr) return Fail("no context");
        if (version != 0) SSL_CTX_set_max_proto_version(context_, version);
        SSL_CTX_set_read_ahead(context_, 1);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_load_verify_locations(context_, ca.c_str(), nullptr) != 1)
            return Fail("the CA file");
        if (!cert.empty() &&
            (SSL_CTX_use_certificate_chain_file(context_, cert.c_str()) != 1 ||
             SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1))
            return Fail("the client certificate");
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval wait{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return Fail("connect");
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        SSL_set1_host(ssl_, "127.0.0.1");
        if (SSL_connect(ssl_) != 1) return Fail("handshake");
        return true;
    }

    // Sends `request` and reads a reply of `count` bytes; fewer when the server closed or
    // refused.
    std::vector<uint8_t> Ask(const std::vector<uint8_t>& request, std::size_t count) {
        std::vector<uint8_t> reply;
        if (ssl_ == nullptr) return reply;
        if (SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0) {
            Fail("write");
            return reply;
        }
        reply.resize(count);
        std::size_t got = 0;
        while (got < count) {
            const int n = SSL_read(ssl_, reply.data() + got, static_cast<int>(count - got));
            if (n <= 0) {
                Fail("read");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        reply.resize(got);
        return reply;
    }

    const std::string& Error() const { return error_; }

    void Close() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        if (fd_ >= 0) close(fd_);
        if (context_ != nullptr) SSL_CTX_free(context_);
        ssl_ = nullptr;
        fd_ = -1;
        context_ = nullptr;
    }

  private:
    bool Fail(const std::string& where) {
        char text[256] = "";
        const unsigned long code = ERR_get_error();
        if (code != 0) ERR_error_string_n(code, text, sizeof text);
        ERR_clear_error();
        error_ = where + ": " + text;
        return false;
    }

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::string error_;
};

}  // namespace test_support
