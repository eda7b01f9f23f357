/*
 * Narrows the text to one byte per UTF-16 unit, then hashes those bytes and spells the digest in
 * hexadecimal.
 */
#include "settings/Md5Hash.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "engine/Strings.h"

namespace Brenvo::Library {

std::string Md5Hash::Create(std::string_view utf8Input) {
    // One byte per 16-bit character, as the account service expects.
    std::string ascii;
    for (char16_t u : Engine::Utf8ToUtf16(utf8Input)) ascii += u < 0x80 ? static_cast<char>(u) : '?';

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(ascii.data(), ascii.size(), digest, &size, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so byte 0x3a becomes "3a".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace Brenvo::Library
