#pragma once
// Writes a whole file so that readers see either the old content or the new, never a mix: the bytes go
// to a temporary file beside the target, are flushed to disk, and the temporary file is renamed over
// the target.

#include <string>
#include <string_view>

namespace Engine {

// Throws std::runtime_error (naming the path and the reason) when the file cannot be written.
void WriteFileAtomically(const std::string& path, std::string_view content);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace Engine
