#pragma once
// Reads a word list given to brenvo-words: a JSON array of strings, or plain text with one word a line.

#include <string>
#include <vector>

namespace Brenvo::Tools {

// Throws std::runtime_error with a one-line English message when the file cannot be read or is not a
// word list (other JSON, invalid UTF-8, binary data).
std::vector<std::u16string> ReadWordListFile(const std::string& path);

}  // namespace Brenvo::Tools
