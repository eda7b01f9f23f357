/*
 * Serves an operators' console over HTTP: static pages, a cookie login and a JSON API for players,
 * reports, words, live matches and the audit log. ConsoleService forwards to Impl, which owns the
 * listener, a storage handle and the thread that runs the io_context. Dispatch sends a request to
 * Static or Api. Apart from login, Api finds the route and then checks session, CSRF token and
 * role before the handler runs. Handlers refuse by throwing Refusal, which Dispatch turns into a
 * JSON error. Listen starts the sampler and the thread; Stop ends them.
 */
#include "server/console/ConsoleService.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <utility>  // before Boost.Asio
#include <vector>

#include "server/common/ServerOptions.h"
#include "server/console/ConsoleStore.h"
#include "server/console/DashboardSampler.h"
#include "server/game/GameHall.h"
#include "server/net/HttpServer.h"
#include "server/net/OpsEndpoints.h"
#include "server/realtime/RealtimeServer.h"
#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/ServerConfig.h"
#include "server/web/Throttle.h"
#include "server/web/Validation.h"
#include "text/JsonDepth.h"
#include "text/Utf8.h"

namespace BrenvoServer::Console {

using nlohmann::json;

namespace {

constexpr const char* kCookie = "brenvo_console";
constexpr const char* kCsrfHeader = "X-CSRF-Token";
// In bytes of UTF-8, not characters: StringMember compares it with the string's size.
constexpr size_t kMaxReason = 500;

int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// What a handler refuses with: the status and a readable detail.
struct Refusal {
    int status;
    std::string detail;
};

HttpResponse JsonAnswer(const json& body, int status = 200) {
    HttpResponse r;
    r.status = status;
    // Text that is not valid UTF-8 gets replacement characters here; with the default handler dump
    // would throw and the whole answer would be lost.
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // Answers carry player data and CSRF tokens, so browsers and proxies must not keep them.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The pages may run only our own scripts and styles; nothing frames them.
void SecurityHeaders(HttpResponse& r) {
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                           "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
}

// Returns the value of the first pair whose name matches exactly, or "" when there is none. The
// pair is split at its first '=', so "a=1; brenvo_console=x=y" gives "x=y".
std::string CookieValue(const HttpRequest& request, const std::string& name) {
    const std::string_view header = request.Header("Cookie");
    size_t i = 0;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ';')) ++i;
        // The last pair has no ';' after it: find then returns npos, and min turns that into the
        // end of the header.
        const size_t end = std::min(header.find(';', i), header.size());
        const std::string_view pair = header.substr(i, end - i);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        i = end;
    }
    return {};
}

// An empty body counts as {}, so a route whose fields are all optional can be called without one.
// Depth is checked on the raw text, before the parser builds anything from it.
json Body(const HttpRequest& request) {
    if (request.body.empty()) return json::object();
    if (!Brenvo::Text::JsonDepthWithin(request.body, 8)) throw Refusal{400, "the body nests too deep"};
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw Refusal{400, "the body is not a JSON object"};
    return body;
}

// A missing or null member is "" unless it is required. A present but empty string passes even
// when required, so a caller that needs real text must test for it, as the ban route does.
std::string StringMember(const json& body, const char* name, size_t maxBytes, bool required) {
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        if (required) throw Refusal{400, std::string("\"") + name + "\" is required"};
        return {};
    }
    if (!it->is_string()) throw Refusal{400, std::string("\"") + name + "\" must be a string"};
    std::string text = it->get<std::string>();
    if (text.size() > maxBytes || !Brenvo::Text::IsValidUtf8(text) || HasControlCharacters(text))
        throw Refusal{400, std::string("\"") + name + "\" is too long or not plain text"};
    return text;
}

// At most 18 digits are taken, which stays below the 19-digit maximum of int64_t, so stoll cannot
// overflow. Text that is no number is answered like an id that does not exist.
int64_t IdOf(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw Refusal{404, "no such record"};
    return std::stoll(text);
}

