// rq270ctl serve's TLS port and its guards, over UDP and a pseudo-terminal, with certificates
// the test makes with openssl and the package's configuration: pymodbus' TLS client reads,
// the Operator writes and the Viewer and a certificate without a role are refused with
// exception 01 (nothing reaches the module); clients of another CA, expired ones and those
// without a certificate fail the handshake, as does TLS 1.1; a handshake that stalls holds no
// other client; the plain port closes clients outside --allow; every write is in the audit,
// as a line and as JSON; a key others may read is refused; no key material reaches a log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ModbusMap.h"
#include "tests/cli/ServeFixture.h"
#include "tests/support/FreeTcpPort.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsClient.h"

namespace {

using namespace serve_test;

constexpr const char* kPython = "/usr/bin/python3";

bool HavePymodbus() {
    return CtlProcess::RunProgram({kPython, "-c", "import pymodbus.client"}, {}, 30000).ExitCode ==
           0;
}

// A read of the module's address register and the reply's length.
const std::vector<uint8_t> kAddressRead = {0, 1, 0, 0, 0, 6, 1, 4, 0, ctl::kRegAddress, 0, 1};
constexpr std::size_t kAddressReplySize = 11;

// The base64 lines of a PEM file (none of which may ever be logged).
std::vector<std::string> PemBody(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 16 && line.find("-----") == std::string::npos) lines.push_back(line);
    return lines;
}

class ServeTls : public Serve {
  protected:
    void SetUp() override {
        Serve::SetUp();
        ASSERT_EQ(mkdir(dir.File("pki").c_str(), 0700), 0);
        std::string error;
        ASSERT_TRUE(certs.Make(dir.File("pki"), RQ_TLS_CONFIG, error)) << error;
    }

    // The TLS options of a gateway with the server certificate `server` ("server-rsa", whose
    // key is encrypted, or "server-ec").
    std::vector<std::string> TlsOptions(const std::string& server = "server-rsa") {
        tlsPort_ = test_support::FreeTcpPort();
        std::vector<std::string> options = {"--modbus-tls", "127.0.0.1:" + std::to_string(tlsPort_),
                                            "--cert",       certs.Cert(server),
                                            "--key",        certs.Key(server),
                                            "--client-ca",  certs.Cert("ca")};
        if (server == "server-rsa")
            options.insert(options.end(), {"--key-passphrase-file", certs.Passphrase()});
        return options;
    }
    // The gateway with the plain port (read-only) and the TLS port, once it serves values.
    void StartTlsGateway(std::vector<std::string> extra, const std::string& server = "server-rsa") {
        std::vector<std::string> options = {"--poll", "600000"};
        const std::vector<std::string> tls = TlsOptions(server);
        options.insert(options.end(), tls.begin(), tls.end());
        options.insert(options.end(), extra.begin(), extra.end());
        StartGateway(options);
        const Client client = Connect();
        ASSERT_TRUE(client);
        Polled(client.get());
    }
    // pymodbus' TLS client as `who` doing `actions`; its lines.
    std::string Pymodbus(const std::string& who, const std::vector<std::string>& actions) {
        std::vector<std::string> argv = {kPython,
                                         RQ_SERVE_TLS_CLIENT,
                                         std::to_string(tlsPort_),
                                         "--ca",
                                         certs.Cert("ca"),
                                         "--cert",
                                         certs.Cert(who),
                                         "--key",
                                         certs.Key(who)};
        argv.insert(argv.end(), actions.begin(), actions.end());
        const CtlResult run = CtlProcess::RunProgram(argv, {}, 60000);
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        return run.Out;
    }
    // No private key, passphrase or certificate body in `log`.
    void ExpectNoSecrets(const std::string& log) {
        EXPECT_FALSE(Contains(log, "-----BEGIN")) << log;
        EXPECT_FALSE(Contains(log, "correct horse")) << log;
        for (const char* name : {"server-rsa", "server-ec", "ca", "operator", "viewer"}) {
            for (const std::string& line : PemBody(certs.Key(name)))
                EXPECT_FALSE(Contains(log, line.substr(0, 16))) << name << " key in " << log;
            for (const std::string& line : PemBody(certs.Cert(name)))
                EXPECT_FALSE(Contains(log, line.substr(0, 16))) << name << " cert in " << log;
        }
    }

