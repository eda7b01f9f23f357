/*
 * Stores preference values encrypted with a key derived from the device identifier, so the same
 * identifier can read them again later. Values pass through one shared Aes instance, made on first
 * use, and lie in the preferences as Base64. The decrypted value of TokenKey is also kept in
 * memory; setting or deleting that entry drops the copy first, so the next read goes to the store.
 */
#include "settings/EncyptionPrefs.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>
#include <stdexcept>

#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"

namespace Brenvo::Library {
namespace {

std::unique_ptr<Aes> aes_;
std::optional<std::string> token_;

// The first `count` characters (16-bit units) of the identifier, as UTF-8.
std::string Prefix(const std::string& id, size_t count) {
    // Counts UTF-16 units, so 32 ASCII characters give 32 bytes, but 32 letters "é" give 64.
    const std::u16string units = Engine::Utf8ToUtf16(id);
    return Engine::Utf16ToUtf8(units.substr(0, count));
}

// The result is as long as the hash: 32 bytes for SHA-256 and 16 for MD5, which fit an AES-256 key
// and a vector.
Bytes Digest(const EVP_MD* md, const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), out, &size, md, nullptr);
    return Bytes(out, out + size);
}

// The platform gives 32 ASCII characters. An identifier that is shorter, or whose prefixes are not
// a valid AES key and vector length in bytes, is hashed into a key and vector instead, so the same
// device still rebuilds the same key.
bool UsablePrefixes(const std::string& id) {
    return Prefix(id, 32).size() == 32 && Prefix(id, 16).size() == 16;
}

}  // namespace

// Changing what this returns for an identifier makes the values already stored under it
// unreadable.
Bytes EncyptionPrefs::KeyFor(const std::string& deviceId) {
    if (UsablePrefixes(deviceId)) {
        const std::string p = Prefix(deviceId, 32);
        return Bytes(p.begin(), p.end());
    }
    return Digest(EVP_sha256(), deviceId);
}

Bytes EncyptionPrefs::IvFor(const std::string& deviceId) {
    if (UsablePrefixes(deviceId)) {
        const std::string p = Prefix(deviceId, 16);
        return Bytes(p.begin(), p.end());
    }
    return Digest(EVP_md5(), deviceId);
}

const Aes& EncyptionPrefs::GetOrCreateClientEncryptionModule() {
    if (!aes_) {
        const std::string id = Engine::Platform::DeviceUniqueIdentifier();
        aes_ = std::make_unique<Aes>(ToBase64(KeyFor(id)), ToBase64(IvFor(id)));
    }
    return *aes_;
}

void EncyptionPrefs::SetEncryptedData(const std::string& key, const std::string& value) {
    if (key == TokenKey) token_.reset();
    Engine::Prefs::SetString(key, GetOrCreateClientEncryptionModule().EncryptToBase64String(value));
}

void EncyptionPrefs::SetEncryptedData(const std::string& key, const char* value) {
    // A null pointer is refused here, because building a std::string from it is undefined.
    if (!value) throw std::invalid_argument("no value to store under " + key);
    SetEncryptedData(key, std::string(value));
}

void EncyptionPrefs::SetEncryptedData(const std::string& key, int value) {
    SetEncryptedData(key, std::to_string(value));
}

std::optional<std::string> EncyptionPrefs::GetEncryptedData(const std::string& key) {
    const bool isToken = key == TokenKey;
    if (isToken && token_) return token_;
    const std::optional<std::string> stored = Engine::Prefs::TryGetString(key);
    // A missing entry gives nullopt, while one that does not decrypt throws before token_ is
    // filled.
    if (!stored) return std::nullopt;
    std::string plain = GetOrCreateClientEncryptionModule().DecryptFromBase64String(*stored);
    if (isToken) token_ = plain;
    return plain;
}

std::optional<int> EncyptionPrefs::GetEncryptedDataInt(const std::string& key) {
    const std::optional<std::string> text = GetEncryptedData(key);
    if (!text) return std::nullopt;
    int value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character that does not fit, so "12a" leaves ptr short of end
    // and is refused; a number too large for int sets ec.
    if (ec != std::errc() || ptr != end || text->empty())
        throw std::runtime_error("stored value of " + key + " is not an integer");
    return value;
}

void EncyptionPrefs::DeleteEncryptedData(const std::string& key) {
    if (key == TokenKey) token_.reset();
    Engine::Prefs::DeleteKey(key);
}

void EncyptionPrefs::ResetForTests() {
    aes_.reset();
    token_.reset();
}

}  // namespace Brenvo::Library
