/*
 * Wraps OpenSSL's initialisation with its exit-time clean-up switched off.
 */
#include "crypto_library.h"

#include <openssl/crypto.h>

namespace CryptoLibrary {

void initialiseForProcess() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace CryptoLibrary