    test_support::TestCertificates certs;
    int tlsPort_ = 0;
};

// pymodbus reads through TLS; the Operator's writes reach the module, the Viewer's and those
// of a certificate without a role get exception 01 and nothing is sent; the plain port, not
// writable, refuses its write too. The log and the JSON audit have every write.
TEST_P(ServeTls, TheOperatorWritesAndTheViewerAndTheRolelessOnlyRead) {
    if (!HavePymodbus()) GTEST_SKIP() << "python3-pymodbus is not installed (scripts/setup)";
    StartModule();
    const std::string audit = dir.File("audit.json");
    StartTlsGateway({"--audit", audit});
    const std::string registers = std::to_string(ctl::kInputRegisterCount);
    EXPECT_EQ(
        Pymodbus("operator", {"--read", registers, "--write-all", "0", "--write-coil", "3=1"}),
        "read input registers: " + registers + "\nwrite coils 0-31 0: ok\nwrite coil 3 1: ok\n");
    EXPECT_EQ(Pymodbus("viewer", {"--read", registers, "--write-coil", "5=1"}),
              "read input registers: " + registers + "\nwrite coil 5 1: exception 1\n");
    EXPECT_EQ(Pymodbus("norole", {"--read", registers, "--write-all", "0xFF"}),
              "read input registers: " + registers + "\nwrite coils 0-31 0xFF: exception 1\n");
    {
        const Client plain = Connect();
        ASSERT_TRUE(plain);
        EXPECT_EQ(modbus_write_bit(plain.get(), 7, 1), -1);
        EXPECT_EQ(errno, EMBXILFUN);
    }
    EXPECT_EQ(Writes(), (std::vector<std::string>{
                            "address=7 command=1 channel=64 b=00 00 00 00 00",
                            "address=7 command=1 channel=64 b=00 08 00 00 00",
                        }));
    const CtlResult end = Stop();
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    const std::string& log = end.Err;
    EXPECT_TRUE(Contains(log, "subject \"CN=operator 1,O=Test plant\", role \"Operator\"")) << log;
    for (const std::string& line : {
             std::string("(subject \"CN=operator 1,O=Test plant\", role \"Operator\"), unit 1, "
                         "coils 0-31 to 0x00000000 (mask 0xFFFFFFFF): written"),
             std::string("(subject \"CN=operator 1,O=Test plant\", role \"Operator\"), unit 1, "
                         "coils 3 to 0x00000008 (mask 0x00000008): written"),
             std::string("(subject \"CN=viewer 1,O=Test plant\", role \"Viewer\"), unit 1, coils "
                         "5 to 0x00000020 (mask 0x00000020): refused: the role \"Viewer\" reads "
                         "only"),
             std::string("(subject \"CN=no role,O=Test plant\", role none), unit 1, coils 0-31 to "
                         "0x000000FF (mask 0xFFFFFFFF): refused: a certificate without a role "
                         "reads only"),
             std::string(", unit 1, coils 7 to 0x00000080 (mask 0x00000080): refused: the outputs "
                         "are read-only (no --writable)"),
         })
        EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    EXPECT_EQ(Count(log, " rq270ctl serve: audit: write from 127.0.0.1:"), 5u) << log;
    ExpectNoSecrets(log);

    const std::vector<std::string> json = Lines(dir.Read("audit.json"));
    ASSERT_EQ(json.size(), 5u) << dir.Read("audit.json");
    const std::vector<std::vector<std::string>> expected = {
        {"\"tls\": true", "\"subject\": \"CN=operator 1,O=Test plant\"", "\"role\": \"Operator\"",
         "\"unit\": 1, \"coils\": \"0-31\", \"mask\": 4294967295, \"word\": 0",
         "\"outcome\": \"written\"}"},
        {"\"role\": \"Operator\"", "\"coils\": \"3\", \"mask\": 8, \"word\": 8",
         "\"outcome\": \"written\"}"},
        {"\"subject\": \"CN=viewer 1,O=Test plant\"", "\"role\": \"Viewer\"",
         "\"coils\": \"5\", \"mask\": 32, \"word\": 32",
         "\"outcome\": \"refused\", \"detail\": \"the role \\\"Viewer\\\" reads only\"}"},
        {"\"subject\": \"CN=no role,O=Test plant\", \"role\": null", "\"word\": 255",
         "\"outcome\": \"refused\""},
        {"\"tls\": false, \"unit\": 1, \"coils\": \"7\", \"mask\": 128, \"word\": 128",
         "\"outcome\": \"refused\", \"detail\": \"the outputs are read-only (no --writable)\"}"},
    };
    for (std::size_t n = 0; n < json.size(); ++n) {
        EXPECT_EQ(json[n].rfind("{\"time\": \"20", 0), 0u) << json[n];
        EXPECT_TRUE(Contains(json[n], "\"client\": \"127.0.0.1:")) << json[n];
        for (const std::string& part : expected[n])
            EXPECT_TRUE(Contains(json[n], part)) << part << " in " << json[n];
    }
}

