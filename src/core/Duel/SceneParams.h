#pragma once
// Reading the scene parameters of the duel screen. Values arrive as std::any; the readers accept the
// natural C++ forms of each kind (a text as std::string, const char* or std::u16string; a number as any
// arithmetic type) so callers need not match one exact boxed type.

#include <any>
#include <optional>
#include <string>
#include <vector>

namespace Brenvo::Duel {

// The current intent's value, empty when the key is absent. Throws when no intent was set.
std::any Param(const std::string& key);

std::optional<std::string> AsString(const std::any& v);
std::optional<float> AsFloat(const std::any& v);
std::optional<int> AsInt(const std::any& v);
std::optional<bool> AsBool(const std::any& v);
// A std::vector<char16_t>, a std::u16string or a UTF-8 std::string of letters.
std::optional<std::vector<char16_t>> AsLetters(const std::any& v);

// A required value: throws std::runtime_error naming the key when it is absent or of another kind.
std::string RequireString(const std::string& key);
float RequireFloat(const std::string& key);
int RequireInt(const std::string& key);
bool RequireBool(const std::string& key);

// "mode" is "online": the online variant of the duel screen. False when no parameters exist.
bool IsOnlineScreen();

}  // namespace Brenvo::Duel
