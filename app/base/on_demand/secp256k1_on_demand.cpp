// libsecp256k1, loaded on the first call of one of its functions (see on_demand.h). A start calls
// none of them: only the very first one does, to derive the device key.
#include "app/base/on_demand/on_demand.h"

#include <secp256k1.h>
#include <secp256k1_ecdh.h>

namespace {

void* libsecp256k1() {
    // The handle is set on the first call of any function below and kept for the process. A failed
    // load aborts in OnDemand::load, so callers never see a null handle.
    static void* const handle = OnDemand::load(PLOVERA_SECP256K1_SONAME);
    return handle;
}

} // namespace

// Each forwarder's `real` is found through the RTLD_LOCAL handle, so the lookup reaches
// libsecp256k1's function and never the definition of the same name in this file.
#define PLOVERA_REAL(name) PLOVERA_ON_DEMAND(libsecp256k1, name)

extern "C" {

// When this is the first call of the run, it also loads the library. The context comes from that
// library and is used only with the functions below, which reach the same one.
secp256k1_context* secp256k1_context_create(unsigned int flags) {
    PLOVERA_REAL(secp256k1_context_create);
    return real(flags);
}
int secp256k1_context_randomize(secp256k1_context* ctx, const unsigned char* seed32) {
    PLOVERA_REAL(secp256k1_context_randomize);
    return real(ctx, seed32);
}
int secp256k1_ec_pubkey_create(const secp256k1_context* ctx, secp256k1_pubkey* pubkey,
                               const unsigned char* seckey) {
    PLOVERA_REAL(secp256k1_ec_pubkey_create);
    return real(ctx, pubkey, seckey);
}
int secp256k1_ec_pubkey_parse(const secp256k1_context* ctx, secp256k1_pubkey* pubkey,
                              const unsigned char* input, size_t inputlen) {
    PLOVERA_REAL(secp256k1_ec_pubkey_parse);
    return real(ctx, pubkey, input, inputlen);
}
int secp256k1_ec_pubkey_serialize(const secp256k1_context* ctx, unsigned char* output, size_t* outputlen,
                                  const secp256k1_pubkey* pubkey, unsigned int flags) {
    PLOVERA_REAL(secp256k1_ec_pubkey_serialize);
    return real(ctx, output, outputlen, pubkey, flags);
}
// The library changes seckey in place; the forwarder keeps no copy and returns the library's
// status unchanged.
int secp256k1_ec_seckey_tweak_add(const secp256k1_context* ctx, unsigned char* seckey,
                                  const unsigned char* tweak32) {
    PLOVERA_REAL(secp256k1_ec_seckey_tweak_add);
    return real(ctx, seckey, tweak32);
}
int secp256k1_ec_seckey_verify(const secp256k1_context* ctx, const unsigned char* seckey) {
    PLOVERA_REAL(secp256k1_ec_seckey_verify);
    return real(ctx, seckey);
}
// hashfp and data go through as given, so a hash function supplied by the application is called
// back from inside the library.
int secp256k1_ecdh(const secp256k1_context* ctx, unsigned char* output, const secp256k1_pubkey* pubkey,
                   const unsigned char* seckey, secp256k1_ecdh_hash_function hashfp, void* data) {
    PLOVERA_REAL(secp256k1_ecdh);
    return real(ctx, output, pubkey, seckey, hashfp, data);
}
// noncefp and ndata pass through as given, along with the hash and key pointers. The library's
// return value is the only report of failure.
int secp256k1_ecdsa_sign(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                         const unsigned char* msghash32, const unsigned char* seckey,
                         secp256k1_nonce_function noncefp, const void* ndata) {
    PLOVERA_REAL(secp256k1_ecdsa_sign);
    return real(ctx, sig, msghash32, seckey, noncefp, ndata);
}
int secp256k1_ecdsa_signature_normalize(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sigout,
                                        const secp256k1_ecdsa_signature* sigin) {
    PLOVERA_REAL(secp256k1_ecdsa_signature_normalize);
    return real(ctx, sigout, sigin);
}
int secp256k1_ecdsa_signature_parse_compact(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                                            const unsigned char* input64) {
    PLOVERA_REAL(secp256k1_ecdsa_signature_parse_compact);
    return real(ctx, sig, input64);
}
int secp256k1_ecdsa_signature_serialize_compact(const secp256k1_context* ctx, unsigned char* output64,
                                                const secp256k1_ecdsa_signature* sig) {
    PLOVERA_REAL(secp256k1_ecdsa_signature_serialize_compact);
    return real(ctx, output64, sig);
}
int secp256k1_ecdsa_verify(const secp256k1_context* ctx, const secp256k1_ecdsa_signature* sig,
                           const unsigned char* msghash32, const secp256k1_pubkey* pubkey) {
    PLOVERA_REAL(secp256k1_ecdsa_verify);
    return real(ctx, sig, msghash32, pubkey);
}

} // extern "C"