// With a roles file, a role writes only its coils: a write of others is refused whole.
TEST_P(ServeTls, ARolesFileGivesARoleItsCoils) {
    StartModule();
    dir.Write("roles", "# who may write what\nViewer write 4-7\nOperator read\n");
    StartTlsGateway({"--roles", dir.File("roles")});
    test_support::TlsClient viewer;
    ASSERT_TRUE(
        viewer.Connect(tlsPort_, certs.Cert("viewer"), certs.Key("viewer"), certs.Cert("ca")))
        << viewer.Error();
    test_support::TlsClient operatorClient;
    ASSERT_TRUE(operatorClient.Connect(tlsPort_, certs.Cert("operator"), certs.Key("operator"),
                                       certs.Cert("ca")))
        << operatorClient.Error();
    // Write Single Coil 5 on, 3 on; Write Multiple Coils 4-8.
    const std::vector<uint8_t> coil5 = {0, 2, 0, 0, 0, 6, 1, 5, 0, 5, 0xFF, 0};
    const std::vector<uint8_t> coil3 = {0, 3, 0, 0, 0, 6, 1, 5, 0, 3, 0xFF, 0};
    const std::vector<uint8_t> coils4to8 = {0, 4, 0, 0, 0, 8, 1, 15, 0, 4, 0, 5, 1, 0x1F};
    const std::vector<uint8_t> refused3 = {0, 3, 0, 0, 0, 3, 1, 0x85, 1};
    const std::vector<uint8_t> refused4to8 = {0, 4, 0, 0, 0, 3, 1, 0x8F, 1};
    EXPECT_EQ(viewer.Ask(coil3, refused3.size()), refused3);
    EXPECT_EQ(viewer.Ask(coils4to8, refused4to8.size()), refused4to8);
    EXPECT_EQ(operatorClient.Ask(coil3, refused3.size()), refused3);
    // Allowed to the viewer, so handed to the module's poller, which refuses a coil while
    // the output word is unknown: "server device failure", not "illegal function".
    EXPECT_EQ(viewer.Ask(coil5, 9), (std::vector<uint8_t>{0, 2, 0, 0, 0, 3, 1, 0x85, 4}));
    const CtlResult end = Stop();
    EXPECT_TRUE(Contains(end.Err, "refused: the role \"Viewer\" may write coils 4-7 only"))
        << end.Err;
    EXPECT_TRUE(Contains(end.Err, "refused: the role \"Operator\" reads only")) << end.Err;
    EXPECT_TRUE(Writes().empty());  // the word was never known
}

// The handshake of each client and the gateway's word on it, with either server key.
TEST_P(ServeTls, OnlyClientsOfTheCaWithAValidCertificatePassTheHandshake) {
    StartModule();
    struct Case {
        const char* Name;
        const char* Who;  // "": no client certificate
        bool Served;
        const char* Logged;  // in the gateway's log, for a refused one
    };
    const Case cases[] = {
        {"the operator", "operator", true, ""},
        {"a certificate of another CA", "stranger", false, "unable to get local issuer"},
        {"an expired certificate", "expired", false, "certificate has expired"},
        {"no certificate", "", false, "peer did not return a certificate"},
    };
    for (const char* server : {"server-rsa", "server-ec"}) {
        SCOPED_TRACE(server);
        StartTlsGateway({}, server);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            test_support::TlsClient client;
            const std::string who = c.Who;
            const bool shook = client.Connect(tlsPort_, who.empty() ? "" : certs.Cert(who),
                                              who.empty() ? "" : certs.Key(who), certs.Cert("ca"));
            const std::vector<uint8_t> reply =
                shook ? client.Ask(kAddressRead, kAddressReplySize) : std::vector<uint8_t>();
            EXPECT_EQ(reply.size() == kAddressReplySize, c.Served) << client.Error();
        }
        const CtlResult end = Stop();
        for (const Case& c : cases)
            if (!c.Served) {
                EXPECT_TRUE(Contains(end.Err, c.Logged)) << c.Name << "\n" << end.Err;
            }
        EXPECT_EQ(Count(end.Err, "the TLS handshake of 127.0.0.1:"), 3u) << end.Err;
        EXPECT_EQ(Count(end.Err, " proved itself (TLSv1.3, "), 1u) << end.Err;
        ExpectNoSecrets(end.Err);
    }
    EXPECT_TRUE(Writes().empty());
}

