/*
 * Runs the REST service: it loads the settings, opens the storage, registers the routes and
 * answers HTTP requests. A request is given a lane, then Dispatch finds its route, parses the
 * query, resolves the bearer token and calls the handler, turning exceptions into error responses.
 * Settings, storage and online directory reach the routes through one ServiceContext. The
 * SessionDirectory methods answer questions about tokens and accounts from the same session store.
 * A push target has to be set before Listen, which declares the routes and opens the port.
 */
#include "server/web/WebService.h"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "server/common/OnlineDirectory.h"
#include "server/net/HttpServer.h"
#include "server/net/OpsEndpoints.h"
#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/WebLog.h"

namespace BrenvoServer {

// Wall-clock time, so it can jump when the system clock is set; Dispatch measures durations with
// steady_clock instead.
int64_t ServiceContext::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ServiceContext::IsOnline(int64_t userId) const { return online && online->IsOnline(userId); }
std::string ServiceContext::NetId(int64_t userId) const {
    return online ? online->NetId(userId) : std::string();
}

namespace {

// Throws when the address ranges do not parse, so the service does not start with a setting it
// cannot apply. The push target stays null until SetAccountPush.
ServiceContext MakeContext(const ServerOptions& options, Storage::Storage& storage,
                           const OnlineDirectory* online) {
    ServerConfig config = ServerConfig::LoadOrCreate(options.dataDir);
    auto ranges = AddressRanges::Parse(config.vpnAddressRanges);
    if (!ranges) throw std::runtime_error("server.json: invalid vpnAddressRanges");
    return ServiceContext{std::move(config), std::move(*ranges), storage, online};
}

// The token of "Authorization: Bearer TOKEN", or "" when there is none of our form.
std::string TokenOf(const HttpRequest& request) {
    auto token = BearerToken(request);
    return token && Storage::IsTokenText(*token) ? *token : std::string();
}

}  // namespace

// The order of the data members matters: service_ refers to storage_, and http_, built last, takes
// its limits from service_ and options_. Being last, it is also destroyed first, while the router
// and context that its handler uses still exist.
class WebService::Impl {
public:
    Impl(boost::asio::io_context& io, const ServerOptions& options, const OnlineDirectory* online)
        : options_(options),
          // server.json names the database, also when the service is hosted without ServerHost.
          storage_(options.dataDir, ServerConfig::LoadOrCreate(options.dataDir).database),
          service_(MakeContext(options, storage_, online)),
          http_(
              io, [this](const HttpRequest& request) { return Dispatch(request); }, Limits(),
              [](int status, std::string_view detail) {
                  // Errors raised by the HTTP layer itself get their body from the same builder as
                  // those of Dispatch.
                  return ErrorResponse(status, ApiResult::Failed, detail);
              }) {
        // The setting is in seconds and is passed on in milliseconds: 60 becomes 60000.
        storage_.sessions.SetRecheck(service_.config.tokenRecheckSeconds * 1000, RememberedTokens);
        AddAccountRoutes(router_, service_);
        AddProfileRoutes(router_, service_);
        AddMetaRoutes(router_, service_);
        AddWordRoutes(router_, service_);
        AddGlobalRoutes(router_, service_);
        AddFriendRoutes(router_, service_);
        AddMessengerRoutes(router_, service_);
        AddLeaderboardRoutes(router_, service_);
        // Routes that hash passwords run on the hashing lane, so a flood of logins waits there alone.
        http_.SetLaneOf([this](const HttpRequest& request) -> size_t {
            // Answers the index of a lane: 0 for ordinary requests, 1 for the hashing lane that
            // Limits() adds.
            const std::string_view target = request.target;
            const auto match = router_.Find(request.method, target.substr(0, target.find('?')));
            // An unknown path or a wrong method stays in lane 0, where Dispatch answers it with
            // 404 or 405.
            if (match.status != Router::Status::Found || !match.route->hashesPassword) return 0;
            // A hashing route may still recognise a request that needs no hash; that one does not
            // queue behind the logins.
            return match.route->skipsHashing && match.route->skipsHashing(request) ? 0 : 1;
        });
    }

