#pragma once
// The only way the game reads and writes its encrypted stored settings. Values are stored as
// Base64(AES-CBC-PKCS7(UTF-16LE(text))) with a key and vector built from the device identifier, so a
// settings file copied to another device does not decrypt there.

#include <optional>
#include <string>

#include "settings/Aes.h"

namespace Brenvo::Library {

class EncyptionPrefs {
public:
    static constexpr const char* TokenKey = "ClientAccountToken";

    static void SetEncryptedData(const std::string& key, const std::string& value);
    static void SetEncryptedData(const std::string& key, const char* value);  // throws on null
    static void SetEncryptedData(const std::string& key, int value);
    // Absent when nothing is stored under `key`; throws std::runtime_error when the stored text does
    // not decrypt with this device's key.
    static std::optional<std::string> GetEncryptedData(const std::string& key);
    // Absent when nothing is stored; throws when the value does not decrypt or is not a 32-bit integer.
    static std::optional<int> GetEncryptedDataInt(const std::string& key);
    // Removes the stored value (and the kept token when it is the token).
    static void DeleteEncryptedData(const std::string& key);

    static const Aes& GetOrCreateClientEncryptionModule();

    // Forgets the module and the kept token, as a new run would (tests change the device folder).
    static void ResetForTests();

    // The key and vector for a device identifier: the UTF-8 bytes of its first 32 and first 16
    // characters.
    static Bytes KeyFor(const std::string& deviceId);
    static Bytes IvFor(const std::string& deviceId);
};

}  // namespace Brenvo::Library
