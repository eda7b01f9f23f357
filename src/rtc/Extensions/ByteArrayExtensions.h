#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace BrenvoRtc::Extensions {

struct ByteArrayExtensions {
    // The bytes as UTF-8 text; invalid sequences become U+FFFD.
    static std::string ConvertToString(std::span<const uint8_t> bytes);
};

}  // namespace BrenvoRtc::Extensions
