#pragma once
// Reading the gateway's private key: only from a file its owner alone may read, its
// passphrase only from a file as well (never the command line, where every user's `ps` sees
// it), and neither left in memory after use.
#include <string>

struct evp_pkey_st;

namespace ctl {

// The key of `keyFile` (encrypted with the passphrase in `passphraseFile`, when not empty);
// throws UsageError naming the file and what is wrong. The caller frees the key.
evp_pkey_st* LoadPrivateKey(const std::string& keyFile, const std::string& passphraseFile);

}  // namespace ctl
