#pragma once
// Writing JSON text without building a JSON value first, for the packets and answers of fixed shape that
// go out for every word.

#include <string>
#include <string_view>

namespace BrenvoServer {

// Appends `text` as a JSON string exactly as nlohmann's dump writes it (UTF-8 kept as it is, an invalid
// sequence replaced by U+FFFD).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace BrenvoServer
