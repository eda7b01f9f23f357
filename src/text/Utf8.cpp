/*
 * Converts text between UTF-8, UTF-16 and UTF-32. Next reads one UTF-8 sequence, moves the
 * caller's index past it and reports through `ok` whether it was well formed; the
 * single-code-point AppendUtf8 does the encoding. The lenient functions ignore `ok` and keep the
 * U+FFFD that Next returns, while IsValidUtf8 and DecodeUtf8 stop at the first failure.
 */
#include "text/Utf8.h"

#include <cstdint>

namespace Brenvo::Text {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The code point at text[i] and the bytes it takes; an ill-formed sequence is U+FFFD over its longest
// well-formed start (at least one byte), as the Unicode standard recommends.
char32_t Next(std::string_view text, size_t& i, bool& ok) {
    // Callers must pass i < text.size(). Every path below advances i by at least one byte, which
    // is what ends their loops.
    const auto c = static_cast<unsigned char>(text[i]);
    ok = true;
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t extra = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above would pass U+10FFFF, so
    // they fall to the last branch along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        // A smaller second byte would encode a value below 0x800, which belongs in two bytes. The
        // F0 and F4 limits likewise keep four-byte values within 0x10000 to 0x10FFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        ++i;
        ok = false;
        return Replacement;
    }
    size_t k = 1;
    for (; k <= extra && i + k < text.size(); ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (cc < low || cc > high) : (cc & 0xC0) != 0x80) break;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // A complete sequence leaves k at extra + 1. A break or the end of the text leaves it lower,
    // and the offending byte stays unread to start the next sequence: E2 82 41 gives U+FFFD, then
    // "A".
    i += k;
    if (k <= extra) {
        ok = false;
        return Replacement;
    }
    return cp;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    bool ok = true;
    for (size_t i = 0; i < text.size() && ok;) Next(text, i, ok);
    return ok;
}

bool DecodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    bool ok = true;
    for (size_t i = 0; i < text.size();) {
        out.push_back(Next(text, i, ok));
        if (!ok) {
            out.clear();
            return false;
        }
    }
    return true;
}

std::u32string Utf8ToUtf32(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so this capacity is enough.
    out.reserve(text.size());
    bool ok = true;
    for (size_t i = 0; i < text.size();) out.push_back(Next(text, i, ok));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool ok = true;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = Next(text, i, ok);
        if (cp >= 0x10000) {
            // Above U+FFFF the 20 bits left are split over two surrogates: U+1F600 becomes 0xF600,
            // giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so the output is valid UTF-8 for any argument.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = Replacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate directly followed by a low one is joined: D83D DE00 gives U+1F600.
        // A lone surrogate goes on unchanged and AppendUtf8 turns it into U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    AppendUtf8(out, text);
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char32_t cp : text) AppendUtf8(out, cp);
    return out;
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    bool ok = true;
    for (size_t i = 0; i < text.size(); ++count) Next(text, i, ok);
    return count;
}

std::string ReplaceInvalidUtf8(std::string_view text, bool& changed) {
    changed = false;
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t cp = Next(text, i, ok);
        // Decided by `ok`, not by the code point, so a U+FFFD already well formed in the text is
        // copied and does not set `changed`.
        if (ok) {
            out.append(text.substr(start, i - start));
        } else {
            changed = true;
            AppendUtf8(out, cp);
        }
    }
    return out;
}

}  // namespace Brenvo::Text
