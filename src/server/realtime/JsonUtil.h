#pragma once
// Small JSON helpers for reading what clients send.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "text/JsonDepth.h"

namespace BrenvoServer {

// The member of `object` whose name equals `name` regardless of ASCII case, or null. Clients write the
// exact names; matching loosely costs nothing and accepts hand-written requests.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name);

// Parses `text` as JSON; a discarded value when it is not JSON or nests too deeply.
nlohmann::json ParseClientJson(std::string_view text);

constexpr size_t MaxClientJsonDepth = 32;

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace BrenvoServer
