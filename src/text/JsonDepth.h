#pragma once
// Checked before parsing what clients send: the JSON library recurses once per nesting level, so a
// body of a million brackets must be refused before it reaches the parser.

#include <cstddef>
#include <string_view>

namespace Brenvo::Text {

// True when no array or object in `text` nests deeper than `maxDepth` (brackets inside strings do not
// count).
inline bool JsonDepthWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

}  // namespace Brenvo::Text
