/*
 * Guards and eases the use of the JSON library for text from the network. ParseNetworkJson first
 * repairs the UTF-8, then checks the nesting, and only then lets the library parse, turning its
 * exceptions into ConversionError. Names are compared by ASCII case folding only, so other letters
 * must match exactly.
 */
#include "rtc/Internal/Json.h"

#include "rtc/Errors.h"

namespace BrenvoRtc::Internal {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there do not form one.
size_t ValidSequenceAt(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 1;
    size_t extra;
    uint32_t cp;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. For C3 A9 the
    // lead gives 3, and 3 << 6 | 0x29 is U+00E9.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // The last continuation byte must lie inside the text, so a sequence cut off at the end counts
    // as invalid.
    if (i + extra >= text.size()) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses code points written with more bytes than they need (E0 80 80), values beyond
    // U+10FFFF and the surrogate range.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

// Refuses documents nested deeper than MaxJsonDepth (brackets inside strings do not count).
void CheckDepth(std::string_view text) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 256 open brackets pass, the 257th throws. Unmatched closing brackets are ignored
            // here and left for the parser to refuse.
            if (++depth > MaxJsonDepth) throw BrenvoRtc::ConversionError("JSON nested too deeply");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = LowerAscii(c);
    return out;
}

// Keeps looping after a match so that the last one wins: "id" finds 2 in {"id":1,"ID":2}. The
// pointer leads into the given object and is valid only as long as that member stays in place. A
// value that is not an object gives null.
const Json* FindMember(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const Json* found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (EqualsIgnoreCase(it.key(), name)) found = &it.value();
    return found;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = ValidSequenceAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text, bool& changed) {
    changed = false;
    // The result is empty when nothing had to change; callers must test the flag and go on with
    // their own text.
    if (IsValidUtf8(text)) return {};
    changed = true;
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const size_t n = ValidSequenceAt(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so valid text right after a bad byte survives. A cut-off
            // E2 82 therefore yields two replacement characters.
            ++i;
        } else {
            out.append(text.data() + i, n);
            i += n;
        }
    }
    return out;
}

Json ParseNetworkJson(std::string_view text) {
    bool changed = false;
    const std::string replaced = ReplaceInvalidUtf8(text, changed);
    // May view the local string above, which has to live until parsing ends.
    const std::string_view input = changed ? std::string_view(replaced) : text;
    CheckDepth(input);
    try {
        return Json::parse(input.begin(), input.end());
    } catch (const nlohmann::json::exception& e) {
        throw BrenvoRtc::ConversionError(e.what());
    }
}

std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace BrenvoRtc::Internal
