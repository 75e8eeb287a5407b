/*
 * Loads a PEM private key through OpenSSL from memory, with the passphrase supplied by a callback.
 * Both files pass the permission check before their contents are kept in Secret objects, which
 * wipe them on return and on every throw. The callback records whether it was asked, and that
 * tells an encrypted key from a file that holds no usable key.
 */
#include "gateway/TlsKey.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

#include "gateway/TlsContext.h"
#include "platform/RegularFile.h"
#include "service/Errors.h"
#include "service/InputFile.h"
#include "service/MessageText.h"

namespace ctl {

namespace {

// A file's bytes wiped when they go.
struct Secret {
    std::string Bytes;
    ~Secret() {
        if (!Bytes.empty()) OPENSSL_cleanse(Bytes.data(), Bytes.size());
    }
};

void ReadSecretFile(const std::string& what, const std::string& path, Secret& into) {
    std::string error;
    if (!FileIsPrivate(path, error)) throw UsageError(what + ": " + error);
    into.Bytes = ReadInputFile(what, path);
}

struct PassphraseAsk {
    const std::string* Passphrase = nullptr;
    bool Asked = false;
};

// OpenSSL asks for the passphrase only of an encrypted key; without one it gets none, so
// that it never prompts on a terminal.
int GivePassphrase(char* buffer, int size, int, void* data) {
    auto* ask = static_cast<PassphraseAsk*>(data);
    ask->Asked = true;
    // A passphrase longer than the buffer is refused, not cut short. One of exactly `size` bytes
    // fits, since the length is returned and no terminator is needed.
    if (ask->Passphrase == nullptr || ask->Passphrase->size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, ask->Passphrase->data(), ask->Passphrase->size());
    return static_cast<int>(ask->Passphrase->size());
}

}  // namespace

evp_pkey_st* LoadPrivateKey(const std::string& keyFile, const std::string& passphraseFile) {
    Secret key;
    ReadSecretFile("serve --key", keyFile, key);
    Secret passphrase;
    if (!passphraseFile.empty()) {
        ReadSecretFile("serve --key-passphrase-file", passphraseFile, passphrase);
        // The file's one line; its line break is no part of the passphrase.
        const std::size_t end = passphrase.Bytes.find_first_of("\r\n");
        if (end != std::string::npos) {
            // Wiped before the resize, because the destructor cleans only up to the new size. For
            // "abc\r\n", end is 3: two bytes are wiped and "abc" stays.
            OPENSSL_cleanse(passphrase.Bytes.data() + end, passphrase.Bytes.size() - end);
            passphrase.Bytes.resize(end);
        }
        // Also reached when the first line is blank, whatever follows it.
        if (passphrase.Bytes.empty())
            throw UsageError(Format(Tr("serve --key-passphrase-file: %s holds no passphrase"),
                                    {passphraseFile}));
    }
    ERR_clear_error();
    BIO* bio = BIO_new_mem_buf(key.Bytes.data(), static_cast<int>(key.Bytes.size()));
    if (bio == nullptr) throw Failure(Tr("cannot set up TLS"));
    PassphraseAsk ask;
    // Null, not an empty string, marks that no file was given; GivePassphrase then answers -1.
    ask.Passphrase = passphraseFile.empty() ? nullptr : &passphrase.Bytes;
    EVP_PKEY* loaded = PEM_read_bio_PrivateKey(bio, nullptr, GivePassphrase, &ask);
    BIO_free(bio);
    if (loaded != nullptr) {
        ERR_clear_error();
        return loaded;
    }
    // Taken before the cases part, as it also empties the error queue.
    const std::string reason = OpenSslReason(Tr("not a private key in PEM"));
    if (ask.Asked && passphraseFile.empty())
        throw UsageError(
            Format(Tr("serve --key: %s is encrypted: name the file of its passphrase with "
                      "--key-passphrase-file"),
                   {keyFile}));
    // Asked with a passphrase file given: the key is encrypted, and either the passphrase or the
    // decrypted content did not serve.
    if (ask.Asked)
        throw UsageError(Format(Tr("serve --key: cannot decrypt %s with the passphrase of %s (%s)"),
                                {keyFile, passphraseFile, reason}));
    throw UsageError(Format(Tr("serve --key: %s holds no private key (%s)"), {keyFile, reason}));
}

}  // namespace ctl
