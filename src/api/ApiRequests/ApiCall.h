#pragma once
// The shape shared by every web-service operation: the token guard, the success body, and the
// standard failure lines. Sources only (pulls in the JSON library).

#include <optional>
#include <string>
#include <string_view>

#include "api/Library/Extensions/JsonExtensions.h"
#include "api/Library/RestClient.h"
#include "api/Models/ApiErrorResponse.h"

namespace Brenvo::ApiRequests::detail {

using Library::RestRequest;
using Library::RestResponse;
using Models::ApiErrorResponse;

// The stored settings hold an account token.
bool HasToken();

// The error record of a failed answer (absent for an empty body); throws for a body that is not JSON.
std::optional<ApiErrorResponse> ReadError(const RestResponse& response);

// "[label] Error Code: ..." and "[label] Error Message: ..." for a record, otherwise
// "[label] HttpStatusCode: ..." and "[label] Response: ...".
void LogStandardFailure(std::string_view label, const RestResponse& response,
                        const std::optional<ApiErrorResponse>& error);
// Reads the record and writes the standard lines.
void StandardFailure(std::string_view label, const RestResponse& response);
// "[label] HttpStatusCode: <status name>" and "[label] Content: <body>".
void LogStatusAndContent(std::string_view label, const RestResponse& response);
void Warn(std::string_view label, std::string_view what, std::string_view value);

// The success body as a JSON object (throws InvalidResponseError otherwise).
nlohmann::json SuccessObject(const RestResponse& response);
// Members looked up by their exact names; missing or null gives the default, a wrong type throws.
bool BoolMember(const nlohmann::json& object, std::string_view name);
int64_t IntMember(const nlohmann::json& object, std::string_view name);
std::optional<std::string> TextMember(const nlohmann::json& object, std::string_view name);

// A request with a JSON body.
RestRequest JsonRequest(std::string resource, const nlohmann::ordered_json& body);

// Percent-encodes everything but RFC 3986 unreserved characters, so a value from an answer cannot
// leave its place in a path or query.
std::string EscapeComponent(std::string_view value);

}  // namespace Brenvo::ApiRequests::detail
