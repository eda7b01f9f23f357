#pragma once

#include <cstdint>
#include <string>

namespace BrenvoRtc::Enums {

// The scheme of the server's HTTP side.
enum class HttpRequestProtocol : int32_t {
    Http = 0,
    Https = 1,
};

// The member's name in lower case: "http" or "https".
inline std::string SchemeOf(HttpRequestProtocol protocol) {
    return protocol == HttpRequestProtocol::Https ? "https" : "http";
}

}  // namespace BrenvoRtc::Enums