struct StaticFile {
    const char* name;
    const char* type;
    const char* folder;  // "" for the console's own, else the chart library's
};
// Static compares the requested name with this list and opens the listed name, so text from the
// request never becomes part of a file path. A new page or script must be added here to be served.
constexpr StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", ""},
    {"console.css", "text/css; charset=utf-8", ""},
    {"console.js", "text/javascript; charset=utf-8", ""},
    {"uPlot.iife.min.js", "text/javascript; charset=utf-8", ""},
    {"uPlot.min.css", "text/css; charset=utf-8", ""},
    {"Vazirmatn-Regular.ttf", "font/ttf", ""},
};

}  // namespace

class ConsoleService::Impl {
public:
    // Lives for one request: `request` is a reference, so a handler must not keep the Call after
    // it returns.
    struct Call {
        const HttpRequest& request;
        std::vector<std::string> params;  // the {id} captures in order
        std::map<std::string, std::string> query;
        ConsoleSession session;
        std::string token;
    };
    using Handler = std::function<HttpResponse(Call&)>;
    // A "{}" segment matches any single segment, whose text is added to Call::params. `role` is
    // the lowest role that may use the route.
    struct Route {
        std::string method;
        std::vector<std::string> segments;  // after /console/api/
        Role role;
        Handler handler;
    };

    // Reads or creates the configuration, opens the storage and fills the route table; nothing
    // listens until Listen is called.
    Impl(ConsoleHost host, ConsoleOptions options)
        : host_(host),
          options_(std::move(options)),
          config_(ServerConfig::LoadOrCreate(host.options.dataDir)),
          storage_(host.options.dataDir, config_.database),
          store_(storage_.db),
          accountFailures_(config_.loginFreeFailuresPerAccount),
          addressFailures_(config_.loginFreeFailuresPerAddress),
          dummyHash_(Storage::HashPassword(Storage::RandomToken(), config_.passwordHashIterations)),
          http_(
              io_, [this](const HttpRequest& r) { return Dispatch(r); }, Limits(),
              [](int status, std::string_view detail) {
                  // Errors that the HTTP server raises itself get the same JSON shape as a
                  // Refusal, so clients parse one format.
                  return JsonAnswer({{"error", std::string(detail)}}, status);
              }) {
        // Without a folder in the options, the pages come from the path fixed at build time.
        if (options_.assetsDir.empty()) options_.assetsDir = BRENVO_CONSOLE_ASSETS_DIR;
        AddRoutes();
    }

    // Destroying a std::thread that is still joinable ends the process, so the thread must be
    // joined first. Stop does nothing the second time, so an earlier explicit call is fine.
    ~Impl() { Stop(); }

    uint16_t Listen() {
        // A negative port option means the one from the configuration. port_ keeps what the
        // listener returned, and Url prints that.
        const int port = options_.port >= 0 ? options_.port : config_.consolePort;
        port_ = http_.Listen(host_.options.host, static_cast<uint16_t>(port));
        // This node's figures, and in a cluster every other live node's, asked of them by this node.
        sampler_ = std::make_unique<DashboardSampler>(
            [ops = host_.options.ops, realtime = host_.realtime, node = host_.options.node] {
                std::map<char, std::string> texts;
                if (realtime) texts = realtime->OtherNodesMetrics();
                // Set after the other nodes' texts, so this node's own figures always stand under
                // its character. Without ops the text is empty.
                texts[node] = ops ? ops->MetricsText() : std::string();
                return texts;
            },
            options_.sampleEveryMs);
        // The guard keeps run() from returning while there is nothing to do, so it has to exist
        // before the thread starts.
        work_.emplace(boost::asio::make_work_guard(io_));
        thread_ = std::thread([this] { io_.run(); });
        return port_;
    }

