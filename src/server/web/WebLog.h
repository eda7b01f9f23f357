#pragma once
// The web service's log lines (standard error by default). Callers pass only route patterns, codes and
// counts: never a token, a password, a query value or a body.

#include <functional>
#include <string>
#include <string_view>

namespace BrenvoServer {

void WebLog(std::string_view line);
// Replaces the sink (tests capture the lines); an empty function restores standard error.
void SetWebLogSink(std::function<void(const std::string&)> sink);

}  // namespace BrenvoServer
