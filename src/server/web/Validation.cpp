/*
 * Checks texts received from players and, for some of them, returns the one form to keep. The
 * yes-or-no checks leave the text alone; the Normalise functions answer the cleaned text, or
 * nothing when the input is refused, so different spellings of one value compare equal afterwards.
 * Lengths are counted in bytes, except where Utf8Length counts characters.
 */
#include "server/web/Validation.h"

#include <cstdint>
#include <regex>

namespace BrenvoServer {

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True for an empty text as well, so the callers test for emptiness themselves.
bool AllOf(std::string_view text, std::string_view extra) {
    for (char c : text)
        if (!IsAsciiAlnum(c) && extra.find(c) == std::string_view::npos) return false;
    return true;
}

}  // namespace

bool HasControlCharacters(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast keeps UTF-8 text acceptable.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

std::string TrimAscii(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool IsValidUserName(std::string_view name) {
    return !name.empty() && name.size() <= 25 && AllOf(name, "-_");
}

std::optional<std::string> NormalisePasswordDigest(std::string_view digest) {
    if (digest.size() != 32) return std::nullopt;
    std::string out(digest);
    for (char& c : out) {
        // Lowering comes before the check, so only a to f has to be tested: 'B' becomes 'b' and
        // passes, 'G' stays and is refused.
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return out;
}

std::optional<std::string> NormalisePhoneNumber(std::string_view phone) {
    if (phone.size() > 20) return std::nullopt;
    // Compiled once, on first use. A ten-digit number that itself begins with 98 stays whole:
    // taking 98 as the prefix leaves only eight digits, so the match falls back to no prefix.
    static const std::regex pattern(R"(^(?:0|98|\+98|\+980|0098|098|00980)?(9\d{9})$)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(phone.begin(), phone.end(), m, pattern)) return std::nullopt;
    return m[1].str();
}

std::optional<std::string> NormaliseEmail(std::string_view email) {
    if (email.size() > 254 || !IsValidUtf8(email)) return std::nullopt;
    const size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 >= email.size()) return std::nullopt;
    if (email.find('@', at + 1) != std::string_view::npos) return std::nullopt;
    for (char c : email)
        if (c == ' ' || static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return std::nullopt;
    std::string out(email);
    // Only A to Z are lowered; the bytes of other letters stay as sent.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsValidMetaKey(std::string_view key) { return !key.empty() && key.size() <= 64 && AllOf(key, ".-_"); }

bool IsPlainText(std::string_view text, size_t maxBytes) {
    return !text.empty() && text.size() <= maxBytes && IsValidUtf8(text) && !HasControlCharacters(text);
}

bool IsValidWord(std::string_view word) {
    // 256 bytes are room for 64 characters of 4 bytes, the longest UTF-8 form, so this early limit
    // refuses no word that the count at the end would accept.
    if (word.empty() || word.size() > 256 || !IsValidUtf8(word) || HasControlCharacters(word)) return false;
    if (word.find(' ') != std::string_view::npos) return false;
    // No-break and other Unicode blanks are no part of a word either.
    for (std::string_view blank : {"\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80", "\xE2\x80\x8B"})
        if (word.find(blank) != std::string_view::npos) return false;
    return Utf8Length(word) <= 64;
}

bool IsValidListVersion(std::string_view version) {
    return !version.empty() && version.size() <= 64 && AllOf(version, ".-_");
}

}  // namespace BrenvoServer
