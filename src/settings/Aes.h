#pragma once
// AES-CBC with PKCS#7 padding over the UTF-16LE bytes of a text; cipher texts travel as Base64.
// Each instance keeps its own key and vector.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Brenvo::Library {

using Bytes = std::vector<uint8_t>;

class Aes {
public:
    static constexpr int CHUNK_SIZE = 128;

    // A fresh random 128-bit key and vector.
    Aes();
    // Key and vector decoded from Base64; the key's length (16, 24 or 32 bytes) sets the key size.
    Aes(std::string_view base64key, std::string_view base64iv);
    Aes(Bytes key, Bytes iv);

    // `plain` is UTF-8; it is encrypted as UTF-16LE.
    Bytes EncryptToByte(std::string_view plain) const;
    std::string EncryptToBase64String(std::string_view plain) const;
    // Throws std::runtime_error when the bytes do not decrypt with this key (bad padding or length).
    std::string Decrypt(const Bytes& cipher) const;
    // Throws std::runtime_error for text that is not Base64 or does not decrypt.
    std::string DecryptFromBase64String(std::string_view base64cipher) const;

    const Bytes& Key() const { return key_; }
    const Bytes& IV() const { return iv_; }

private:
    Bytes key_;
    Bytes iv_;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string ToBase64(const Bytes& bytes);
// Strict: throws std::runtime_error for characters outside the alphabet, bad length or bad padding.
Bytes FromBase64(std::string_view text);

}  // namespace Brenvo::Library