    // The routes are declared and the ops endpoints attached before the port opens, so no request
    // can arrive ahead of them.
    uint16_t Listen() {
        http_.DeclareRoutes(router_.Patterns());
        if (options_.ops) options_.ops->Attach("web", http_);
        return http_.Listen(options_.host, options_.webPort);
    }
    void Stop() { http_.Stop(); }
    Storage::Storage& GetStorage() { return storage_; }

    // Answers 0 for a malformed or unknown token, for a banned or inactive account and for a
    // failed lookup, so a caller needs only one test. The failure is logged rather than thrown.
    int64_t AccountOfToken(const std::string& token) {
        if (!Storage::IsTokenText(token)) return 0;
        try {
            const auto session = storage_.sessions.Find(token, ServiceContext::Now());
            return session && !session->userBanned && session->userActivated ? session->userId : 0;
        } catch (const std::exception& e) {
            WebLog(std::string("token check failed: ") + e.what());
            return 0;
        }
    }

    // Has three answers: an id for a usable account, 0 for a token that is refused, and nothing
    // when the session is not remembered, which leaves the question open. AccountOfToken gives a
    // definite answer then.
    std::optional<int64_t> RememberedAccountOfToken(const std::string& token) {
        if (!Storage::IsTokenText(token)) return 0;
        const auto session = storage_.sessions.Remembered(token, ServiceContext::Now());
        if (!session) return std::nullopt;
        return !session->userBanned && session->userActivated ? session->userId : 0;
    }

    bool HasLiveSessionFrom(int64_t accountId, const std::string& address) {
        try {
            return storage_.sessions.HasLiveSessionFrom(accountId, address, ServiceContext::Now());
        } catch (const std::exception& e) {
            // A failed lookup counts as no live session, so a storage error denies rather than
            // grants.
            WebLog(std::string("session check failed: ") + e.what());
            return false;
        }
    }
    ServiceContext& Service() { return service_; }

private:
    static constexpr size_t RememberedTokens = 65'536;

    // Called while http_ is being constructed, so it may read only members declared before http_.
    HttpLimits Limits() const {
        const auto& c = service_.config;
        HttpLimits limits;
        limits.maxBodyBytes = static_cast<size_t>(c.maxBodyBytes);
        limits.headerTimeout = std::chrono::milliseconds(options_.httpHeaderTimeoutMs);
        limits.idleTimeout = std::chrono::milliseconds(options_.httpIdleTimeoutMs);
        limits.bodyTimeout = std::chrono::milliseconds(options_.httpBodyTimeoutMs);
        limits.minBodyBytesPerSecond = options_.httpMinBodyBytesPerSecond;
        limits.maxConnections = options_.webMaxConnections;
        limits.maxConnectionsPerAddress = options_.webMaxConnectionsPerAddress;
        // Both the number of hashing threads and the length of the queue before them are bounded
        // by the settings.
        limits.lanes.push_back(HttpLane{c.loginHashThreads, static_cast<size_t>(c.loginQueueLimit)});
        return limits;
    }

    // Fills in the caller for a valid token; for a route that needs one, refuses the request otherwise.
    void Authenticate(RequestContext& ctx, Access access) {
        const std::string token = TokenOf(ctx.request);
        std::optional<Storage::SessionInfo> session;
        if (!token.empty()) session = storage_.sessions.Find(token, ServiceContext::Now());
        if (!session) {
            // On a route with other access, a missing or unknown token just leaves the caller
            // anonymous.
            if (access == Access::Authenticated)
                throw ApiError(401, ApiResult::LoginInfoNotFound, "a valid bearer token is required");
            return;
        }
        // The ban is tested first, so an account that is both banned and disabled gets the ban
        // code. Routes with other access skip both tests and still learn the user id.
        if (access == Access::Authenticated) {
            if (session->userBanned)
                throw ApiError(403, ApiResult::UserAccountWasBanned, "the account is banned");
            if (!session->userActivated)
                throw ApiError(403, ApiResult::UserAccountIsDisable, "the account is disabled");
        }
        ctx.userId = session->userId;
        ctx.sessionId = session->sessionId;
        // Where the account was last seen decides whether a realtime connection may name it.
        if (session->lastAddress != ctx.request.remoteAddress)
            storage_.sessions.NoteAddress(session->sessionId, ctx.request.remoteAddress);
    }

