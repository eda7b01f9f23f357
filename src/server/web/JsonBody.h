#pragma once
// Reading request bodies and writing answers as JSON. Every reader checks the type and size of what it
// takes and raises ApiError (400) with a readable detail otherwise; member names match regardless of
// letter case, as the clients' own readers do.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/net/HttpServer.h"
#include "server/web/ApiResult.h"

namespace BrenvoServer {

using Json = nlohmann::ordered_json;

// The body as a JSON object (at most 32 levels deep).
Json ParseObjectBody(const HttpRequest& request);
const Json* Member(const Json& object, std::string_view name);

// A missing member or null gives nothing; any other type than a string is refused.
std::optional<std::string> OptionalString(const Json& object, std::string_view name, size_t maxBytes);
std::string RequiredString(const Json& object, std::string_view name, size_t maxBytes);
std::optional<int64_t> OptionalInteger(const Json& object, std::string_view name, int64_t min, int64_t max);
int64_t RequiredInteger(const Json& object, std::string_view name, int64_t min, int64_t max);
std::optional<bool> OptionalBool(const Json& object, std::string_view name);

// A decimal 64-bit integer from a path segment.
int64_t ParseIdText(const std::string& text, const char* what);

HttpResponse JsonResponse(const Json& body, int status = 200);
HttpResponse ErrorResponse(int status, ApiResult code, std::string_view detail);
HttpResponse EmptyObjectResponse();
HttpResponse NoContentResponse();

}  // namespace BrenvoServer
