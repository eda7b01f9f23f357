/*
 * Turns request bodies into checked values and results into HttpResponse records. A route calls
 * ParseObjectBody once, then hands the object to the typed readers, which look members up through
 * Member. The Required readers wrap the Optional ones, so type, size and range rules stand in one
 * place. A failed check leaves by a thrown BadRequest, so a reader that returns has a value that
 * passed. No state is kept between calls.
 */
#include "server/web/JsonBody.h"

#include <strings.h>

#include <charconv>

#include "text/JsonDepth.h"

namespace BrenvoServer {

namespace {

constexpr size_t kMaxDepth = 32;

std::string Named(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.append(1, '"').append(name).append(1, '"');
    return out;
}

}  // namespace

Json ParseObjectBody(const HttpRequest& request) {
    if (request.body.empty()) throw BadRequest("the request needs a JSON object body");
    // The depth is measured on the raw text, before the parser builds a tree from it.
    if (!Brenvo::Text::JsonDepthWithin(request.body, kMaxDepth))
        throw BadRequest("the JSON body is nested too deeply");
    // The false turns parser exceptions off; bad JSON comes back as a discarded value, tested
    // next.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) throw BadRequest("the body is not valid JSON");
    if (!body.is_object()) throw BadRequest("the body must be a JSON object");
    return body;
}

// An exact name wins over one that differs in case: with {"value":1,"Value":2}, "Value" gives 2,
// while "VALUE" gives 1, the first match in document order. The result points into the object, so
// it must not outlive it.
const Json* Member(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto exact = object.find(std::string(name));
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().size() == name.size() && strncasecmp(it.key().data(), name.data(), name.size()) == 0)
            return &*it;
    return nullptr;
}

std::optional<std::string> OptionalString(const Json& object, std::string_view name, size_t maxBytes) {
    const Json* value = Member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw BadRequest(Named(name) + " must be a string");
    const auto& text = value->get_ref<const std::string&>();
    // The limit counts bytes, not characters.
    if (text.size() > maxBytes) throw BadRequest(Named(name) + " is too long");
    return text;
}

std::string RequiredString(const Json& object, std::string_view name, size_t maxBytes) {
    auto text = OptionalString(object, name, maxBytes);
    if (!text) throw BadRequest(Named(name) + " is required");
    return *text;
}

std::optional<int64_t> OptionalInteger(const Json& object, std::string_view name, int64_t min, int64_t max) {
    const Json* value = Member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number_integer()) throw BadRequest(Named(name) + " must be an integer");
    // Without this test a large unsigned number would wrap when read as signed:
    // 18446744073709551615 would become -1 and could pass the range check.
    if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        throw BadRequest(Named(name) + " is out of range");
    const int64_t v = value->get<int64_t>();
    if (v < min || v > max) throw BadRequest(Named(name) + " is out of range");
    return v;
}

int64_t RequiredInteger(const Json& object, std::string_view name, int64_t min, int64_t max) {
    auto v = OptionalInteger(object, name, min, max);
    if (!v) throw BadRequest(Named(name) + " is required");
    return *v;
}

std::optional<bool> OptionalBool(const Json& object, std::string_view name) {
    const Json* value = Member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) throw BadRequest(Named(name) + " must be true or false");
    return value->get<bool>();
}

// from_chars takes no leading blank or plus sign but does take a minus. "12a" stops before the end
// and a number beyond 64 bits sets ec, so both are refused.
int64_t ParseIdText(const std::string& text, const char* what) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw BadRequest(std::string(what) + " must be a decimal integer");
    return value;
}

HttpResponse JsonResponse(const Json& body, int status) {
    HttpResponse out;
    out.status = status;
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    out.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return out;
}

HttpResponse ErrorResponse(int status, ApiResult code, std::string_view detail) {
    Json body;
    body["ResultCode"] = static_cast<int>(code);
    // A code without a name is shown as its number.
    body["Message"] = Brenvo::Enums::ApiResultName(code).value_or(std::to_string(static_cast<int>(code)));
    body["Detail"] = std::string(detail);
    return JsonResponse(body, status);
}

// The object is made explicitly because a default Json would be written as null, not {}.
HttpResponse EmptyObjectResponse() { return JsonResponse(Json::object()); }

HttpResponse NoContentResponse() {
    HttpResponse out;
    out.status = 204;
    return out;
}

}  // namespace BrenvoServer