    void Stop() {
        // stopped_ is a plain bool, so calls to Stop, the destructor's included, must not overlap.
        if (stopped_) return;
        stopped_ = true;
        if (sampler_) sampler_->Stop();
        http_.Stop();
        // Once the guard is gone, run() can return by itself as soon as the remaining work is
        // finished.
        work_.reset();
        // Not joinable when Listen never got as far as starting the thread. The wait is at most
        // 100 rounds of 5 ms, about half a second, and ends early when run() has returned, because
        // io_.stopped() is then true.
        if (thread_.joinable()) {
            // Let the connections close, then stop whatever lingers.
            for (int i = 0; i < 100 && !io_.stopped(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            io_.stop();
            thread_.join();
        }
    }

    std::string Url() const { return "http://" + host_.options.host + ":" + std::to_string(port_); }

private:
    // Called while http_ is still being constructed, so it must not read http_ or members declared
    // after it. The body limit is 64 << 10 = 65536 bytes.
    HttpLimits Limits() const {
        HttpLimits limits;
        limits.maxBodyBytes = 64 << 10;
        limits.maxConnections = 64;
        limits.maxConnectionsPerAddress = 32;
        limits.handlerThreads = 2;
        limits.serverName = "brenvo-console";
        return limits;
    }

    // Splits the path at '/' and drops empty segments: "players/{}/ban" becomes "players", "{}",
    // "ban". Routes are added only during construction, which is why Api can read routes_ without
    // a lock and point into it.
    void Add(std::string method, const std::string& path, Role role, Handler handler) {
        Route route{std::move(method), {}, role, std::move(handler)};
        std::stringstream parts(path);
        std::string segment;
        while (std::getline(parts, segment, '/'))
            if (!segment.empty()) route.segments.push_back(segment);
        routes_.push_back(std::move(route));
    }

    HttpResponse Dispatch(const HttpRequest& request) {
        const std::string_view target = request.target;
        const size_t question = target.find('?');
        // Without a '?', question is npos and substr takes the whole target. The path is not
        // percent-decoded.
        const std::string path(target.substr(0, question));
        try {
            constexpr std::string_view api = "/console/api/";
            // rfind with position 0 is a prefix test. For "/console/api/players?q=ali", Api gets
            // "players" and the query "q=ali".
            if (path.rfind(api, 0) == 0)
                return Api(
                    request, path.substr(api.size()),
                    question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));
            return Static(request, path);
        } catch (const Refusal& r) {
            return JsonAnswer({{"error", r.detail}}, r.status);
        } catch (const std::exception& e) {
            // The reason goes to the server's error output only; the caller learns no more than
            // "internal error".
            std::cerr << "console: " << request.method << " " << path << " failed: " << e.what() << std::endl;
            return JsonAnswer({{"error", "internal error"}}, 500);
        }
    }

    HttpResponse Static(const HttpRequest& request, const std::string& path) {
        if (path == "/" || path == "/console") {
            HttpResponse r;
            r.status = 302;
            // The trailing slash matters: with it a browser resolves a page's relative links under
            // /console/, without it under the root.
            r.headers.emplace_back("Location", "/console/");
            return r;
        }
        if (request.method != "GET" && request.method != "HEAD") throw Refusal{405, "pages are only read"};
        // 9 is the length of "/console/". A path outside that prefix leaves the name empty and so
        // gets index.html as well.
        std::string name = path.rfind("/console/", 0) == 0 ? path.substr(9) : std::string();
        if (name.empty()) name = "index.html";
        for (const StaticFile& file : kFiles) {
            if (name != file.name) continue;
            std::ifstream in(options_.assetsDir + "/" + file.name, std::ios::binary);
            if (!in) throw Refusal{404, "no such page"};
            std::stringstream text;
            text << in.rdbuf();
            HttpResponse r;
            r.body = text.str();
            r.contentType = file.type;
            // The browser may keep a copy but has to ask again before using it, so changed pages
            // show up at the next load.
            r.headers.emplace_back("Cache-Control", "no-cache");
            SecurityHeaders(r);
            return r;
        }
        throw Refusal{404, "no such page"};
    }

    HttpResponse Api(const HttpRequest& request, const std::string& rest, std::string_view query) {
        std::vector<std::string> segments;
        {
            // The same split as in Add, so "players//7/" reaches the same route as "players/7".
            std::stringstream parts(rest);
            std::string segment;
            while (std::getline(parts, segment, '/'))
                if (!segment.empty()) segments.push_back(segment);
        }
        // A page of another site may not drive the API: a browser names the page's origin on a change.
        const std::string_view origin = request.Header("Origin");
        if (!origin.empty() && origin != "http://" + std::string(request.Header("Host")))
            throw Refusal{403, "requests from other sites are refused"};
        // "application/json" has 16 characters, so parameters after it, such as "; charset=utf-8",
        // are ignored. A change without a body needs no content type.
        if (request.method != "GET" && !request.body.empty() &&
            request.Header("Content-Type").substr(0, 16) != "application/json")
            throw Refusal{415, "the body must be application/json"};

        // Handled ahead of the route table because the caller has no session yet, and every route
        // in the table needs one.
        if (segments == std::vector<std::string>{"login"} && request.method == "POST") return Login(request);

        const Route* found = nullptr;
        // Tells a wrong method from an unknown path: GET on "players/7/ban" matches a route's
        // segments but not its method and gets 405, while "nothing" gets 404.
        bool pathKnown = false;
        std::vector<std::string> params;
        for (const Route& route : routes_) {
            if (route.segments.size() != segments.size()) continue;
            // Fresh for each route, since a route that fails on a later segment may already have
            // captured an earlier one.
            std::vector<std::string> captured;
            bool match = true;
            for (size_t i = 0; i < segments.size() && match; ++i) {
                if (route.segments[i] == "{}")
                    captured.push_back(segments[i]);
                else
                    match = route.segments[i] == segments[i];
            }
            if (!match) continue;
            pathKnown = true;
            if (route.method != request.method) continue;
            found = &route;
            params = std::move(captured);
            break;
        }
        if (!found) throw Refusal{pathKnown ? 405 : 404, pathKnown ? "wrong method" : "unknown path"};

        Call call{request, std::move(params), {}, {}, CookieValue(request, kCookie)};
        // A missing cookie gives an empty token, and that too ends in 401 when no session is
        // found.
        const auto session = store_.FindSession(call.token, Now());
        if (!session) throw Refusal{401, "log in first"};
        call.session = *session;
        // The cookie is sent by the browser on its own; the header has to be set by a script that
        // knows the session's token. GET skips this check, so a route that changes data must be
        // registered with another method.
        if (request.method != "GET" &&
            !Storage::ConstantTimeEquals(std::string(request.Header(kCsrfHeader)), session->csrf))
            throw Refusal{403, "the CSRF token is missing or wrong"};
        // Compares the enum's numbers, so Role has to list its values from the least to the most
        // powerful.
        if (static_cast<int>(session->role) < static_cast<int>(found->role))
            throw Refusal{403, std::string("this needs the ") + RoleName(found->role) + " role"};
        if (!query.empty()) {
            std::stringstream pairs{std::string(query)};
            std::string pair;
            while (std::getline(pairs, pair, '&')) {
                // A pair without '=' gets an empty value. emplace keeps the first of repeated
                // names: "q=a%20b&q=c" leaves q as "a b".
                const size_t eq = pair.find('=');
                const auto key = UrlDecodeText(pair.substr(0, eq));
                const auto value = UrlDecodeText(eq == std::string::npos ? "" : pair.substr(eq + 1));
                if (!key || !value) throw Refusal{400, "malformed query"};
                call.query.emplace(*key, *value);
            }
        }
        return found->handler(call);
    }

    // Decodes '+' to a space and %XX to a byte: "%41+b" gives "A b". An escape that is cut short
    // or not hexadecimal gives nothing, which Api answers with 400.
    static std::optional<std::string> UrlDecodeText(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%') {
                if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                    return std::nullopt;
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                // Skips the two hex digits; the loop's own step passes the '%'.
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    HttpResponse Login(const HttpRequest& request) {
        const json body = Body(request);
        const std::string name = StringMember(body, "name", 64, true);
        const std::string password = StringMember(body, "password", 256, true);
        const std::string& address = request.remoteAddress;
        const int64_t started = Now();
        // The longer of the two waits counts, and 0 means none. This comes before the password
        // check, so a throttled caller does not cost a password hash.
        if (const int64_t wait = std::max(accountFailures_.WaitSeconds(name, started),
                                          addressFailures_.WaitSeconds(address, started))) {
            HttpResponse r = JsonAnswer({{"error", "too many failed logins; try again later"}}, 429);
            r.headers.emplace_back("Retry-After", std::to_string(wait));
            return r;
        }
        const auto user = store_.FindUser(name);
        // VerifyPassword must stay on the left of &&: an unknown name is then checked against
        // dummyHash_ and also costs a hash. With the operands swapped, a quick answer would show
        // that the name does not exist.
        const bool ok = Storage::VerifyPassword(password, user ? user->passwordHash : dummyHash_) && user;
        if (!ok) {
            accountFailures_.Failed(name, started);
            addressFailures_.Failed(address, started);
            throw Refusal{401, "wrong name or password"};
        }
        // Only the account's throttle is told of the success. One good login thus does not excuse
        // failures the same address made on other names.
        accountFailures_.Succeeded(name);
        std::string csrf;
        // The store works in milliseconds like Now(), the cookie's Max-Age in seconds: 3600 in the
        // configuration is 3600000 here.
        const int64_t lifetime = config_.consoleSessionSeconds * 1000;
        // Also fills csrf, which goes to the page in the body below.
        const std::string token = store_.OpenSession(user->id, address, Now(), lifetime, csrf);
        store_.Audit({user->name, "login", "", "", address}, Now());
        HttpResponse r = JsonAnswer({{"name", user->name}, {"role", RoleName(user->role)}, {"csrf", csrf}});
        // HttpOnly hides the token from scripts, so the page gets the CSRF token in the body
        // instead. The path covers both the pages and /console/api/.
        r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + token +
                                                 "; Path=/console; HttpOnly; SameSite=Strict; Max-Age=" +
                                                 std::to_string(config_.consoleSessionSeconds));
        return r;
    }

    void Audit(const Call& call, const std::string& action, const std::string& target,
               const std::string& detail) {
        store_.Audit({call.session.userName, action, target, detail, call.request.remoteAddress}, Now());
    }

    // Bans or lifts a ban, and closes the player's live connection on whichever node holds it.
    void Ban(const Call& call, int64_t id, bool banned, const std::string& reason) {
        // The ban is stored before the connection is closed, so a player who reconnects at once
        // finds it already in place. An unknown player ends here, with nothing closed or logged.
        if (!store_.SetBan(id, banned, reason, call.session.userName, Now()))
            throw Refusal{404, "no such player"};
        if (banned)
            if (RealtimeServer* realtime = host_.realtime) realtime->CloseAccount(id);
        Audit(call, banned ? "ban" : "unban", "player " + std::to_string(id), reason);
    }

    // Without a game hall the list is empty. Names are looked up in one call for all matches and
    // come back keyed by the account id as text; an account without a name shows as "".
    json LiveMatches() {
        json out = json::array();
        const Game::GameHall* hall = host_.hall;
        if (!hall) return out;
        std::vector<int64_t> accounts;
        auto matches = hall->Matches();
        for (const auto& m : matches)
            for (int64_t a : m.accounts)
                if (a) accounts.push_back(a);
        const json names = store_.Names(accounts);
        for (const auto& m : matches) {
            json players = json::array();
            for (int i = 0; i < 2; ++i) {
                const std::string key = std::to_string(m.accounts[i]);
                players.push_back({{"connection", m.players[i]},
                                   {"account", m.accounts[i]},
                                   {"name", names.contains(key) ? names[key] : json("")},
                                   {"score", m.scores[i]}});
            }
            out.push_back({{"id", m.id},
                           {"mode", m.type == Game::MatchType::Classic ? "classic" : "battle_royal"},
                           {"playing", m.playing},
                           {"players", players},
                           {"turn", m.turn},
                           {"msLeft", m.msLeft},
                           {"words", m.words}});
        }
        return out;
    }

    // The newest list with `words` added, published as a new version: clients fetch it through the
    // word-list update and the referee starts new matches with it within seconds.
    std::string PublishWith(const std::vector<std::string>& words) {
        // The caller must hold publishing_. Two calls that read the same list at once would each
        // publish it without the other's words.
        auto current = store_.CurrentList();
        std::vector<std::string> list;
        std::string base = "0";
        if (current) {
            list = std::move(current->words);
            base = current->version;
        } else {
            // Nothing is published yet, so the shipped word file is the starting point; entries
            // that are not strings are skipped.
            std::ifstream in(BRENVO_DEFAULT_WORDS_FILE, std::ios::binary);
            const json shipped = json::parse(in, nullptr, false);
            if (shipped.is_array())
                for (const auto& w : shipped)
                    if (w.is_string()) list.push_back(w.get<std::string>());
        }
        // The set only finds duplicates, while the vector keeps the order. A list of a, b with the
        // words b, c, c added becomes a, b, c.
        std::set<std::string> have(list.begin(), list.end());
        for (const auto& w : words)
            if (have.insert(w).second) list.push_back(w);
        // The version is made from the clock in milliseconds; when Publish refuses it, the caller
        // gets 409 and can simply try again.
        const std::string version = "console-" + std::to_string(Now());
        if (!storage_.words.Publish(version, list, json(list).dump(), Now()))
            throw Refusal{409, "a list of that version exists; try again"};
        return version;
    }

    // One bad entry refuses the whole request, and callers run this before they store anything, so
    // a batch is never partly taken for that reason.
    std::vector<std::string> WordsOf(const json& body) {
        const auto it = body.find("words");
        if (it == body.end() || !it->is_array() || it->empty() || it->size() > 500)
            throw Refusal{400, "\"words\" must be an array of 1 to 500 words"};
        std::vector<std::string> words;
        for (const auto& w : *it) {
            if (!w.is_string()) throw Refusal{400, "\"words\" must hold strings"};
            std::string word = TrimAscii(w.get<std::string>());
            if (!IsValidWord(word)) throw Refusal{400, "not a word: " + word};
            words.push_back(std::move(word));
        }
        return words;
    }

    void AddRoutes() {
        // Gives the CSRF token again: a reloaded page still has its cookie but has lost the token
        // from the login answer.
        Add("GET", "me", Role::Viewer, [](Call& c) {
            return JsonAnswer(
                {{"name", c.session.userName}, {"role", RoleName(c.session.role)}, {"csrf", c.session.csrf}});
        });
        Add("POST", "logout", Role::Viewer, [this](Call& c) {
            store_.CloseSession(c.token);
            HttpResponse r = JsonAnswer(json::object());
            // Max-Age=0 makes the browser delete the cookie. The name and path must equal those
            // set in Login, or the old cookie stays.
            r.headers.emplace_back(
                "Set-Cookie",
                std::string(kCookie) + "=; Path=/console; HttpOnly; SameSite=Strict; Max-Age=0");
            return r;
        });
        Add("GET", "dashboard", Role::Viewer, [this](Call&) {
            // Relies on Listen creating sampler_ before it starts the thread that runs io_.
            json answer = sampler_->Points();
            answer["node"] = std::string(1, host_.options.node);
            const auto list = store_.CurrentList();
            answer["wordListVersion"] = list ? list->version : "shipped";
            return JsonAnswer(answer);
        });
        Add("GET", "players", Role::Viewer, [this](Call& c) {
            const auto q = c.query.find("q");
            const std::string query = q == c.query.end() ? "" : q->second;
            // Counted in bytes after decoding. A missing q searches with an empty text.
            if (query.size() > 64) throw Refusal{400, "the search is too long"};
            json players = store_.SearchPlayers(query, 50);
            // Viewers do not see contact data. Another private field in the store's answer has to
            // be erased both here and in the single player's page below.
            if (c.session.role == Role::Viewer)
                for (auto& p : players) p.erase("email"), p.erase("phoneNumber");
            return JsonAnswer({{"players", players}});
        });
        Add("GET", "players/{}", Role::Viewer, [this](Call& c) {
            auto page = store_.PlayerPage(IdOf(c.params[0]));
            if (!page) throw Refusal{404, "no such player"};
            if (c.session.role == Role::Viewer)
                (*page)["profile"].erase("email"), (*page)["profile"].erase("phoneNumber");
            // Null when this process runs no realtime server; the player is then shown as offline.
            RealtimeServer* realtime = host_.realtime;
            (*page)["online"] = realtime && realtime->IsOnline(IdOf(c.params[0]));
            return JsonAnswer(*page);
        });
        Add("POST", "players/{}/ban", Role::Moderator, [this](Call& c) {
            const std::string reason = StringMember(Body(c.request), "reason", kMaxReason, true);
            // StringMember lets an empty or blank string through, so the trimmed text is tested
            // here. The reason itself is stored as sent.
            if (TrimAscii(reason).empty()) throw Refusal{400, "give a reason"};
            Ban(c, IdOf(c.params[0]), true, reason);
            return JsonAnswer(json::object());
        });
        Add("POST", "players/{}/unban", Role::Moderator, [this](Call& c) {
            // Lifting a ban needs no reason, so this route also works with an empty body.
            const std::string reason = StringMember(Body(c.request), "reason", kMaxReason, false);
            Ban(c, IdOf(c.params[0]), false, reason);
            return JsonAnswer(json::object());
        });
        Add("GET", "players/{}/export", Role::Admin, [this](Call& c) {
            const int64_t id = IdOf(c.params[0]);
            auto data = store_.PlayerExport(id);
            if (!data) throw Refusal{404, "no such player"};
            // Logged once the player is known to exist, so a mistyped id leaves no entry.
            Audit(c, "export", "player " + std::to_string(id), "");
            HttpResponse r = JsonAnswer(*data);
            // Makes the browser save the answer as a file. The name is built from the parsed
            // number, not from the text in the path.
            r.headers.emplace_back("Content-Disposition",
                                   "attachment; filename=\"player-" + std::to_string(id) + ".json\"");
            return r;
        });
        Add("DELETE", "players/{}", Role::Admin, [this](Call& c) {
            const int64_t id = IdOf(c.params[0]);
            // As with a ban, the stored data changes first and the live connection is closed
            // afterwards.
            if (!store_.DeletePlayer(id, Now())) throw Refusal{404, "no such player"};
            if (RealtimeServer* realtime = host_.realtime) realtime->CloseAccount(id);
            Audit(c, "delete", "player " + std::to_string(id), "");
            return JsonAnswer(json::object());
        });
        Add("GET", "reports", Role::Moderator, [this](Call&) {
            return JsonAnswer({{"reports", store_.Reports(200)}});
        });
        Add("POST", "reports/{}/resolve", Role::Moderator, [this](Call& c) {
            const int64_t id = IdOf(c.params[0]);
            // Fails for an unknown report and for one already resolved, so a second moderator gets
            // 404 and no second log entry.
            if (!store_.ResolveReport(id, c.session.userName, Now()))
                throw Refusal{404, "no such open report"};
            Audit(c, "resolve", "report " + std::to_string(id), "");
            return JsonAnswer(json::object());
        });
        Add("POST", "reports/{}/ban", Role::Moderator, [this](Call& c) {
            const int64_t id = IdOf(c.params[0]);
            std::string reason = StringMember(Body(c.request), "reason", kMaxReason, false);
            // A blank reason is replaced by a reference to the report: for report 12 the ban says
            // "report 12".
            if (TrimAscii(reason).empty()) reason = "report " + std::to_string(id);
            int64_t target = 0;
            // Resolving comes first because it yields the reported player's id in target, and
            // because a report that is no longer open then ends here before anyone is banned.
            if (!store_.ResolveReport(id, c.session.userName, Now(), &target))
                throw Refusal{404, "no such open report"};
            Audit(c, "resolve", "report " + std::to_string(id), "banned the reported player");
            Ban(c, target, true, reason);
            return JsonAnswer(json::object());
        });
        Add("GET", "words", Role::Viewer, [this](Call&) {
            const auto list = store_.CurrentList();
            // Until a list has been published, the version reads "shipped" and the count is 0.
            return JsonAnswer({{"words", store_.PendingWords(500)},
                               {"version", list ? list->version : "shipped"},
                               {"count", list ? list->words.size() : 0}});
        });
        Add("POST", "words/accept", Role::Moderator, [this](Call& c) {
            const auto words = WordsOf(Body(c.request));
            // Held from reading the current list until the words are marked. The input is checked
            // before the lock, so a bad request does not wait for it.
            const std::lock_guard lock(publishing_);
            const std::string version = PublishWith(words);
            // Follows the publishing: when that throws, the words are not marked as accepted and
            // can be accepted again.
            store_.DecideWords(words, true, c.session.userName, Now());
            Audit(c, "accept words", "word list " + version, json(words).dump());
            return JsonAnswer({{"version", version}});
        });
        Add("POST", "words/reject", Role::Moderator, [this](Call& c) {
            const auto words = WordsOf(Body(c.request));
            // The published list is not touched, so publishing_ is not needed.
            store_.DecideWords(words, false, c.session.userName, Now());
            Audit(c, "reject words", "", json(words).dump());
            return JsonAnswer(json::object());
        });
        Add("GET", "matches", Role::Viewer, [this](Call&) {
            return JsonAnswer({{"matches", LiveMatches()}});
        });
        Add("GET", "matches/{}", Role::Viewer, [this](Call& c) {
            // Builds the full list, names included, and searches it by id. A match that ended
            // since the page listed it gives 404.
            for (auto& m : LiveMatches())
                if (m["id"] == c.params[0]) return JsonAnswer(m);
            throw Refusal{404, "the match is over or unknown"};
        });
        Add("GET", "audit", Role::Admin, [this](Call&) {
            return JsonAnswer({{"entries", store_.AuditLog(500)}});
        });
    }

    // Its realtime server, game hall and ops endpoints may each be null; test them before use, as
    // the code above does.
    ConsoleHost host_;
    ConsoleOptions options_;
    // The order of the members matters: config_ names the database for storage_, store_ works on
    // storage_.db, and http_ is built on io_. They are destroyed in reverse, so http_ goes before
    // io_.
    const ServerConfig config_;
    Storage::Storage storage_;
    ConsoleStore store_;
    // Failed logins are counted by name and by address separately, each with its own number of
    // free failures.
    FailureThrottle accountFailures_, addressFailures_;
    // Hash of a random password that nobody keeps, made with the configured iterations; Login
    // checks against it when the name is unknown.
    const std::string dummyHash_;
    std::mutex publishing_;
    std::vector<Route> routes_;
    // The hint 1 tells Asio that a single thread runs this context, so Listen must not start a
    // second one on it.
    boost::asio::io_context io_{1};
    HttpServer http_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::unique_ptr<DashboardSampler> sampler_;
    std::thread thread_;
    uint16_t port_ = 0;
    bool stopped_ = false;
};

ConsoleService::ConsoleService(ConsoleHost host, ConsoleOptions options)
    : impl_(std::make_unique<Impl>(host, std::move(options))) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
ConsoleService::~ConsoleService() = default;
uint16_t ConsoleService::Listen() { return impl_->Listen(); }
void ConsoleService::Stop() { impl_->Stop(); }
std::string ConsoleService::Url() const { return impl_->Url(); }

}  // namespace BrenvoServer::Console
