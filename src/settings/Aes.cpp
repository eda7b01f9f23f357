/*
 * Turns UTF-8 text into AES-CBC cipher text and back, with Base64 as the text form of keys and
 * cipher texts. Encrypting converts to UTF-16LE bytes, runs them through Transform and may then
 * encode the result; decrypting takes the same steps backwards. The constructors settle the key
 * and vector lengths that Transform relies on. Failures arrive as exceptions: invalid_argument for
 * wrong lengths, runtime_error for bad data or a failing cipher.
 */
#include "settings/Aes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "engine/Strings.h"

namespace Brenvo::Library {
namespace {

// The key length alone selects AES-128, AES-192 or AES-256; other lengths throw, which the
// constructor also uses as its check.
const EVP_CIPHER* CipherFor(size_t keyBytes) {
    switch (keyBytes) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            throw std::invalid_argument("AES key must be 16, 24 or 32 bytes, not " +
                                        std::to_string(keyBytes));
    }
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// iv must hold 16 bytes: OpenSSL reads that many without being told the length.
Bytes Transform(const Bytes& key, const Bytes& iv, const uint8_t* data, size_t size, bool encrypt) {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("AES: out of memory");
    if (EVP_CipherInit_ex(ctx.get(), CipherFor(key.size()), nullptr, key.data(), iv.data(),
                          encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES: cannot initialise the cipher");
    // Padding adds 1 to 16 bytes when encrypting: 10 bytes become 16, and 16 become 32, so the
    // extra block leaves room for it.
    Bytes out(size + 16);
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data, static_cast<int>(size)) != 1)
        throw std::runtime_error("AES: cipher step failed");
    // Writes the padded last block when encrypting. When decrypting it checks and strips the
    // padding, which is where a wrong key or damaged data usually shows.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        throw std::runtime_error("AES: the data does not decrypt with this key");
    out.resize(static_cast<size_t>(written + last));
    return out;
}

Bytes RandomBytes(size_t n) {
    Bytes b(n);
    if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("AES: no random bytes");
    return b;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Aes::Aes() : key_(RandomBytes(16)), iv_(RandomBytes(16)) {}

Aes::Aes(std::string_view base64key, std::string_view base64iv)
    : Aes(FromBase64(base64key), FromBase64(base64iv)) {}

Aes::Aes(Bytes key, Bytes iv) : key_(std::move(key)), iv_(std::move(iv)) {
    // Called only for its exception on a bad length. It reads key_, because the parameter has been
    // moved from.
    CipherFor(key_.size());
    if (iv_.size() != 16) throw std::invalid_argument("AES vector must be 16 bytes");
}

Bytes Aes::EncryptToByte(std::string_view plain) const {
    const std::u16string units = Engine::Utf8ToUtf16(plain);
    Bytes le;
    le.reserve(units.size() * 2);
    for (char16_t u : units) {
        // Low byte first whatever the host's byte order: "A" becomes 41 00.
        le.push_back(static_cast<uint8_t>(u & 0xFF));
        le.push_back(static_cast<uint8_t>(u >> 8));
    }
    return Transform(key_, iv_, le.data(), le.size(), true);
}

std::string Aes::EncryptToBase64String(std::string_view plain) const {
    return ToBase64(EncryptToByte(plain));
}

std::string Aes::Decrypt(const Bytes& cipher) const {
    // Padding gives even an empty text one full block, so a valid cipher text is never empty.
    if (cipher.empty() || cipher.size() % 16 != 0)
        throw std::runtime_error("AES: cipher text is not a whole number of blocks");
    const Bytes plain = Transform(key_, iv_, cipher.data(), cipher.size(), false);
    // Two bytes make one unit, so an odd count cannot come from EncryptToByte.
    if (plain.size() % 2 != 0) throw std::runtime_error("AES: the data does not decrypt with this key");
    std::u16string units(plain.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(plain[2 * i] | (plain[2 * i + 1] << 8));
    return Engine::Utf16ToUtf8(units);
}

std::string Aes::DecryptFromBase64String(std::string_view base64cipher) const {
    return Decrypt(FromBase64(base64cipher));
}

std::string ToBase64(const Bytes& bytes) {
    std::string out;
    // Four characters for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // The bytes 4D 61 6E give "TWFu" in the loop above. A lone last byte 4D fills two characters,
    // its spare bits zero, and gives "TQ==".
    if (i + 1 == bytes.size()) {
        const uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Bytes FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) throw std::runtime_error("not Base64: length is not a multiple of 4");
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool lastQuad = i + 4 == text.size();
        int s[4];
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // "=" counts as zero only in the places at the very end that the padding covers;
            // elsewhere it reaches Sextet and is refused, as in "T=Q=".
            if (c == '=' && lastQuad && k >= 4 - static_cast<int>(padding)) {
                s[k] = 0;
                continue;
            }
            s[k] = Sextet(c);
            if (s[k] < 0) throw std::runtime_error("not Base64: unexpected character");
        }
        const uint32_t v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
        out.push_back(static_cast<uint8_t>(v >> 16));
        // "TQ==" decodes to v = 4D0000 with padding 2, so only 4D is kept; with padding 1 the
        // middle byte is kept too.
        if (!(lastQuad && padding == 2)) out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        if (!(lastQuad && padding >= 1)) out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return out;
}

}  // namespace Brenvo::Library
