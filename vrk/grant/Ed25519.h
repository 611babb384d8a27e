#pragma once

// Ed25519 signatures: key pairs, signing and verification, from a well-kept library (libsodium on Linux;
// libgcrypt in the Windows build, since Debian ships no libsodium for mingw-w64). Ed25519 is deterministic
// and its encodings are fixed, so keys and signatures made by one build verify in the other.

#include <array>
#include <string_view>

namespace vrk::ed25519 {

using PublicKey = std::array<unsigned char, 32>;
// The 32-byte seed from which the signing key is derived.
using SecretKey = std::array<unsigned char, 32>;
using Signature = std::array<unsigned char, 64>;

// A fresh key pair from the system's random source; false when the library cannot give one.
bool generate(SecretKey& secretKey, PublicKey& publicKey);
// The public key that belongs to a secret key.
bool publicKeyOf(const SecretKey& secretKey, PublicKey& publicKey);
bool sign(const SecretKey& secretKey, std::string_view message, Signature& signature);
// True only when signature is publicKey's signature of message.
bool verify(const PublicKey& publicKey, std::string_view message, const Signature& signature);

} // namespace vrk::ed25519