// The TLS port served alone: no plain port is opened, and its Operator writes with the
// output watchdog, which needs no --writable there.
TEST_P(ServeTls, TheTlsPortServesAlone) {
    StartModule();
    std::vector<std::string> command = {"serve", "--poll", "600000", "--output-watchdog", "600"};
    const std::vector<std::string> tls = TlsOptions("server-ec");
    command.insert(command.end(), tls.begin(), tls.end());
    ASSERT_TRUE(gateway_.Start(Args(command), Environment()));
    gatewayStarted_ = true;
    test_support::TlsClient client;
    std::vector<uint8_t> reply;
    for (const auto end = Clock::now() + kBound; Clock::now() < end;) {
        if (client.Connect(tlsPort_, certs.Cert("operator"), certs.Key("operator"),
                           certs.Cert("ca")))
            reply = client.Ask(kAddressRead, kAddressReplySize);
        if (reply == std::vector<uint8_t>{0, 1, 0, 0, 0, 5, 1, 4, 2, 0, 7}) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(reply, (std::vector<uint8_t>{0, 1, 0, 0, 0, 5, 1, 4, 2, 0, 7}));
    const std::vector<uint8_t> all = {0, 2, 0, 0, 0, 11, 1, 15, 0, 0, 0, 32, 4, 0x05, 0, 0, 0};
    EXPECT_EQ(client.Ask(all, 12), (std::vector<uint8_t>{0, 2, 0, 0, 0, 6, 1, 15, 0, 0, 0, 32}));
    const CtlResult end = Stop();
    EXPECT_EQ(end.ExitCode, 0) << end.Err;
    EXPECT_TRUE(Contains(end.Err, "serving Modbus TCP in TLS on 127.0.0.1:")) << end.Err;
    EXPECT_FALSE(Contains(end.Err, "serving Modbus TCP on ")) << end.Err;
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{"address=7 command=1 channel=64 b=00 05 00 00 00"}));
}

// openssl s_client: TLS 1.2 is served, TLS 1.1 is not (the client is let offer it).
TEST_P(ServeTls, Tls11IsRefusedAndTls12Served) {
    StartModule();
    StartTlsGateway({});
    const auto sClient = [&](const std::string& version) {
        return CtlProcess::RunProgram(
            {"/bin/sh", "-c",
             "openssl s_client -connect 127.0.0.1:" + std::to_string(tlsPort_) + " " + version +
                 " -cipher 'DEFAULT:@SECLEVEL=0' -cert " + certs.Cert("operator") + " -key " +
                 certs.Key("operator") + " -CAfile " + certs.Cert("ca") + " </dev/null"},
            {}, 30000);
    };
    const CtlResult old = sClient("-tls1_1");
    EXPECT_NE(old.ExitCode, 0) << old.Out << old.Err;
    EXPECT_TRUE(Contains(old.Err, "alert protocol version")) << old.Err;
    EXPECT_TRUE(Contains(old.Out, "Cipher is (NONE)")) << old.Out;
    const CtlResult good = sClient("-tls1_2");
    EXPECT_EQ(good.ExitCode, 0) << good.Out << good.Err;
    EXPECT_TRUE(Contains(good.Out, "Protocol  : TLSv1.2")) << good.Out;
    EXPECT_TRUE(Contains(good.Out, "Cipher    : ECDHE-")) << good.Out;
    const CtlResult end = Stop();
    EXPECT_TRUE(Contains(end.Err, "failed: unsupported protocol")) << end.Err;
}

