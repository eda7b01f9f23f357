/*
 * Turns loosely typed data into concrete values: raw bytes into text, a boxed std::any into a
 * vector, quaternion or integer, and text into a float. The functions keep no state between calls;
 * a wrong boxed type or unreadable number is reported by throwing.
 */
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "rtc/Extensions/ByteArrayExtensions.h"
#include "rtc/Extensions/ObjectExtensions.h"
#include "rtc/Extensions/StringExtensions.h"
#include "rtc/Internal/Json.h"

namespace BrenvoRtc::Extensions {

std::string ByteArrayExtensions::ConvertToString(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool changed = false;
    std::string replaced = Internal::ReplaceInvalidUtf8(text, changed);
    return changed ? replaced : std::string(text);
}

Engine::Vector3 ObjectExtensions::ToVector3(const std::any& value) {
    return std::any_cast<Engine::Vector3>(value);
}
Engine::Vector2 ObjectExtensions::ToVector2(const std::any& value) {
    return std::any_cast<Engine::Vector2>(value);
}
BrenvoRTC::Models::Quaternion ObjectExtensions::ToQuaternion(const std::any& value) {
    return std::any_cast<BrenvoRTC::Models::Quaternion>(value);
}
// The held type must match exactly: a boxed int throws here although its value would fit.
int64_t ObjectExtensions::ToLong(const std::any& value) { return std::any_cast<int64_t>(value); }

float StringExtensions::ToFloat(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale());
    float value = 0;
    in >> value;
    if (in.fail()) throw std::invalid_argument("not a number: " + std::string(text));
    in >> std::ws;
    // Tests eof rather than fail, since skipping blanks at the end of the text can itself set the
    // fail bit. "1.5 " gives 1.5, "1.5x" throws.
    if (!in.eof()) throw std::invalid_argument("not a number: " + std::string(text));
    return value;
}

}  // namespace BrenvoRtc::Extensions
