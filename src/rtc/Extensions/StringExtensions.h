#pragma once

#include <string_view>

namespace BrenvoRtc::Extensions {

struct StringExtensions {
    // A single-precision number under the number rules of the process's current locale. Throws
    // std::invalid_argument for text that is not a number.
    static float ToFloat(std::string_view text);
};

}  // namespace BrenvoRtc::Extensions
