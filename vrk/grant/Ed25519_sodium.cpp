// Ed25519 through libsodium.

#include "grant/Ed25519.h"

#include <sodium.h>

namespace vrk::ed25519 {

namespace {

// Implements the Ed25519 calls on libsodium, each of them failing unless ready() holds. A secret
// key is kept as the seed alone, and libsodium's longer signing key is rebuilt from it for each
// use and wiped before returning.
bool ready() {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure. The result is kept for the life of the process.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

const unsigned char* bytes(std::string_view message) {
    return reinterpret_cast<const unsigned char*>(message.data());
}

} // namespace

bool generate(SecretKey& secretKey, PublicKey& publicKey) {
    if (!ready()) {
        return false;
    }
    randombytes_buf(secretKey.data(), secretKey.size());
    return publicKeyOf(secretKey, publicKey);
}

bool publicKeyOf(const SecretKey& secretKey, PublicKey& publicKey) {
    unsigned char expanded[crypto_sign_SECRETKEYBYTES];
    bool ok = ready() && crypto_sign_seed_keypair(publicKey.data(), expanded, secretKey.data()) == 0;
    sodium_memzero(expanded, sizeof expanded);
    return ok;
}

bool sign(const SecretKey& secretKey, std::string_view message, Signature& signature) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char expanded[crypto_sign_SECRETKEYBYTES];
    // crypto_sign_detached takes the expanded key, not the seed, so the pair is derived first.
    bool ok = ready() && crypto_sign_seed_keypair(publicKey, expanded, secretKey.data()) == 0 &&
              crypto_sign_detached(signature.data(), nullptr, bytes(message), message.size(), expanded) == 0;
    sodium_memzero(expanded, sizeof expanded);
    return ok;
}

bool verify(const PublicKey& publicKey, std::string_view message, const Signature& signature) {
    return ready() && crypto_sign_verify_detached(signature.data(), bytes(message), message.size(),
                                                  publicKey.data()) == 0;
}

} // namespace vrk::ed25519
