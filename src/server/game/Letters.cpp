#include "server/game/Letters.h"

#include "server/net/Utf8.h"

namespace BrenvoServer::Game {

bool DecodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    if (!IsValidUtf8(text)) return false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

std::string EncodeUtf8(std::u32string_view letters) {
    std::string out;
    for (const char32_t cp : letters) {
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
    return out;
}

std::string EncodeUtf8(char32_t letter) { return EncodeUtf8(std::u32string_view(&letter, 1)); }

size_t Utf16Length(std::u32string_view letters) {
    size_t units = 0;
    for (const char32_t cp : letters) units += cp >= 0x10000 ? 2 : 1;
    return units;
}

std::string_view TrimBlanks(std::string_view text) {
    auto blankAtFront = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        const char c = t.front();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
        if (t.substr(0, 2) == "\xC2\xA0") return 2;
        return 0;
    };
    auto blankAtBack = [](std::string_view t) -> size_t {
        if (t.empty()) return 0;
        const char c = t.back();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
        if (t.size() >= 2 && t.substr(t.size() - 2) == "\xC2\xA0") return 2;
        return 0;
    };
    while (const size_t n = blankAtFront(text)) text.remove_prefix(n);
    while (const size_t n = blankAtBack(text)) text.remove_suffix(n);
    return text;
}

std::string PersianDigits(long long number) {
    static const char* Digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    for (const char c : std::to_string(number))
        out += (c >= '0' && c <= '9') ? Digits[c - '0'] : std::string(1, c);
    return out;
}

}  // namespace BrenvoServer::Game
