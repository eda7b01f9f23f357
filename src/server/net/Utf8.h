#pragma once
// Whether text from outside is well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF. Both services check names and values with it.

#include <string_view>

namespace BrenvoServer {

bool IsValidUtf8(std::string_view text);

}  // namespace BrenvoServer
