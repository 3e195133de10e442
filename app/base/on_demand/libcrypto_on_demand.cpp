// OpenSSL's libcrypto, loaded on the first call of one of its functions (see on_demand.h). A start
// calls none of them: only the very first one does, to derive the device key.
#include "app/base/on_demand/on_demand.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

// Two levels are needed so that OPENSSL_VERSION_MAJOR is first expanded to its number and only
// then turned into text. PLOVERA_STR2 alone would give the literal text "OPENSSL_VERSION_MAJOR".
#define PLOVERA_STR2(x) #x
#define PLOVERA_STR(x) PLOVERA_STR2(x)

namespace {

void* libcrypto() {
    // The soname carries the major version of the headers this file is compiled against, so the
    // library loaded at run time matches the signatures checked here. The static is set on the
    // first call only, and a failed load aborts inside OnDemand::load, so no null handle is ever
    // returned.
    static void* const handle = OnDemand::load("libcrypto.so." PLOVERA_STR(OPENSSL_VERSION_MAJOR));
    return handle;
}

} // namespace

// Each definition below gets its own static `real`, looked up in the handle opened with
// RTLD_LOCAL. dlsym on that handle finds libcrypto's function rather than the definition here that
// shares its name, so a forwarder never calls itself.
#define PLOVERA_REAL(name) PLOVERA_ON_DEMAND(libcrypto, name)