// A client that opens the TLS port and never finishes its handshake delays no other, and is
// closed after the handshake's bound.
TEST_P(ServeTls, AStalledHandshakeHoldsNoOtherClientAndEndsAtItsBound) {
    StartModule();
    StartTlsGateway({});
    RawConnection stalled(tlsPort_);
    ASSERT_TRUE(stalled.Connected());
    stalled.Send({0x16, 0x03, 0x01, 0x00, 0x40, 0x01});  // half a ClientHello's header
    const auto begun = Clock::now();
    test_support::TlsClient other;
    ASSERT_TRUE(
        other.Connect(tlsPort_, certs.Cert("operator"), certs.Key("operator"), certs.Cert("ca")))
        << other.Error();
    EXPECT_EQ(other.Ask(kAddressRead, kAddressReplySize).size(), kAddressReplySize);
    EXPECT_LT(Clock::now() - begun, std::chrono::seconds(3));
    // RawConnection waits 5 s a read; the bound is 5 s from the connection.
    bool closed = false;
    for (int n = 0; n < 3 && !closed; ++n) closed = stalled.ClosedByServer();
    EXPECT_TRUE(closed);
    const CtlResult end = Stop();
    EXPECT_TRUE(Contains(end.Err, "failed: not over within 5 s")) << end.Err;
}

