/*
 * Appends text to a growing JSON buffer as a quoted string: valid UTF-8 is escaped byte by byte
 * here, anything else is left to nlohmann.
 */
#include "server/realtime/JsonText.h"

#include <nlohmann/json.hpp>

#include "text/Utf8.h"

namespace BrenvoServer {

void AppendJsonString(std::string& out, std::string_view text) {
    if (!Brenvo::Text::IsValidUtf8(text)) {
        // The library's dump writes its own quotes, so nothing below may run after it.
        out +=
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(Hex[(c >> 4) & 0xF]);
                    out.push_back(Hex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace BrenvoServer
