#pragma once
// Meta lists as text: the compact JSON array of strings the meta store and the local copies hold.

#include <string>
#include <vector>

namespace Brenvo::Controllers {

// No white space; only the quote, the backslash and control characters escaped.
std::string MetaListToJson(const std::vector<std::string>& list);
// Throws std::runtime_error naming `key` for text that is not a JSON array of strings.
std::vector<std::string> MetaListFromJson(const std::string& text, const std::string& key);
// A JSON integer ("3"); throws std::runtime_error naming `key` otherwise.
int MetaIntFromJson(const std::string& text, const std::string& key);

}  // namespace Brenvo::Controllers
