#pragma once
// A dynamic JSON value as the realtime library hands it out: packet contents, answer bodies, memory values,
// call results and call arguments. Strings, 64-bit integers, reals, booleans, objects (members kept in the
// order they were written) and arrays, or null. Values are immutable and cheap to copy.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace BrenvoRTC::Models {

class JsonValue {
public:
    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value);
    JsonValue(const char* text);
    JsonValue(std::string text);
    JsonValue(double value);
    JsonValue(float value) : JsonValue(static_cast<double>(value)) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) JsonValue(T value) {
        if constexpr (std::is_signed_v<T>)
            SetInteger(static_cast<int64_t>(value));
        else
            SetUnsigned(static_cast<uint64_t>(value));
    }
    // Enumerations travel as their numbers.
    template <typename E>
    requires std::is_enum_v<E> JsonValue(E value)
        : JsonValue(static_cast<std::underlying_type_t<E>>(value)) {}
    explicit JsonValue(const nlohmann::ordered_json& json);
    explicit JsonValue(nlohmann::ordered_json&& json);
    static JsonValue FromJson(const nlohmann::json& json);

    // Parses JSON text; throws ConversionError for text that is not JSON.
    static JsonValue Parse(std::string_view text);
    // An object with these members in this order.
    static JsonValue Object(std::initializer_list<std::pair<std::string, JsonValue>> members = {});
    static JsonValue ArrayOf(const std::vector<JsonValue>& items);

    bool IsNull() const;
    bool IsBool() const;
    bool IsString() const;
    bool IsInteger() const;  // a JSON number without fraction or exponent
    bool IsDouble() const;
    bool IsNumber() const;
    bool IsObject() const;
    bool IsArray() const;

    // Each throws ConversionError when the value is of another kind.
    bool AsBool() const;
    const std::string& AsString() const;
    int64_t AsInt64() const;
    int32_t AsInt32() const;
    double AsDouble() const;  // any number

    // The value's text form: a string as it is, null as "", anything else as compact JSON.
    std::string ToText() const;
    // Compact JSON.
    std::string Dump() const;

    // Arrays: the number of items; objects: the number of members; otherwise 0.
    size_t Size() const;
    JsonValue At(size_t index) const;  // throws ConversionError when out of range or not an array
    // The member whose name matches without regard to ASCII case (the last one when several do).
    std::optional<JsonValue> Member(std::string_view name) const;
    std::vector<std::string> Keys() const;  // in order; empty for a non-object

    const nlohmann::ordered_json& Raw() const;

    bool operator==(const JsonValue& other) const;

private:
    void SetInteger(int64_t value);
    void SetUnsigned(uint64_t value);
    std::shared_ptr<const nlohmann::ordered_json> value_;  // empty: null
};

}  // namespace BrenvoRTC::Models
