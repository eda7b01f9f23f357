/*
 * Wraps a JSON document as an unchanging value behind a shared pointer. JSON null is usually held
 * as no pointer at all, and Raw hides the difference, so the queries and readers built on it need
 * no null check. Readers are strict about the type and throw ConversionError, whereas Size and
 * Keys give zero or nothing for values that do not fit.
 */
#include "rtc/Models/JsonValue.h"

#include <limits>

#include "rtc/Errors.h"
#include "rtc/Internal/Json.h"

namespace BrenvoRTC::Models {

using BrenvoRtc::Internal::Json;

namespace {

// One static null, so Raw can return a reference even when no value is held.
const Json& NullRaw() {
    static const Json null;
    return null;
}

[[noreturn]] void Mismatch(const char* wanted, const Json& json) {
    throw BrenvoRtc::ConversionError(std::string("expected ") + wanted + ", got " + json.type_name());
}

}  // namespace

JsonValue::JsonValue(bool value) : value_(std::make_shared<const Json>(value)) {}
// A null pointer becomes JSON null instead of being read as text.
JsonValue::JsonValue(const char* text) : value_(text ? std::make_shared<const Json>(text) : nullptr) {}
JsonValue::JsonValue(std::string text) : value_(std::make_shared<const Json>(std::move(text))) {}
JsonValue::JsonValue(double value) : value_(std::make_shared<const Json>(value)) {}
JsonValue::JsonValue(const Json& json)
    : value_(json.is_null() ? nullptr : std::make_shared<const Json>(json)) {}
JsonValue::JsonValue(Json&& json)
    : value_(json.is_null() ? nullptr : std::make_shared<const Json>(std::move(json))) {}

JsonValue JsonValue::FromJson(const nlohmann::json& json) { return JsonValue(Json(json)); }

// Puts a new document in place rather than changing the old one, which others may still share.
void JsonValue::SetInteger(int64_t value) { value_ = std::make_shared<const Json>(value); }
void JsonValue::SetUnsigned(uint64_t value) { value_ = std::make_shared<const Json>(value); }

JsonValue JsonValue::Parse(std::string_view text) {
    return JsonValue(BrenvoRtc::Internal::ParseNetworkJson(text));
}

JsonValue JsonValue::Object(std::initializer_list<std::pair<std::string, JsonValue>> members) {
    Json object = Json::object();
    // A repeated name overwrites the earlier value.
    for (const auto& [name, value] : members) object[name] = value.Raw();
    return JsonValue(std::move(object));
}

JsonValue JsonValue::ArrayOf(const std::vector<JsonValue>& items) {
    Json array = Json::array();
    for (const auto& item : items) array.push_back(item.Raw());
    return JsonValue(std::move(array));
}

const Json& JsonValue::Raw() const { return value_ ? *value_ : NullRaw(); }

// Checks both forms, an absent pointer and a held null.
bool JsonValue::IsNull() const { return !value_ || value_->is_null(); }
bool JsonValue::IsBool() const { return Raw().is_boolean(); }
bool JsonValue::IsString() const { return Raw().is_string(); }
bool JsonValue::IsInteger() const { return Raw().is_number_integer(); }
bool JsonValue::IsDouble() const { return Raw().is_number_float(); }
bool JsonValue::IsNumber() const { return Raw().is_number(); }
bool JsonValue::IsObject() const { return Raw().is_object(); }
bool JsonValue::IsArray() const { return Raw().is_array(); }

bool JsonValue::AsBool() const {
    if (!IsBool()) Mismatch("a boolean", Raw());
    return Raw().get<bool>();
}

// The reference points into the held document and must not be used after that document is
// released.
const std::string& JsonValue::AsString() const {
    if (!IsString()) Mismatch("a string", Raw());
    return Raw().get_ref<const std::string&>();
}

int64_t JsonValue::AsInt64() const {
    const auto& j = Raw();
    // The parser stores non-negative whole numbers as unsigned, so these come first.
    // 9223372036854775807 passes, one more throws instead of turning negative.
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw BrenvoRtc::ConversionError("value is too large for a 64-bit integer");
        return static_cast<int64_t>(j.get<uint64_t>());
    }
    // Floating-point values are refused even when whole: 1.0 does not read as 1.
    if (!j.is_number_integer()) Mismatch("an integer", j);
    return j.get<int64_t>();
}

// Narrows after the 64-bit read: 2147483647 passes, 2147483648 throws.
int32_t JsonValue::AsInt32() const {
    const int64_t value = AsInt64();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw BrenvoRtc::ConversionError("value is out of the range of a 32-bit integer");
    return static_cast<int32_t>(value);
}

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
double JsonValue::AsDouble() const {
    if (!IsNumber()) Mismatch("a number", Raw());
    return Raw().get<double>();
}

// Differs from Dump for two kinds: a string comes without quotes or escapes, and null gives empty
// text instead of "null".
std::string JsonValue::ToText() const {
    if (IsNull()) return {};
    if (IsString()) return AsString();
    return Dump();
}

std::string JsonValue::Dump() const { return BrenvoRtc::Internal::Dump(Raw()); }

size_t JsonValue::Size() const {
    const auto& j = Raw();
    return (j.is_array() || j.is_object()) ? j.size() : 0;
}

JsonValue JsonValue::At(size_t index) const {
    const auto& j = Raw();
    if (!j.is_array()) Mismatch("an array", j);
    if (index >= j.size()) throw BrenvoRtc::ConversionError("index out of range");
    // Copies the element into a document of its own, so the result does not depend on this array.
    return JsonValue(j[index]);
}

// An absent member gives nullopt, while a member that is present but null gives a null JsonValue.
std::optional<JsonValue> JsonValue::Member(std::string_view name) const {
    const auto* member = BrenvoRtc::Internal::FindMember(Raw(), name);
    if (!member) return std::nullopt;
    return JsonValue(*member);
}

std::vector<std::string> JsonValue::Keys() const {
    std::vector<std::string> keys;
    const auto& j = Raw();
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Compares through Raw, so an empty holder equals a held JSON null.
bool JsonValue::operator==(const JsonValue& other) const { return Raw() == other.Raw(); }

}  // namespace BrenvoRTC::Models
