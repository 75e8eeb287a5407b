#pragma once
// Certificates for the gateway's TLS tests and benchmark, made with the openssl command and
// the package's own configuration (packaging/tls/rq270-tls.cnf), as the README tells a
// technician: a CA, the gateway's certificate with an RSA and with an ECDSA P-256 key,
// client certificates of the roles "Operator" and "Viewer", one without a role and one whose
// role extension holds no role, one from another CA and one that expired.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

class TestCertificates {
  public:
    // Makes them in `folder` (which exists); false with the failing command in `error`.
    bool Make(const std::string& folder, const std::string& config, std::string& error) {
        folder_ = folder;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        const std::vector<std::string> commands = {
            Req("-x509 -extensions ca" + ec, "ca", "/O=Test plant/CN=Test CA", config) +
                " -days 3650",
            Req("-x509 -extensions ca" + ec, "other-ca", "/O=Elsewhere/CN=Other CA", config) +
                " -days 3650",
            // The RSA key encrypted, so that the passphrase file is used.
            Req("-new -newkey rsa:2048 -passout file:" + File("passphrase"), "server-rsa",
                "/O=Test plant/CN=gateway-rsa", config) +
                " -addext 'subjectAltName = IP:127.0.0.1'",
            Req("-new" + ec, "server-ec", "/O=Test plant/CN=gateway-ec", config) +
                " -addext 'subjectAltName = IP:127.0.0.1'",
            Sign("server-rsa", "server", "ca", config, 825) + " -copy_extensions copy",
            Sign("server-ec", "server", "ca", config, 825) + " -copy_extensions copy",
            Req("-new" + ec, "operator", "/O=Test plant/CN=operator 1", config),
            Sign("operator", "operator", "ca", config),
            Req("-new" + ec, "viewer", "/O=Test plant/CN=viewer 1", config),
            Sign("viewer", "viewer", "ca", config),
            Req("-new" + ec, "norole", "/O=Test plant/CN=no role", config),
            Sign("norole", "client", "ca", config),
            Req("-new" + ec, "stranger", "/O=Elsewhere/CN=operator 2", config),
            Sign("stranger", "operator", "other-ca", config),
            // A role extension that holds an INTEGER, not the role's name.
            Req("-new" + ec, "badrole", "/O=Test plant/CN=bad role", config),
            Sign("badrole", "badrole", "ca", File("badrole.cnf")),
            Req("-new" + ec, "expired", "/O=Test plant/CN=operator 3", config),
            // openssl x509 cannot date a certificate back; openssl ca can.
            "openssl ca -batch -notext -config " + File("expired-ca.cnf") + " -cert " +
                File("ca.crt") + " -keyfile " + File("ca.key") + " -in " + File("expired.csr") +
                " -out " + File("expired.crt") +
                " -startdate 20200101000000Z -enddate 20210101000000Z -extfile " + config +
                " -extensions operator",
        };
        Write("passphrase", "correct horse battery staple\n");
        Write("expired-ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndir = " + folder +
                                    "\ndatabase = " + File("index.txt") +
                                    "\nnew_certs_dir = " + folder + "\nserial = " + File("serial") +
                                    "\ndefault_md = sha256\npolicy = anything\n"
                                    "[anything]\ncommonName = supplied\n"
                                    "organizationName = optional\n");
        Write("badrole.cnf",
              "[badrole]\nbasicConstraints = critical, CA:FALSE\n"
              "extendedKeyUsage = clientAuth\n"
              "1.3.6.1.4.1.50316.802.1 = ASN1:INTEGER:5\n");
        Write("index.txt", "");
        Write("serial", "1000\n");
        for (const std::string& command : commands) {
            if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
                error = command;
                return false;
            }
        }
        for (const char* name : {"ca", "other-ca", "server-rsa", "server-ec", "operator", "viewer",
                                 "norole", "stranger", "expired", "badrole"})
            chmod(Key(name).c_str(), 0600);
        chmod(File("passphrase").c_str(), 0600);
        return true;
    }

    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    std::string Cert(const std::string& name) const { return File(name + ".crt"); }
    std::string Key(const std::string& name) const { return File(name + ".key"); }
    std::string Passphrase() const { return File("passphrase"); }

  private:
    std::string Req(const std::string& how, const std::string& name, const std::string& subject,
                    const std::string& config) const {
        const bool request = how.rfind("-new", 0) == 0;
        return "openssl req " + how + " -config " + config + " -keyout " + Key(name) + " -out " +
               File(name + (request ? ".csr" : ".crt")) + " -subj '" + subject + "'";
    }
    std::string Sign(const std::string& name, const std::string& extensions, const std::string& ca,
                     const std::string& config, int days = 30) const {
        return "openssl x509 -req -in " + File(name + ".csr") + " -CA " + Cert(ca) + " -CAkey " +
               Key(ca) + " -CAcreateserial -days " + std::to_string(days) + " -extfile " + config +
               " -extensions " + extensions + " -out " + Cert(name);
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name)) << text;
    }

    std::string folder_;
};

}  // namespace test_support