// A socket bound to `source` (a loopback alias), connected to the plain port.
int ConnectFrom(const char* source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The plain port with --allow closes a client from elsewhere at once and serves one inside;
// a writable plain port open to a network without --allow does not start.
TEST_P(ServeTls, ThePlainPortServesOnlyTheClientsOfAllow) {
    StartModule();
    StartGateway(
        {"--poll", "600000", "--allow", "127.0.0.1/32", "--allow", "fd00::/8", "--writable"});
    {
        const Client inside = Connect();
        ASSERT_TRUE(inside);
        Polled(inside.get());
    }
    const int outside = ConnectFrom("127.0.0.2", port_);
    ASSERT_GE(outside, 0);
    const uint8_t* request = kAddressRead.data();
    ASSERT_EQ(send(outside, request, kAddressRead.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(kAddressRead.size()));
    uint8_t byte = 0;
    const ssize_t got = recv(outside, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << errno;
    close(outside);
    const CtlResult end = Stop();
    EXPECT_TRUE(Contains(end.Err, "refused 127.0.0.2:")) << end.Err;
    EXPECT_TRUE(Contains(end.Err, ": not among the clients of --allow")) << end.Err;
    EXPECT_FALSE(Contains(end.Err, "client 127.0.0.2:")) << end.Err;

    const CtlResult open =
        Ctl({"serve", "--modbus-tcp", "0.0.0.0:" + std::to_string(port_), "--writable"});
    EXPECT_EQ(open.ExitCode, 2) << open.Err;
    EXPECT_TRUE(Contains(open.Err,
                         "--writable on 0.0.0.0 lets anyone who reaches it switch the "
                         "outputs"))
        << open.Err;
    EXPECT_TRUE(Writes().empty());
}

// The key's files as ssh would take them: none that others may read, an encrypted one only
// with its passphrase from a file; nothing of either in what is said.
TEST_P(ServeTls, AKeyOthersMayReadOrThatCannotBeDecryptedIsRefused) {
    StartModule();
    dir.Write("wrong", "not the passphrase\n");
    chmod(dir.File("wrong").c_str(), 0600);
    dir.Write("open-passphrase", "correct horse battery staple\n");
    chmod(dir.File("open-passphrase").c_str(), 0644);
    const std::string rsaKey = certs.Key("server-rsa");
    struct Case {
        const char* Name;
        mode_t KeyMode;
        std::string Passphrase;  // the file named by --key-passphrase-file ("": none)
        const char* Said;
    };
    const Case cases[] = {
        {"a key the world may read", 0644, certs.Passphrase(),
         "may be read by others than its owner (mode 0644): chmod 600 "},
        {"a key its group may read", 0640, certs.Passphrase(),
         "may be read by others than its owner (mode 0640)"},
        {"an encrypted key without its passphrase", 0600, "",
         "is encrypted: name the file of its passphrase with --key-passphrase-file"},
        {"the wrong passphrase", 0600, dir.File("wrong"), "cannot decrypt "},
        {"a passphrase others may read", 0600, dir.File("open-passphrase"),
         "serve --key-passphrase-file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        chmod(rsaKey.c_str(), c.KeyMode);
        std::vector<std::string> command = {
            "serve",
            "--modbus-tls",
            "127.0.0.1:" + std::to_string(test_support::FreeTcpPort()),
            "--cert",
            certs.Cert("server-rsa"),
            "--key",
            rsaKey,
            "--client-ca",
            certs.Cert("ca")};
        if (!c.Passphrase.empty())
            command.insert(command.end(), {"--key-passphrase-file", c.Passphrase});
        const CtlResult run = Ctl(command);
        EXPECT_EQ(run.ExitCode, 2) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Said)) << run.Err;
        EXPECT_FALSE(Contains(run.Err, "serving")) << run.Err;
        ExpectNoSecrets(run.Out + run.Err);
    }
    chmod(rsaKey.c_str(), 0600);
    EXPECT_TRUE(Requests().empty()) << "the key is read before the link is opened";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ServeTls, ::testing::Values(Path::Udp, Path::Pty), PathName);

// serve --check-tls: what it says of each set of files, and its exit code.
TEST(ServeCheckTls, SaysWhatIsWrongWithTheFiles) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("pki").c_str(), 0700), 0);
    test_support::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(certs.Make(dir.File("pki"), RQ_TLS_CONFIG, error)) << error;
    dir.Write("roles", "Viewer write 0-7,12\n");
    const std::vector<std::string> server = {"--cert",      certs.Cert("server-ec"),
                                             "--key",       certs.Key("server-ec"),
                                             "--client-ca", certs.Cert("ca")};
    struct Case {
        const char* Name;
        std::vector<std::string> Options;
        int ExitCode;
        std::vector<std::string> Said;
    };
    const std::vector<Case> cases = {
        {"the operator",
         {"--check-client", certs.Cert("operator")},
         0,
         {"good: the server's certificate (\"CN=gateway-ec,O=Test plant\") is valid until ",
          "good: the key of " + certs.Key("server-ec") + " belongs to the certificate of ",
          "good: the server's certificate is signed by the CA of --client-ca",
          "good: the client's certificate (\"CN=operator 1,O=Test plant\") is signed by the CA",
          "good: its role is \"Operator\": it may write coils 0-31"}},
        {"the viewer with a roles file",
         {"--check-client", certs.Cert("viewer"), "--roles", dir.File("roles")},
         0,
         {"good: its role is \"Viewer\": it may write coils 0-7,12"}},
        {"no role",
         {"--check-client", certs.Cert("norole")},
         0,
         {"warning: it has no role extension (1.3.6.1.4.1.50316.802.1): it reads only"}},
        {"a role extension without a role",
         {"--check-client", certs.Cert("badrole")},
         1,
         {"problem: its role extension (1.3.6.1.4.1.50316.802.1) holds no UTF8String role: it "
          "reads only"}},
        {"an expired client",
         {"--check-client", certs.Cert("expired")},
         1,
         {"problem: the client's certificate (\"O=Test plant,CN=operator 3\") expired on "
          "2021-01-01 00:00 UTC",
          "is refused at the handshake: certificate has expired"}},
        {"another CA's client",
         {"--check-client", certs.Cert("stranger")},
         1,
         {"is refused at the handshake: unable to get local issuer certificate"}},
        {"a key of another certificate",
         {"--key", certs.Key("operator")},
         1,
         {"problem: the key of " + certs.Key("operator") +
          " does not belong to the "
          "certificate of " +
          certs.Cert("server-ec")}},
        {"the encrypted key with its passphrase",
         {"--cert", certs.Cert("server-rsa"), "--key", certs.Key("server-rsa"),
          "--key-passphrase-file", certs.Passphrase()},
         0,
         {"good: the key of " + certs.Key("server-rsa") + " belongs to the certificate of "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> command = {"serve", "--check-tls"};
        command.insert(command.end(), server.begin(), server.end());
        // A later --cert or --key replaces the one before.
        command.insert(command.end(), c.Options.begin(), c.Options.end());
        const CtlResult run = CtlProcess::Run(command);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out << run.Err;
        for (const std::string& said : c.Said)
            EXPECT_TRUE(Contains(run.Out, said)) << said << "\n" << run.Out;
        EXPECT_FALSE(Contains(run.Out + run.Err, "-----BEGIN")) << run.Out;
    }
}

}  // namespace