extern "C" {

// Arguments and the return value pass through unchanged and in the library's order. The library's
// own return value is the only report of an error.
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
    PLOVERA_REAL(EVP_CIPHER_CTX_ctrl);
    return real(ctx, type, arg, ptr);
}
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c) {
    PLOVERA_REAL(EVP_CIPHER_CTX_free);
    real(c);
}
// Contexts made here come from the loaded libcrypto and are released by the matching forwarder,
// EVP_CIPHER_CTX_free above, which reaches the same library.
EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) {
    PLOVERA_REAL(EVP_CIPHER_CTX_new);
    return real();
}
int EVP_CIPHER_CTX_reset(EVP_CIPHER_CTX* c) {
    PLOVERA_REAL(EVP_CIPHER_CTX_reset);
    return real(c);
}
EVP_CIPHER* EVP_CIPHER_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
    PLOVERA_REAL(EVP_CIPHER_fetch);
    return real(ctx, algorithm, properties);
}
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl) {
    PLOVERA_REAL(EVP_DecryptFinal_ex);
    return real(ctx, outm, outl);
}
int EVP_DecryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv) {
    PLOVERA_REAL(EVP_DecryptInit_ex);
    return real(ctx, cipher, impl, key, iv);
}
int EVP_DecryptInit_ex2(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const unsigned char* key,
                        const unsigned char* iv, const OSSL_PARAM params[]) {
    PLOVERA_REAL(EVP_DecryptInit_ex2);
    return real(ctx, cipher, key, iv, params);
}
int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
    PLOVERA_REAL(EVP_DecryptUpdate);
    return real(ctx, out, outl, in, inl);
}
// This is a one-shot digest. Callers pass a digest from EVP_sha256 and the like below, which are
// forwarded too, so the digest object and this call come from the same loaded library.
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
    PLOVERA_REAL(EVP_Digest);
    return real(data, count, md, size, type, impl);
}
int EVP_DigestSign(EVP_MD_CTX* ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs,
                   size_t tbslen) {
    PLOVERA_REAL(EVP_DigestSign);
    return real(ctx, sigret, siglen, tbs, tbslen);
}
int EVP_DigestSignInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey) {
    PLOVERA_REAL(EVP_DigestSignInit);
    return real(ctx, pctx, type, e, pkey);
}
int EVP_DigestVerify(EVP_MD_CTX* ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs,
                     size_t tbslen) {
    PLOVERA_REAL(EVP_DigestVerify);
    return real(ctx, sigret, siglen, tbs, tbslen);
}
int EVP_DigestVerifyInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e,
                         EVP_PKEY* pkey) {
    PLOVERA_REAL(EVP_DigestVerifyInit);
    return real(ctx, pctx, type, e, pkey);
}
int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
    PLOVERA_REAL(EVP_EncryptFinal_ex);
    return real(ctx, out, outl);
}
int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv) {
    PLOVERA_REAL(EVP_EncryptInit_ex);
    return real(ctx, cipher, impl, key, iv);
}
int EVP_EncryptInit_ex2(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const unsigned char* key,
                        const unsigned char* iv, const OSSL_PARAM params[]) {
    PLOVERA_REAL(EVP_EncryptInit_ex2);
    return real(ctx, cipher, key, iv, params);
}
int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) {
    PLOVERA_REAL(EVP_EncryptUpdate);
    return real(ctx, out, outl, in, inl);
}
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
    PLOVERA_REAL(EVP_MD_CTX_free);
    real(ctx);
}
EVP_MD_CTX* EVP_MD_CTX_new(void) {
    PLOVERA_REAL(EVP_MD_CTX_new);
    return real();
}
EVP_MD* EVP_MD_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
    PLOVERA_REAL(EVP_MD_fetch);
    return real(ctx, algorithm, properties);
}
void EVP_PKEY_CTX_free(EVP_PKEY_CTX* ctx) {
    PLOVERA_REAL(EVP_PKEY_CTX_free);
    real(ctx);
}
EVP_PKEY_CTX* EVP_PKEY_CTX_new(EVP_PKEY* pkey, ENGINE* e) {
    PLOVERA_REAL(EVP_PKEY_CTX_new);
    return real(pkey, e);
}
EVP_PKEY_CTX* EVP_PKEY_CTX_new_id(int id, ENGINE* e) {
    PLOVERA_REAL(EVP_PKEY_CTX_new_id);
    return real(id, e);
}
// decltype(&::EVP_PKEY_CTX_set1_hkdf_key) in PLOVERA_REAL needs the header to declare this name as
// a function with exactly this signature, or this file does not compile.
int EVP_PKEY_CTX_set1_hkdf_key(EVP_PKEY_CTX* ctx, const unsigned char* key, int keylen) {
    PLOVERA_REAL(EVP_PKEY_CTX_set1_hkdf_key);
    return real(ctx, key, keylen);
}
int EVP_PKEY_CTX_set_hkdf_md(EVP_PKEY_CTX* ctx, const EVP_MD* md) {
    PLOVERA_REAL(EVP_PKEY_CTX_set_hkdf_md);
    return real(ctx, md);
}
int EVP_PKEY_derive(EVP_PKEY_CTX* ctx, unsigned char* key, size_t* keylen) {
    PLOVERA_REAL(EVP_PKEY_derive);
    return real(ctx, key, keylen);
}
int EVP_PKEY_derive_init(EVP_PKEY_CTX* ctx) {
    PLOVERA_REAL(EVP_PKEY_derive_init);
    return real(ctx);
}
int EVP_PKEY_derive_set_peer(EVP_PKEY_CTX* ctx, EVP_PKEY* peer) {
    PLOVERA_REAL(EVP_PKEY_derive_set_peer);
    return real(ctx, peer);
}
void EVP_PKEY_free(EVP_PKEY* pkey) {
    PLOVERA_REAL(EVP_PKEY_free);
    real(pkey);
}
// len is in-out: the library reads the buffer size from it and writes back the key length, and
// both pass straight through.
int EVP_PKEY_get_raw_public_key(const EVP_PKEY* pkey, unsigned char* pub, size_t* len) {
    PLOVERA_REAL(EVP_PKEY_get_raw_public_key);
    return real(pkey, pub, len);
}
EVP_PKEY* EVP_PKEY_new_raw_private_key(int type, ENGINE* e, const unsigned char* priv, size_t len) {
    PLOVERA_REAL(EVP_PKEY_new_raw_private_key);
    return real(type, e, priv, len);
}
EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* e, const unsigned char* pub, size_t len) {
    PLOVERA_REAL(EVP_PKEY_new_raw_public_key);
    return real(type, e, pub, len);
}
// The returned cipher belongs to libcrypto and callers do not free it. Every call after the first
// only reads the cached `real`.
const EVP_CIPHER* EVP_aes_256_ctr(void) {
    PLOVERA_REAL(EVP_aes_256_ctr);
    return real();
}
const EVP_CIPHER* EVP_chacha20_poly1305(void) {
    PLOVERA_REAL(EVP_chacha20_poly1305);
    return real();
}
const EVP_MD* EVP_ripemd160(void) {
    PLOVERA_REAL(EVP_ripemd160);
    return real();
}
const EVP_MD* EVP_sha1(void) {
    PLOVERA_REAL(EVP_sha1);
    return real();
}
const EVP_MD* EVP_sha256(void) {
    PLOVERA_REAL(EVP_sha256);
    return real();
}
const EVP_MD* EVP_sha512(void) {
    PLOVERA_REAL(EVP_sha512);
    return real();
}
// Returns md, or null on failure, exactly as the library gives it.
unsigned char* HMAC(const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data,
                    size_t data_len, unsigned char* md, unsigned int* md_len) {
    PLOVERA_REAL(HMAC);
    return real(evp_md, key, key_len, data, data_len, md, md_len);
}
// Even this wipe loads the library if it is the first libcrypto call of the run.
void OPENSSL_cleanse(void* ptr, size_t len) {
    PLOVERA_REAL(OPENSSL_cleanse);
    real(ptr, len);
}
int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                      const EVP_MD* digest, int keylen, unsigned char* out) {
    PLOVERA_REAL(PKCS5_PBKDF2_HMAC);
    return real(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}
// The library's status is returned unchanged, so a caller that ignores it gets no other sign of
// failure.
int RAND_bytes(unsigned char* buf, int num) {
    PLOVERA_REAL(RAND_bytes);
    return real(buf, num);
}

} // extern "C"
