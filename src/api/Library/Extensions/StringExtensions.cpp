/*
 * Checks the syntax of mail addresses and forwards hashing to Md5Hash. IsEmail splits the text at
 * an '@' and gives each side two alternatives: a dot-atom or a quoted string before it, a dot-atom
 * or a bracketed literal after it. Only the form is tested, so a domain without a dot passes, and
 * no length limit applies.
 */
#include "api/Library/Extensions/StringExtensions.h"

#include <string>

#include "settings/Md5Hash.h"

namespace Brenvo::Library::Extensions {
namespace {

// RFC 5322 "atext": letters, digits and !#$%&'*+-/=?^_`{|}~ (and any non-ASCII byte, as mail
// systems with international addresses accept).
bool IsAtext(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Accepts atoms joined by single dots: "a.b" passes, while an empty text, ".a", "a." and "a..b"
// fail.
bool IsDotAtom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char prev = 0;
    for (char c : s) {
        if (c == '.') {
            if (prev == '.') return false;
        } else if (!IsAtext(static_cast<unsigned char>(c))) {
            return false;
        }
        prev = c;
    }
    return true;
}

bool IsQuotedString(std::string_view s) {
    // The size test keeps a lone quote from serving as both ends.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            // A backslash takes the next character with it, whatever it is, but that character
            // must come before the closing quote. In the four characters "a\" the skip lands on
            // index 3, the final quote, and the text is refused.
            if (++i >= s.size() - 1) return false;
        } else if (c == '"' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsDomainLiteral(std::string_view s) {
    // At least one character must stand between the brackets. It need not form a numeric address,
    // so "[x]" passes.
    if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '[' || c == ']' || c == '\\' || c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

bool StringExtensions::IsEmail(std::string_view i) {
    // The last '@' separates the parts because a quoted local part may contain one itself.
    const size_t at = i.rfind('@');
    if (at == std::string_view::npos) return false;
    const std::string_view local = i.substr(0, at);
    const std::string_view domain = i.substr(at + 1);
    const bool localOk = IsDotAtom(local) || IsQuotedString(local);
    const bool domainOk = IsDotAtom(domain) || IsDomainLiteral(domain);
    return localOk && domainOk;
}

std::string StringExtensions::ToMd5(std::string_view s) { return Library::Md5Hash::Create(s); }

}  // namespace Brenvo::Library::Extensions
