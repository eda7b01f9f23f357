/*
 * Makes and checks secrets with OpenSSL: random tokens, SHA-256 digests and salted password
 * hashes. HashPassword writes the scheme, iteration count, salt and hash into one string.
 * VerifyPassword reads the count and salt back from it, derives the hash again and compares, so
 * hashes made with different counts can be checked side by side. A failing OpenSSL call throws,
 * while malformed text gives false.
 */
#include "server/storage/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace BrenvoServer::Storage {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
// VerifyPassword demands exactly this size, so changing it makes every hash stored with the old
// size fail. The salt size can change, since the salt's length is taken from the stored text.
constexpr int kHashBytes = 32;

std::string Hex(const unsigned char* data, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

// Accepts only the lower-case digits Hex writes. On false, out may hold the bytes decoded so far.
bool Unhex(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

void RandomBytes(unsigned char* out, int size) {
    if (RAND_bytes(out, size) != 1) throw std::runtime_error("the random generator failed");
}

std::vector<unsigned char> Derive(std::string_view secret, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          out.data()) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

}  // namespace

std::string RandomToken() {
    unsigned char bytes[32];
    RandomBytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("hashing failed");
    return Hex(digest, size);
}

std::string HashPassword(std::string_view secret, int iterations) {
    // VerifyPassword refuses a count below 1, so a hash stored with 0 could never match.
    if (iterations < 1) iterations = 1;
    std::vector<unsigned char> salt(kSaltBytes);
    RandomBytes(salt.data(), kSaltBytes);
    const auto hash = Derive(secret, salt, iterations);
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt.data(), salt.size()) +
           "$" + Hex(hash.data(), hash.size());
}

bool VerifyPassword(std::string_view secret, std::string_view stored) {
    // Takes the text up to the next '$' and moves stored past it. The last field has no '$' and
    // takes the rest, leaving stored empty, so a further call returns false.
    auto next = [&stored](std::string_view& part) {
        const size_t at = stored.find('$');
        part = stored.substr(0, at);
        stored = at == std::string_view::npos ? std::string_view{} : stored.substr(at + 1);
        return !part.empty();
    };
    std::string_view scheme, iterText, saltText, hashText;
    if (!next(scheme) || !next(iterText) || !next(saltText) || !next(hashText) || scheme != kScheme)
        return false;
    int iterations = 0;
    for (char c : iterText) {
        // The bound is tested before each digit is added, so the largest possible value is
        // 100000000 * 10 + 9 = 1000000009, which fits a 32-bit int.
        if (c < '0' || c > '9' || iterations > 100000000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    std::vector<unsigned char> salt, expected;
    // The size must be checked here because the comparison below reads kHashBytes bytes from both
    // buffers.
    if (iterations < 1 || !Unhex(saltText, salt) || !Unhex(hashText, expected) ||
        expected.size() != kHashBytes)
        return false;
    const auto actual = Derive(secret, salt, iterations);
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both texts, so unequal lengths must end
    // here.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsTokenText(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace BrenvoServer::Storage
