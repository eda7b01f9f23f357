/*
 * Turns loosely typed scene values into the types the duel needs. The As readers answer a wrong or
 * empty value with nullopt, while the Require readers chain Param, the matching As reader and
 * Missing, so that a bad value becomes an exception naming its key.
 */
#include "core/Duel/SceneParams.h"

#include <cstdint>
#include <stdexcept>

#include "engine/Strings.h"
#include "scenedata/SceneDataHolder.h"

namespace Brenvo::Duel {

namespace {

template <typename T>
std::optional<T> Number(const std::any& v) {
    // any_cast matches only the exact stored type, with no numeric conversion, so the types are
    // tried one by one. The pointer form gives null on a mismatch instead of throwing.
    if (auto p = std::any_cast<float>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<double>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<int>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<long>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<long long>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<unsigned>(&v)) return static_cast<T>(*p);
    if (auto p = std::any_cast<short>(&v)) return static_cast<T>(*p);
    return std::nullopt;
}

// Being noreturn, it lets the callers dereference their optional right after the check.
[[noreturn]] void Missing(const std::string& key, const char* kind) {
    throw std::runtime_error("scene parameter \"" + key + "\" (" + kind + ") is missing");
}

}  // namespace

std::any Param(const std::string& key) { return DataHolder::SceneDataHolder::GetValue(key); }

std::optional<std::string> AsString(const std::any& v) {
    if (auto p = std::any_cast<std::string>(&v)) return *p;
    // A null pointer counts as an empty text, not as a missing value.
    if (auto p = std::any_cast<const char*>(&v)) return *p ? std::string(*p) : std::string();
    if (auto p = std::any_cast<std::u16string>(&v)) return Engine::Utf16ToUtf8(*p);
    return std::nullopt;
}

std::optional<float> AsFloat(const std::any& v) { return Number<float>(v); }

std::optional<int> AsInt(const std::any& v) {
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto p = std::any_cast<float>(&v)) return static_cast<int>(*p);
    if (auto p = std::any_cast<double>(&v)) return static_cast<int>(*p);
    return Number<int>(v);
}

std::optional<bool> AsBool(const std::any& v) {
    if (auto p = std::any_cast<bool>(&v)) return *p;
    return std::nullopt;
}

std::optional<std::vector<char16_t>> AsLetters(const std::any& v) {
    if (auto p = std::any_cast<std::vector<char16_t>>(&v)) return *p;
    // Tested before AsString, which would also accept this type but convert it to UTF-8 and back.
    if (auto p = std::any_cast<std::u16string>(&v)) return std::vector<char16_t>(p->begin(), p->end());
    if (auto s = AsString(v)) {
        const std::u16string u = Engine::Utf8ToUtf16(*s);
        return std::vector<char16_t>(u.begin(), u.end());
    }
    return std::nullopt;
}

std::string RequireString(const std::string& key) {
    auto v = AsString(Param(key));
    if (!v) Missing(key, "text");
    return *v;
}

float RequireFloat(const std::string& key) {
    auto v = AsFloat(Param(key));
    if (!v) Missing(key, "number");
    return *v;
}

int RequireInt(const std::string& key) {
    auto v = AsInt(Param(key));
    if (!v) Missing(key, "whole number");
    return *v;
}

bool RequireBool(const std::string& key) {
    auto v = AsBool(Param(key));
    if (!v) Missing(key, "boolean");
    return *v;
}

bool IsOnlineScreen() {
    // Param throws when no intent was set, which here just means an offline screen.
    try {
        return AsString(Param("mode")).value_or("") == "online";
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Brenvo::Duel