    HttpResponse Dispatch(const HttpRequest& request) {
        const auto started = std::chrono::steady_clock::now();
        const std::string_view target = request.target;
        // Without a question mark this is npos, and substr then takes the whole target as the
        // path.
        const size_t question = target.find('?');
        const std::string_view path = target.substr(0, question);
        const std::string_view query =
            question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

        // The log shows the route's pattern and not the path as sent, which can hold values of the
        // request.
        std::string pattern = "(no route)";
        HttpResponse response;
        const auto match = router_.Find(request.method, path);
        if (match.status == Router::Status::WrongMethod) {
            response = ErrorResponse(405, ApiResult::Failed, "this path does not take " + request.method);
        } else if (match.status != Router::Status::Found) {
            response = ErrorResponse(404, ApiResult::Failed, "unknown path");
        } else {
            pattern = match.route->pattern;
            RequestContext ctx{
                request, pattern, match.params, {}, 0, 0, std::string(request.Header("deviceId"))};
            // The query is parsed before the token is looked up, so a malformed one is refused
            // without asking the session store.
            try {
                if (!ParseQuery(query, ctx.query)) throw BadRequest("malformed query string");
                Authenticate(ctx, match.route->access);
                response = match.route->handler(ctx);
            } catch (const ApiError& e) {
                // An ApiError is meant for the client: its status, code and text go out as they
                // are. Any other standard exception is answered with a bare 500, and its text goes
                // only to the log.
                response = ErrorResponse(e.Status(), e.Code(), e.what());
                // TakeOrRefuse sets this wait, for instance, when a rate limit is used up.
                if (e.RetryAfterSeconds() > 0)
                    response.headers.emplace_back("Retry-After", std::to_string(e.RetryAfterSeconds()));
            } catch (const std::exception& e) {
                WebLog(request.method + " " + pattern + " failed: " + e.what());
                response = ErrorResponse(500, ApiResult::Failed, "internal error");
            }
            response.route = match.route->pattern;  // the router's own text: it outlives the request
        }
        if (service_.config.accessLog) {
            const auto ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            char elapsed[32];
            std::snprintf(elapsed, sizeof elapsed, "%.1f ms", ms);
            WebLog(request.method + " " + pattern + " " + std::to_string(response.status) + " " + elapsed);
        }
        return response;
    }

    ServerOptions options_;
    Storage::Storage storage_;
    ServiceContext service_;
    Router router_;
    HttpServer http_;
};

WebService::WebService(boost::asio::io_context& io, const ServerOptions& options,
                       const OnlineDirectory* online)
    : impl_(std::make_unique<Impl>(io, options, online)) {}
// Defined here because Impl is an incomplete type in the header, and unique_ptr needs the complete
// one to delete it.
WebService::~WebService() = default;
uint16_t WebService::Listen() { return impl_->Listen(); }
void WebService::Stop() { impl_->Stop(); }
// A plain write without a lock into the context that was given to the routes, hence the rule to
// call it before Listen().
void WebService::SetAccountPush(AccountPush* push) { impl_->Service().push = push; }
int64_t WebService::AccountOfToken(const std::string& token) const { return impl_->AccountOfToken(token); }
std::optional<int64_t> WebService::RememberedAccountOfToken(const std::string& token) const {
    return impl_->RememberedAccountOfToken(token);
}
bool WebService::HasLiveSessionFrom(int64_t accountId, const std::string& address) const {
    return impl_->HasLiveSessionFrom(accountId, address);
}

}  // namespace BrenvoServer
