/*
 * Turns an HTTP call, from a client or handed over by another node, into a JSON answer of Code,
 * Body and CodeMessage. The four public entry points feed one routing method, Serve, and differ in
 * whether the call was forwarded and whether the thread may wait. A quick pass on an I/O thread
 * gives no answer when it would have to wait, and the pool then runs the same call from its start,
 * so a pass has to give up before it changes anything. Routes about a connection check their input
 * first, then hand the call to the node that owns the id, and otherwise act on the hub here.
 * Micro-service calls take the same path, with the registry entry deciding the thread, the owner
 * and the caller to check.
 */
#include "server/realtime/HttpApi.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/realtime/ApiResponseCode.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/JsonText.h"
#include "server/realtime/JsonUtil.h"
#include "server/realtime/MicroService.h"
#include "text/IsoTime.h"
#include "text/Utf8.h"

namespace BrenvoServer {

using nlohmann::json;

namespace {

// `bodyJson`: the Body member, already JSON text.
HttpResponse AnswerJson(ApiResponseCode code, std::string_view bodyJson, int status = 0) {
    // `bodyJson` is pasted in unparsed, so it must be one complete JSON value; an empty text would
    // break the whole answer. A `status` of 0 means the status that belongs to the code.
    HttpResponse out;
    out.status = status ? status : HttpStatusFor(code);
    out.body.reserve(bodyJson.size() + 64);
    out.body += "{\"Code\":";
    out.body += std::to_string(static_cast<int32_t>(code));
    out.body += ",\"Body\":";
    out.body += bodyJson;
    out.body += ",\"CodeMessage\":";
    AppendJsonString(out.body, BrenvoRtc::Enums::ToString(code));
    out.body += "}";
    return out;
}

// The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler would
// throw out of dump. Without a body the answer carries "Body":null.
HttpResponse Answer(ApiResponseCode code, const nlohmann::ordered_json& body = nullptr, int status = 0) {
    return AnswerJson(code, body.dump(-1, ' ', false, json::error_handler_t::replace), status);
}

// Folds A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = LowerAscii(c);
    return out;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which PercentDecoded uses as its
// validity test.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%41" becomes 4 * 16 + 1 = 65, the letter A. An escape that is cut short or not hex,
        // such as "%4" or "%zz", is kept as it stands instead of failing the call. The result may
        // be any bytes, so UTF-8 is checked later, in NameParam.
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Query parameters by lower-cased name; the first occurrence of a name counts.
class Query {
public:
    // Splits at & and = before decoding, so an encoded %26 or %3D stays inside its name or value.
    // "a=1&A=2&b" gives a = "1" and b = "": the names a and A fold together, and emplace leaves
    // the first value in place.
    explicit Query(std::string_view query) {
        while (!query.empty()) {
            const size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            // A trailing & is fine: substr may start at exactly the end of the text and then gives
            // an empty view, which ends the loop.
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            if (pair.empty()) continue;
            const size_t eq = pair.find('=');
            const std::string name = Lowered(PercentDecoded(pair.substr(0, eq)));
            const std::string value =
                eq == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(eq + 1));
            values_.emplace(name, value);
        }
    }
    // The name asked for must already be in lower case, since the keys were folded when stored. A
    // parameter given without a value comes back as an empty string, not as absent.
    std::optional<std::string> Get(const std::string& lowerName) const {
        const auto it = values_.find(lowerName);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> values_;
};

std::optional<int64_t> ParseInteger(const std::string& text) {
    int64_t value = 0;
    // The whole text has to be the number: "12x" stops at the x and is refused, as are a leading
    // space or plus sign and a value beyond 64 bits. A leading minus is accepted.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A required text field: present, a string, not empty and valid.
const std::string* TextMember(const json& object, std::string_view name) {
    // The result points at the parsed string and is not a copy, so callers keep the parsed body
    // alive and unchanged while they use it.
    const json* member = FindMember(object, name);
    if (!member || !member->is_string()) return nullptr;
    const auto& text = member->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

// A required query value that names something: not empty, valid UTF-8, within `maxLength`.
std::optional<std::string> NameParam(const Query& query, const std::string& lowerName, size_t maxLength) {
    // The length is counted in bytes after percent-decoding. Absent, empty, too long and badly
    // encoded all come back as nothing, so the routes answer MissingField for each of them.
    auto value = query.Get(lowerName);
    if (!value || value->empty() || value->size() > maxLength || !Brenvo::Text::IsValidUtf8(*value))
        return std::nullopt;
    return value;
}

// The body of a POST: EmptyBody when there is none or it is not a JSON object.
std::optional<json> ObjectBody(std::string_view body) {
    // An array or a bare number is valid JSON but is refused here too, because the routes look up
    // members by name.
    if (body.empty()) return std::nullopt;
    json parsed = ParseClientJson(body);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// {"Success": …, "Result": …} as JSON text.
std::string CallRecord(bool success, const json& result) {
    return std::string(success ? "{\"Success\":true,\"Result\":" : "{\"Success\":false,\"Result\":") +
           result.dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

}  // namespace

HttpApi::HttpApi(ClientHub& hub, const MicroServiceRegistry& registry) : hub_(hub), registry_(registry) {}

// For threads that may wait.
HttpResponse HttpApi::Handle(const HttpRequest& request) const {
    return Handle(request.method, request.target, request.body, request.remoteAddress, BearerToken(request));
}

HttpResponse HttpApi::Handle(std::string_view method, std::string_view target, std::string_view body,
                             const std::string& remoteAddress,
                             const std::optional<std::string>& bearerToken) const {
    // Dereferenced without a check: with `mayBlock` set, Serve has to produce an answer. A new
    // early return of nothing in Serve must therefore depend on `mayBlock` being false, and a
    // handler told that it may block must not throw MicroServiceWouldWait.
    return *Serve(method, target, body, remoteAddress, bearerToken, false, true);
}

// The forwarded flag makes this node answer whatever the id says, so a call is handed over at most
// once and cannot circle between nodes. Address and token are those carried by the call, not those
// of the node that sent it.
HttpResponse HttpApi::HandleForwarded(const ForwardedCall& call) const {
    return *Serve(call.method, call.target, call.body, call.remoteAddress, call.bearerToken, true, true);
}

// No answer means one of two things: the pool has to run the call, or a reply was taken from
// `later` and the answer will arrive through it.
std::optional<HttpResponse> HttpApi::HandleQuick(const HttpRequest& request, HttpLater& later) const {
    return Serve(request.method, request.target, request.body, request.remoteAddress, BearerToken(request),
                 false, false, &later);
}

// Needs no `later`, because a forwarded call is never handed on again. No answer leaves the call
// to the handler that may wait.
std::optional<HttpResponse> HttpApi::HandleForwardedQuick(const ForwardedCall& call) const {
    return Serve(call.method, call.target, call.body, call.remoteAddress, call.bearerToken, true, false);
}

// True when the call has been passed to the owner's node. `answer` is then filled if this thread
// waited for it, and left empty if the reply was deferred. False leaves `answer` untouched and the
// caller goes on here.
bool HttpApi::Elsewhere(const std::string& ownerId, const Handover& request, bool asCall,
                        std::optional<HttpResponse>& answer) const {
    ClusterLink* cluster = hub_.Cluster();
    if (!cluster || request.forwarded) return false;
    const char node = ClusterLink::NodeOf(ownerId);
    // On node a, the five-character id "b1234" goes to node b, and so does a longer id starting
    // with "mb". An id of neither form gives 0 and stays here, where the usual checks deal with
    // it.
    if (node == 0 || node == cluster->Node()) return false;
    // What the caller gets when that node does not answer.
    HttpResponse fallback = asCall
                                ? AnswerJson(ApiResponseCode::ClientNotFound, CallRecord(false, nullptr), 200)
                                : Answer(ApiResponseCode::ClientNotFound);
    // The method, target and body are copied into strings because the request holds only views,
    // which need not outlive a deferred call.
    ForwardedCall call{std::string(request.method), std::string(request.target), std::string(request.body),
                       request.remoteAddress, request.bearerToken};
    // The reply object and the fallback move into the callback, since this method has returned by
    // the time it runs. Moving out of them there relies on ForwardAsync calling `done` once.
    if (request.later) {
        cluster->ForwardAsync(node, call,
                              [reply = request.later->Defer(),
                               fallback = std::move(fallback)](std::optional<HttpResponse> answer) mutable {
                                  reply(answer ? std::move(*answer) : std::move(fallback));
                              });
        return true;
    }
    // Waits for the other node. Only calls that may block get this far, since the quick pass for
    // clients brings a `later` and forwarded calls have already returned.
    auto there = cluster->Forward(node, call);
    answer = there ? std::move(*there) : std::move(fallback);
    return true;
}

// The one routing method behind all entry points. It returns nothing only when `mayBlock` is
// false: either the pool must repeat the call or the reply was deferred.
std::optional<HttpResponse> HttpApi::Serve(std::string_view method, std::string_view target,
                                           std::string_view body, const std::string& remoteAddress,
                                           const std::optional<std::string>& bearerToken, bool forwarded,
                                           bool mayBlock, HttpLater* later) const {
    // The account the token proves, when the request carries one we can check (0: it proves none). A
    // token read lately is known without the database; reading it is left to the pool.
    std::optional<int64_t> tokenAccount;
    if (bearerToken) {
        // On an I/O thread a token that is not remembered sends the call to the pool, but only if
        // the hub checks logins. If it does not, the call goes on with no proven account.
        tokenAccount = mayBlock ? hub_.TokenAccount(*bearerToken) : hub_.RememberedTokenAccount(*bearerToken);
        if (!tokenAccount && !mayBlock && hub_.ChecksLogins()) return std::nullopt;
    }
    // The packets a call sends go out once its locks are released, before its answer.
    const WriteBatch batch;
    // On a node of a cluster, answering here may ask Redis: an I/O thread leaves that to the pool.
    const bool onNode = hub_.Cluster() != nullptr;
    const bool nodeWaits = onNode && !mayBlock;
    std::optional<HttpResponse> there;
    const Handover handover{
        method, target, body, remoteAddress, bearerToken, forwarded, mayBlock ? nullptr : later};
    // A call about `ownerId` that is not answered here now: by its node (`there` holds the answer, or
    // nothing when it comes later), or on the pool (nothing).
    auto notHere = [&](const std::string& ownerId) {
        // The order matters: Elsewhere runs first, so an I/O thread can still hand a foreign call
        // on without waiting. Only a call that belongs here falls to `nodeWaits`, which returns
        // `there` empty and so sends it to the pool.
        return Elsewhere(ownerId, handover, false, there) || nodeWaits;
    };
    const size_t mark = target.find('?');
    // "/Client/Count/?x=1" becomes "/client/count". One trailing slash is dropped, "/" itself is
    // kept, and the path is not percent-decoded.
    std::string path = Lowered(target.substr(0, mark));
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const Query query(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));

    if (path == "/client/count" && method == "GET")
        return Answer(ApiResponseCode::Success, {{"count", hub_.Count()}});
    if (path == "/client/subscribechannel" && method == "POST") {
        // Shape and length are checked before the owner is looked up, so a malformed call is
        // refused at once without a trip to another node. The caller check comes after, on the
        // node that answers, and before the hub is changed.
        const auto request = ObjectBody(body);
        if (!request) return Answer(ApiResponseCode::EmptyBody);
        const std::string* id = TextMember(*request, "Id");
        const std::string* channel = TextMember(*request, "ChannelName");
        if (!id || !channel) return Answer(ApiResponseCode::MissingField);
        if (channel->size() > ClientHub::MaxChannelNameLength) return Answer(ApiResponseCode::Failed);
        if (notHere(*id)) return there;
        const auto caller = hub_.CheckCaller(*id, remoteAddress, tokenAccount);
        if (caller != ApiResponseCode::Success) return Answer(caller);
        return Answer(hub_.Subscribe(*id, *channel));
    }
    if (path == "/client/unsubscribechannel" && method == "DELETE") {
        const auto id = NameParam(query, "id", ClientHub::ConnectionIdLength * 4);
        // A name that is too long counts as missing here, while subscribing answers Failed for it.
        const auto channel = NameParam(query, "channelname", ClientHub::MaxChannelNameLength);
        if (!id || !channel) return Answer(ApiResponseCode::MissingField);
        if (notHere(*id)) return there;
        const auto caller = hub_.CheckCaller(*id, remoteAddress, tokenAccount);
        if (caller != ApiResponseCode::Success) return Answer(caller);
        return Answer(hub_.Unsubscribe(*id, *channel));
    }
    if (path == "/client/adddataonmemory" && method == "POST") {
        const auto request = ObjectBody(body);
        if (!request) return Answer(ApiResponseCode::EmptyBody);
        const std::string* id = TextMember(*request, "Id");
        const std::string* key = TextMember(*request, "Key");
        // The value may be of any JSON type, so it is only tested for being there and not passed
        // through TextMember.
        const json* value = FindMember(*request, "Value");
        if (!id || !key || !value) return Answer(ApiResponseCode::MissingField);
        if (key->size() > ClientHub::MaxKeyLength) return Answer(ApiResponseCode::Failed);
        if (notHere(*id)) return there;
        // The account claim itself is what links the connection to the token's account: its token is read
        // from the database, not from what was remembered of it.
        const bool claim = *key == ClientHub::AccountKey;
        // Matters mainly for a server without a cluster; on a node the I/O thread has already left
        // at the ownership test above.
        if (claim && !mayBlock && hub_.ChecksLogins()) return std::nullopt;
        // A claim without a token falls back to `tokenAccount`, which is unset in that case. The
        // same `proven` goes to the caller check and to the write, so both judge by one reading of
        // the token.
        const auto proven = claim && bearerToken ? hub_.TokenAccount(*bearerToken, true) : tokenAccount;
        const auto caller = hub_.CheckCaller(*id, remoteAddress, proven, claim);
        if (caller != ApiResponseCode::Success) return Answer(caller);
        return Answer(hub_.WriteMemory(*id, *key, *value, proven));
    }
    if (path == "/client/readclientmemory" && method == "GET") {
        const auto id = NameParam(query, "id", ClientHub::ConnectionIdLength * 4);
        if (!id) return Answer(ApiResponseCode::MissingField);
        // The parameter may be left out. "0" passes, "1" is answered with Failed, and "x" with
        // MissingField.
        if (const auto dataType = query.Get("datatype")) {
            const auto number = ParseInteger(*dataType);
            if (!number) return Answer(ApiResponseCode::MissingField);
            if (*number != 0) return Answer(ApiResponseCode::Failed);
        }
        std::optional<std::string> key;
        // Tells an absent key from a bad one: with no key parameter `key` stays unset, whereas
        // "key=" is refused instead of being read as absent.
        if (query.Get("key")) {
            key = NameParam(query, "key", ClientHub::MaxKeyLength);
            if (!key) return Answer(ApiResponseCode::MissingField);
        }
        if (notHere(*id)) return there;
        json out;
        const auto code = hub_.ReadMemory(*id, key, out);
        return code == ApiResponseCode::Success ? Answer(code, out) : Answer(code);
    }
    if (path == "/client/getchannelmembers" && method == "GET") {
        const auto channel = NameParam(query, "channelname", ClientHub::MaxChannelNameLength);
        if (!channel) return Answer(ApiResponseCode::MissingField);
        // A big channel makes a big answer: it is written on the pool, never on an I/O thread.
        if (!mayBlock) return std::nullopt;
        std::string out;
        // `out` is already JSON text and goes into the answer without being parsed. The call is
        // not handed over, because a channel name, unlike an id, names no node.
        const auto code = hub_.ChannelClients(*channel, remoteAddress, tokenAccount, out);
        return code == ApiResponseCode::Success ? AnswerJson(code, out) : Answer(code);
    }
    if (path == "/getcurrenttime" && method == "GET") {
        const auto formatText = query.Get("format");
        const auto format = formatText ? ParseInteger(*formatText) : std::nullopt;
        if (!format) return Answer(ApiResponseCode::MissingField);
        const auto now = std::chrono::system_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        // At 1500 ms after the epoch, format 0 gives 1500, format 1 gives 1 because the division
        // drops the rest, and format 2 gives the same instant as ISO text. Another number is
        // Failed, while a missing or unreadable one was refused above.
        switch (*format) {
            case 0:
                return Answer(ApiResponseCode::Success, static_cast<int64_t>(ms));
            case 1:
                return Answer(ApiResponseCode::Success, static_cast<int64_t>(ms / 1000));
            case 2:
                return Answer(ApiResponseCode::Success, Brenvo::Text::IsoTime(ms));
            default:
                return Answer(ApiResponseCode::Failed);
        }
    }
    if (path == "/microservices/callfunction" && method == "POST") {
        const auto request = ObjectBody(body);
        if (!request) return Answer(ApiResponseCode::EmptyBody);
        const std::string* service = TextMember(*request, "MicroServiceName");
        const std::string* module = TextMember(*request, "ModuleName");
        const std::string* function = TextMember(*request, "FunctionName");
        const json* list = FindMember(*request, "Params");
        if (!service || !module || !function || (list && !list->is_null() && !list->is_array()))
            return Answer(ApiResponseCode::MissingField);
        // Turns the list of name and value pairs into one object. Params may be absent or null,
        // which gives an empty object. For a name given twice with values 1 and then 2, 1 is kept;
        // an entry without a Value becomes null.
        json params = json::object();
        if (list && list->is_array()) {
            for (const auto& entry : *list) {
                const std::string* name = entry.is_object() ? TextMember(entry, "ParameterName") : nullptr;
                if (!name) return Answer(ApiResponseCode::MissingField);
                const json* value = FindMember(entry, "Value");
                if (!params.contains(*name)) params[*name] = value ? *value : json(nullptr);
            }
        }

        // Find writes the reason for a miss here; the initial value stands if it does not.
        ApiResponseCode missing = ApiResponseCode::MicroServiceFunctionNotFound;
        const auto entry = registry_.Find(*service, *module, *function, missing);
        // No such function: a failure status, which clients read as "function not found".
        if (!entry) return Answer(missing);
        // Whether it may run on this thread once it is known to be answered on this node.
        const bool runsHere = mayBlock || entry->runs == MicroServiceRuns::OnIoThreadOnNodes ||
                              (entry->runs == MicroServiceRuns::OnIoThread && !onNode);
        // A node that may hand the call on finds where without waiting, unless the route asks Redis.
        if (!runsHere && (!onNode || forwarded || entry->route.asksCluster)) return std::nullopt;

        // From here on the call reached a function: the answer has a success status and a call record,
        // and a refusal is told by its code and "Success": false.
        auto refuse = [](ApiResponseCode code) { return AnswerJson(code, CallRecord(false, nullptr), 200); };
        // Stays empty for a function registered without a caller parameter; the caller check below
        // is then skipped.
        std::string caller;
        if (!entry->callerParam.empty()) {
            const json* named = FindMember(params, entry->callerParam);
            if (!named || !named->is_string() || named->get_ref<const std::string&>().empty())
                return refuse(ApiResponseCode::MissingField);
            caller = named->get<std::string>();
        }
        if (onNode && !forwarded) {
            // The caller's own node is the default. A route may name another id instead, such as a
            // match, so that the function runs where that state is held.
            std::string owner = caller;
            try {
                if (entry->route.owner) owner = entry->route.owner(params, caller);
            } catch (const std::exception&) {
                owner = caller;  // a parameter of the wrong type: refused below, on the caller's node
            }
            // Passed as a call, so if the other node stays silent the client gets a call record
            // with "Success": false and status 200, not a failure status that it would read as an
            // unknown function.
            if (Elsewhere(owner, handover, true, there)) return there;
        }
        // The call belongs to this node but its function may not run on this thread. This comes
        // after the hand-over so that foreign calls need no pool thread.
        if (!runsHere) return std::nullopt;
        if (!caller.empty()) {
            const auto check = hub_.CheckCaller(caller, remoteAddress, tokenAccount);
            if (check != ApiResponseCode::Success) return refuse(check);
        }
        try {
            // `params` is moved into the call and must not be read after this. A pool run is
            // unaffected, since it parses the body anew.
            const MicroServiceCall call{caller,       remoteAddress, std::move(params), hub_,
                                        tokenAccount, mayBlock,      bearerToken};
            const MicroServiceCallResult result = entry->handler(call);
            // The code is Success even when the function reports failure: Code tells whether the
            // call was carried out, and "Success" in the record tells how it ended.
            return AnswerJson(ApiResponseCode::Success, CallRecord(result.success, result.result));
        } catch (const MicroServiceWouldWait&) {
            // The order of the handlers counts: json::exception derives from std::exception, so
            // the general handler has to stay last or a wrong parameter would be reported as a
            // server error.
            return std::nullopt;  // it changed nothing: the pool runs it again
        } catch (const MicroServiceError& e) {
            return refuse(e.Code());
        } catch (const json::exception&) {
            return refuse(ApiResponseCode::MissingField);  // a parameter missing or of the wrong type
        } catch (const std::exception& e) {
            // The exception's text goes to the log only; the client sees just ServerError, without
            // a call record.
            std::cerr << "rtc: micro-service " << *service << "/" << *module << "/" << *function
                      << " failed: " << e.what() << std::endl;
            return Answer(ApiResponseCode::ServerError);
        }
    }

    // Reached by a known path with the wrong method, which gets 405 instead of 404. A route added
    // above needs its path in this list too, or a wrong method on it would look like an unknown
    // path.
    for (const char* p : {"/client/count", "/client/subscribechannel", "/client/unsubscribechannel",
                          "/client/adddataonmemory", "/client/readclientmemory", "/client/getchannelmembers",
                          "/getcurrenttime", "/microservices/callfunction"})
        if (path == p) return Answer(ApiResponseCode::Failed, nullptr, 405);
    // Not ours: the listener's other paths (/health, /metrics) are answered on the pool.
    if (!mayBlock) return std::nullopt;
    return Answer(ApiResponseCode::Failed, nullptr, 404);
}

}  // namespace BrenvoServer
