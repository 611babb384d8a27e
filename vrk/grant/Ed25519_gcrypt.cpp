// Ed25519 through libgcrypt (the Windows build: Debian has no libsodium for mingw-w64, but has libgcrypt).
// New keys take their seed from the system's random source (BCryptGenRandom), not from libgcrypt's own
// gatherer, which polls the system's statistics for seconds and complains where they are off.

#include "grant/Ed25519.h"

#include <cstring>
#include <gcrypt.h>
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

namespace vrk::ed25519 {

namespace {

bool ready() {
    static const bool initialised = [] {
        if (!gcry_check_version("1.9.0")) {
            return false;
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return initialised;
}

// An S-expression that frees itself.
class Sexp {
public:
    Sexp() = default;
    ~Sexp() { gcry_sexp_release(m_value); }
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;
    gcry_sexp_t* out() { return &m_value; }
    gcry_sexp_t get() const { return m_value; }

private:
    gcry_sexp_t m_value = nullptr;
};

bool messageData(Sexp& data, std::string_view message) {
    return gcry_sexp_build(data.out(), nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                           int(message.size()), message.data()) == 0;
}

// Copies the data of the token named name in expression into out, which it must fill exactly.
template <size_t Size> bool tokenBytes(gcry_sexp_t expression, const char* name, unsigned char* out) {
    Sexp token;
    *token.out() = gcry_sexp_find_token(expression, name, 0);
    size_t length = 0;
    const char* value = token.get() ? gcry_sexp_nth_data(token.get(), 1, &length) : nullptr;
    if (!value || length != Size) {
        return false;
    }
    std::memcpy(out, value, Size);
    return true;
}

} // namespace

bool generate(SecretKey& secretKey, PublicKey& publicKey) {
    return BCryptGenRandom(nullptr, secretKey.data(), ULONG(secretKey.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0 &&
           publicKeyOf(secretKey, publicKey);
}

bool publicKeyOf(const SecretKey& secretKey, PublicKey& publicKey) {
    Sexp key;
    if (!ready() ||
        gcry_sexp_build(key.out(), nullptr, "(private-key(ecc(curve Ed25519)(flags eddsa)(d %b)))",
                        int(secretKey.size()), secretKey.data()) != 0) {
        return false;
    }
    gcry_ctx_t context = nullptr;
    if (gcry_mpi_ec_new(&context, key.get(), nullptr) != 0) {
        return false;
    }
    gcry_mpi_t point = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
    unsigned int bits = 0;
    const void* encoded = point ? gcry_mpi_get_opaque(point, &bits) : nullptr;
    bool ok = encoded && bits == publicKey.size() * 8;
    if (ok) {
        std::memcpy(publicKey.data(), encoded, publicKey.size());
    }
    gcry_mpi_release(point);
    gcry_ctx_release(context);
    return ok;
}

bool sign(const SecretKey& secretKey, std::string_view message, Signature& signature) {
    PublicKey publicKey;
    Sexp key, data, result;
    return publicKeyOf(secretKey, publicKey) &&
           gcry_sexp_build(key.out(), nullptr, "(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))",
                           int(publicKey.size()), publicKey.data(), int(secretKey.size()),
                           secretKey.data()) == 0 &&
           messageData(data, message) && gcry_pk_sign(result.out(), data.get(), key.get()) == 0 &&
           tokenBytes<32>(result.get(), "r", signature.data()) &&
           tokenBytes<32>(result.get(), "s", signature.data() + 32);
}

bool verify(const PublicKey& publicKey, std::string_view message, const Signature& signature) {
    Sexp key, data, value;
    return ready() &&
           gcry_sexp_build(key.out(), nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                           int(publicKey.size()), publicKey.data()) == 0 &&
           gcry_sexp_build(value.out(), nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature.data(), 32,
                           signature.data() + 32) == 0 &&
           messageData(data, message) && gcry_pk_verify(value.get(), data.get(), key.get()) == 0;
}

} // namespace vrk::ed25519
