#pragma once
// JSON helpers shared by the library's sources (not part of its public headers).

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rtc/Models/JsonValue.h"

namespace BrenvoRtc::Internal {

using Json = nlohmann::ordered_json;

// Deeper documents are refused before parsing: the reader and the writer of the JSON library recurse.
constexpr size_t MaxJsonDepth = 256;

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

// The member whose name matches without regard to ASCII case; the last one when several do.
const Json* FindMember(const Json& object, std::string_view name);

// Decodes like a lenient UTF-8 reader: each invalid or incomplete sequence becomes U+FFFD.
// Returns the text unchanged (no copy needed) when `changed` comes back false.
std::string ReplaceInvalidUtf8(std::string_view text, bool& changed);
bool IsValidUtf8(std::string_view text);

// Parses text from the network: invalid UTF-8 is replaced, nesting beyond MaxJsonDepth is refused.
// Throws BrenvoRtc::ConversionError for anything that is not JSON.
Json ParseNetworkJson(std::string_view text);

// Compact JSON; invalid UTF-8 in strings is replaced rather than thrown on.
std::string Dump(const Json& json);

inline const Json& Of(const BrenvoRTC::Models::JsonValue& value) { return value.Raw(); }

}  // namespace BrenvoRtc::Internal
