#include "app/AccountTexts.h"

#include <regex>

#include "engine/Strings.h"
#include "wordrules/WordText.h"

namespace Brenvo::Account {

bool IsPersianOnly(const std::u16string& text) {
    static const std::u16string allowed = u" آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
    if (text.empty()) return false;
    for (char16_t c : text)
        if (allowed.find(c) == std::u16string::npos) return false;
    return true;
}

bool IsLatinScript(const std::string& utf8) {
    // ASCII only, so a byte-wise match is exact: any byte of a multi-byte character fails it.
    static const std::regex pattern(R"(^[a-zA-Z0-9?><;,{}[\]\-_+=!@#$%\^&*|']*$)");
    return std::regex_match(utf8, pattern);
}

std::string Trim(const std::string& utf8) {
    return Engine::Utf16ToUtf8(std::u16string(Rules::Trim(Engine::Utf8ToUtf16(utf8))));
}

size_t Length(const std::string& utf8) { return Engine::Utf8ToUtf16(utf8).size(); }

}  // namespace Brenvo::Account
