#pragma once
// Secrets as the server keeps them: passwords only as salted PBKDF2-HMAC-SHA256, tokens only as their
// SHA-256, and fresh tokens from the system's random generator.

#include <string>
#include <string_view>

namespace BrenvoServer::Storage {

// 256 random bits as 64 lowercase hexadecimal digits.
std::string RandomToken();
// Whether `text` has the form RandomToken gives: 64 lower-case hexadecimal digits.
bool IsTokenText(std::string_view text);
// SHA-256 of the text as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view text);

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in hexadecimal), with a fresh 128-bit salt.
std::string HashPassword(std::string_view secret, int iterations);
// Constant-time comparison against a stored form; false for a malformed stored form.
bool VerifyPassword(std::string_view secret, std::string_view stored);

bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace BrenvoServer::Storage
