#pragma once
// One TLS connection of the gateway on a non-blocking socket: the handshake and the reads and
// writes each go as far as the socket lets them and say what they wait for, so the one thread
// that serves every client never waits on this one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace ctl {

// Who is at the other end, as its certificate says.
struct ClientIdentity {
    std::string Subject;
    std::optional<std::string> Role;  // none without the role extension
    bool RoleMalformed = false;       // an extension that holds no role (it reads only)
    std::string Protocol;             // "TLSv1.3"
    std::string Suite;                // "TLS_AES_128_GCM_SHA256"
};

class TlsConnection {
  public:
    enum class Io {
        Done,       // finished (or some bytes moved)
        WantRead,   // waits for the socket to be readable
        WantWrite,  // waits for it to be writable
        Closed,     // the client ended the connection
        Failed,     // `error` says why
    };

    // On `fd`, which stays the caller's. Throws Failure when OpenSSL has no memory for it.
    TlsConnection(ssl_ctx_st* context, int fd);
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // The server's side of the handshake, as far as it goes now; Done once the client proved
    // itself, with Identity() filled.
    Io Handshake(std::string& error);
    bool Established() const { return established_; }
    const ClientIdentity& Identity() const { return identity_; }

    // Up to `room` bytes of the client's data into `into`; `got` when Done.
    Io Read(uint8_t* into, std::size_t room, std::size_t& got, std::string& error);
    // Some of `size` bytes; `sent` when Done.
    Io Write(const uint8_t* data, std::size_t size, std::size_t& sent, std::string& error);
    // Data taken from the socket and not yet read: the socket's readiness does not show it.
    bool Pending() const;
    // Whether the last Read waits for the socket to be writable (a TLS record to send first).
    bool ReadWantsWrite() const { return readWantsWrite_; }
    // The close notification, if the socket takes it at once; never waits.
    void Shutdown();

  private:
    Io Outcome(int result, std::string& error);

    ssl_st* ssl_ = nullptr;
    bool established_ = false;
    bool readWantsWrite_ = false;
    bool broken_ = false;  // a fatal error: no close notification may follow
    ClientIdentity identity_;
};

}  // namespace ctl
