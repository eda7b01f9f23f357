// The operator's figures: the text form a scraper reads (checked by a parser), the request counts by
// route pattern, and the figures of a whole node hosted in-process while two players duel.

#include <gtest/gtest.h>

#include <thread>

#include "../server_game/GameFixture.h"
#include "Exposition.h"
#include "server/net/Metrics.h"
#include "server/net/OpsEndpoints.h"

namespace BrenvoServer::Testing {
namespace {

using Type = Metrics::TextWriter::Type;

// The valid text has to pass first, or a checker that complained about everything would satisfy
// the rest of the test.
TEST(Exposition, TheCheckerFindsEachKindOfFault) {
    const std::string good =
        "# HELP a_total A.\n# TYPE a_total counter\na_total{x=\"1\"} 3\n"
        "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"0.1\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 0.3\n"
        "h_count 2\n";
    EXPECT_EQ(ParseExposition(good).Problems(), "");
    // Each text is paired with a label that is printed if the checker finds nothing. The loop asks
    // for some problem, not for a particular message, so a text may trip more than one rule: the
    // "not cumulative" buckets fall from 2 to 1.
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"undeclared", "b 1\n"},
        {"no HELP", "# TYPE b gauge\nb 1\n"},
        {"counter name", "# HELP b B.\n# TYPE b counter\nb 1\n"},
        {"twice", "# HELP b B.\n# TYPE b gauge\nb 1\nb 2\n"},
        {"apart",
         "# HELP b B.\n# TYPE b gauge\nb{x=\"1\"} 1\n# HELP c C.\n# TYPE c gauge\nc 1\nb{x=\"2\"} 1\n"},
        {"not cumulative",
         "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"0.1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_sum 1\nh_count "
         "1\n"},
        {"no +Inf", "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"0.1\"} 1\nh_sum 1\nh_count 1\n"},
        {"+Inf not count", "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 3\n"},
        {"malformed", "# HELP b B.\n# TYPE b gauge\nb{x=\"1} 1\n"},
    };
    for (const auto& [what, text] : faults) EXPECT_NE(ParseExposition(text).Problems(), "") << what;
}

TEST(Exposition, LabelValuesAreEscaped) {
    Metrics::TextWriter out;
    out.Family("b", "Quote \" and back\\slash.", Type::Gauge);
    // The value holds a quote, a backslash and a real newline. Written unescaped, the newline
    // would split the sample over two lines and the quote would end the value early.
    out.Sample("b", {{"x", "a\"b\\c\nd"}}, 1.0);
    const auto parsed = ParseExposition(out.Take());
    EXPECT_EQ(parsed.Problems(), "");
    // The raw string spells the key as the writer puts it in the text: \n here is a backslash and
    // an n, not a line break.
    EXPECT_EQ(parsed.Value(R"(b{x="a\"b\\c\nd"})"), 1.0);
}

// The caller writes each family's declaration before the samples that HttpRouteMetrics adds, and
// finishes one family before starting the next, as the checker demands.
std::string RequestFigures(const Metrics::HttpRouteMetrics& m) {
    Metrics::TextWriter out;
    out.Family("brenvo_http_requests_total", "Requests.", Type::Counter);
    m.WriteRequests(out, "web");
    out.Family("brenvo_http_request_duration_seconds", "Durations.", Type::Histogram);
    m.WriteDurations(out, "web");
    return out.Take();
}

TEST(HttpRouteMetrics, CountsByDeclaredRouteMethodAndStatusClass) {
    Metrics::HttpRouteMetrics m;
    m.Declare("/api/User/Info");
    // A repeated declaration must leave one set of series; a second set would be reported as
    // "series written twice".
    m.Declare("/api/User/Info");  // once
    using namespace std::chrono;
    m.Record("/api/User/Info", "GET", 200, 3ms);
    m.Record("/api/User/Info", "GET", 204, 300us);
    m.Record("/api/User/Info", "POST", 401, 20s);  // past the last bound
    m.Record("/api/Users/42", "GET", 404, 1ms);    // never declared
    // Values outside the known sets fold into fixed labels: an empty route and the method BREW
    // both become "other", and 599 counts as 5xx. The status 42 on the next line lands in 1xx.
    m.Record("", "BREW", 599, 1ms);
    m.Record("", "GET", 42, 1ms);
    const auto parsed = ParseExposition(RequestFigures(m));
    ASSERT_EQ(parsed.Problems(), "");
    const std::string req = "brenvo_http_requests_total{service=\"web\",route=";
    EXPECT_EQ(parsed.Value(req + R"("/api/User/Info",method="GET",status="2xx"})"), 2);
    EXPECT_EQ(parsed.Value(req + R"("/api/User/Info",method="POST",status="4xx"})"), 1);
    EXPECT_EQ(parsed.Value(req + R"("other",method="GET",status="4xx"})"), 1);
    EXPECT_EQ(parsed.Value(req + R"("other",method="other",status="5xx"})"), 1);
    EXPECT_EQ(parsed.Value(req + R"("other",method="GET",status="1xx"})"), 1);
    // 42 was both part of a path and a status. Finding it in no series name shows that raw request
    // values do not become labels, which would otherwise add a series for each new id.
    for (const auto& [series, value] : parsed.series)
        EXPECT_EQ(series.find("42"), std::string::npos) << series;

    const std::string bucket =
        "brenvo_http_request_duration_seconds_bucket{service=\"web\",route=\"/api/User/Info\",le=";
    // Durations are grouped by route alone, so both GETs and the POST count together: 0.0003,
    // 0.003 and 20 seconds. The first lies within 0.0005, the second is added at 0.005, and the
    // third exceeds 10 and shows only in +Inf, giving 1, 1, 2, 2, 3.
    EXPECT_EQ(parsed.Value(bucket + "\"0.0005\"}"), 1);
    EXPECT_EQ(parsed.Value(bucket + "\"0.0025\"}"), 1);
    EXPECT_EQ(parsed.Value(bucket + "\"0.005\"}"), 2);
    EXPECT_EQ(parsed.Value(bucket + "\"10\"}"), 2);
    EXPECT_EQ(parsed.Value(bucket + "\"+Inf\"}"), 3);
    const auto sum =
        parsed.Value("brenvo_http_request_duration_seconds_sum{service=\"web\",route=\"/api/User/Info\"}");
    ASSERT_TRUE(sum);
    // 0.003 + 0.0003 + 20 = 20.0033, with a tolerance because the sum is floating point.
    EXPECT_NEAR(*sum, 20.0033, 1e-6);
}

// Each of 4 threads records 5000 requests, odd ones on the declared route and even ones on an
// undeclared one: 4 × 2500 = 10000 for "/a" and as many for "other". A lost update would leave a
// total short.
TEST(HttpRouteMetrics, CountsFromManyThreadsAddUp) {
    Metrics::HttpRouteMetrics m;
    m.Declare("/a");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&m] {
            for (int i = 0; i < 5000; ++i)
                m.Record(i % 2 ? "/a" : "/b", "GET", 200, std::chrono::microseconds(i));
        });
    // The threads use m by reference, and joining them before the figures are written makes the
    // totals final.
    for (auto& t : threads) t.join();
    const auto parsed = ParseExposition(RequestFigures(m));
    ASSERT_EQ(parsed.Problems(), "");
    EXPECT_EQ(
        parsed.Value(R"(brenvo_http_requests_total{service="web",route="/a",method="GET",status="2xx"})"),
        10000);
    EXPECT_EQ(parsed.Value(R"(brenvo_http_request_duration_seconds_count{service="web",route="other"})"),
              10000);
}

TEST(OpsEndpoints, HealthIs503WhenTheDatabaseDoesNotAnswerAndOnlyGetIsTaken) {
    OpsEndpoints ops([](const std::string&) { return true; });
    bool reachable = true;
    // Captures the flag by reference, so changing it below alters what the next Answer reports;
    // the check has to run per request for the second half to pass.
    ops.AddCheck("database", [&reachable] { return reachable; });
    ops.AddCheck("redis", [] { return true; });
    HttpRequest get{"GET", "/health", {}, {}, "127.0.0.1"};
    auto up = ops.Answer(get);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);
    // Compared as text, so key order and the final newline count. The checks appear in the order
    // they were added.
    EXPECT_EQ(up->body, R"({"status":"up","services":[],"database":"reachable","redis":"reachable"})"
                        "\n");
    reachable = false;
    auto down = ops.Answer(get);
    ASSERT_TRUE(down);
    // One failing check is enough for 503, even with redis still reachable.
    EXPECT_EQ(down->status, 503);
    EXPECT_EQ(down->body,
              R"({"status":"degraded","services":[],"database":"unreachable","redis":"reachable"})"
              "\n");
    // The query must not keep the path from matching. The database flag is still false here, which
    // is why its figure below is 0 while that of redis is 1.
    const auto metrics = ops.Answer({"GET", "/metrics?x=1", {}, {}, "127.0.0.1"});
    ASSERT_TRUE(metrics);
    const auto figures = ParseExposition(metrics->body);
    EXPECT_EQ(figures.Problems(), "");
    EXPECT_EQ(figures.Value(R"(brenvo_dependency_up{name="database"})"), 0);
    EXPECT_EQ(figures.Value(R"(brenvo_dependency_up{name="redis"})"), 1);
    // A known path with another method is answered with 405, while an unknown path gives no answer
    // at all. That /healthz is unknown shows that paths are not matched by prefix.
    const auto post = ops.Answer({"POST", "/metrics", {}, {}, "127.0.0.1"});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_FALSE(ops.Answer({"GET", "/healthz", {}, {}, "127.0.0.1"})) << "other paths go to the service";
}

// A whole node in-process: the web service and the realtime server with the game.
class NodeFigures : public ::testing::Test {
public:
    Exposition Scrape(const std::string& baseUrl) {
        const auto answer = Http("GET", baseUrl + "/metrics");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The text is parsed even after a failure.
        EXPECT_EQ(answer.status, 200);
        return ParseExposition(answer.text);
    }
    std::string WebUrl() const { return game.hosted.host->WebUrl(); }
    std::string RtcUrl() const { return game.hosted.host->RtcApiUrl(); }

    GameServer game;
};

TEST_F(NodeFigures, BothPortsShowTheDuelTheQueueAndTheRoutes) {
    // The word counters belong to the process, not to this server, so other tests may have moved
    // them already. The figures are compared with these starting values.
    const double acceptedBefore = static_cast<double>(Metrics::WordsChecked(true));
    const double refusedBefore = static_cast<double>(Metrics::WordsChecked(false));
    auto a = game.NewPlayer();
    auto b = game.NewPlayer();
    auto c = game.NewPlayer();
    const auto m = QueueAndStart(*a, *b, Classic);
    // سلام ends in م and دست starts with د, so this pair of calls adds one accepted and one
    // refused word.
    ASSERT_TRUE(m.mover->Word(m.gameId, "سلام").success);
    EXPECT_FALSE(m.other->Word(m.gameId, "دست").success) << "does not start with the last letter";
    // c queues only after a and b have been paired, so it finds no partner and the queue length
    // stays at 1.
    ASSERT_TRUE(c->Queue(Classic).success);
    auto d = game.NewPlayer();
    auto e = game.NewPlayer();
    ASSERT_TRUE(d->Call("matchMaking", "requestToJoinMatch",
                        {{"senderId", d->id}, {"opponentId", e->id}, {"type", Classic}})
                    .success);
    // A path with an id and a query, and a path of no route.
    EXPECT_EQ(Http("GET", WebUrl() + "/api/Friends/check/myFriend/987654?x=55501").status, 401);
    // The numbers 987654 and 55501 are there to be searched for in the series names at the end of
    // the loop.
    EXPECT_EQ(Http("GET", WebUrl() + "/api/no/such/path/987654?x=55501").status, 404);
    EXPECT_EQ(Http("GET", RtcUrl() + "/client/count?x=55501").status, 200);

    // The same expectations are applied to both ports, so either one must show the figures of the
    // whole node, including requests taken on the other port.
    for (const std::string& url : {WebUrl(), RtcUrl()}) {
        SCOPED_TRACE(url);
        const auto f = Scrape(url);
        ASSERT_EQ(f.Problems(), "");
        // One stream for each of the five players a to e: a and b are in the running match, c is
        // in the queue, and d has challenged e.
        EXPECT_EQ(f.Value("brenvo_stream_connections"), 5);
        EXPECT_EQ(f.Value("brenvo_matches_running"), 1);
        EXPECT_EQ(f.Value(R"(brenvo_matchmaking_queue_length{match_type="classic"})"), 1);
        EXPECT_EQ(f.Value(R"(brenvo_matchmaking_queue_length{match_type="battle_royal"})"), 0);
        EXPECT_EQ(f.Value("brenvo_pending_challenges"), 1);
        EXPECT_EQ(f.Value(R"(brenvo_words_checked_total{verdict="accepted"})"), acceptedBefore + 1);
        EXPECT_EQ(f.Value(R"(brenvo_words_checked_total{verdict="refused"})"), refusedBefore + 1);
        // Only the presence of this figure is required; its value is left open.
        EXPECT_EQ(f.Value("brenvo_database_errors_total").has_value(), true);
        EXPECT_EQ(f.Value("brenvo_redis_errors_total"), 0);
        EXPECT_EQ(f.Value(R"(brenvo_dependency_up{name="database"})"), 1);
        EXPECT_EQ(f.Value(R"(brenvo_node_service{service="web"})"), 1);
        EXPECT_EQ(f.Value(R"(brenvo_node_service{service="realtime"})"), 1);
        const std::string req = R"(brenvo_http_requests_total{service=)";
        EXPECT_EQ(
            f.Value(req + R"("web",route="/api/Friends/check/myFriend/{id}",method="GET",status="4xx"})"), 1);
        EXPECT_GE(f.Value(req + R"("web",route="other",method="GET",status="4xx"})").value_or(0), 1);
        EXPECT_EQ(f.Value(req + R"("realtime",route="/client/count",method="GET",status="2xx"})"), 1);
        // The steps above make eight of these calls: three addToQueue, two readyGame, two
        // checkWord and one requestToJoinMatch. The bound of 5 is a floor, not an exact count.
        EXPECT_GE(
            f.Value(req + R"("realtime",route="/microServices/callFunction",method="POST",status="2xx"})")
                .value_or(0),
            5);
        EXPECT_GE(f.Value(req + R"("web",route="/api/Users/Login",method="POST",status="2xx"})").value_or(0),
                  3);
        for (const auto& [series, value] : f.series) {
            EXPECT_EQ(series.find("987654"), std::string::npos) << series;
            EXPECT_EQ(series.find("55501"), std::string::npos) << series;
        }
    }
    const auto health = Http("GET", WebUrl() + "/health");
    EXPECT_EQ(health.status, 200);
    // Compared as parsed JSON, so key order does not matter, but the order of the services array
    // does.
    EXPECT_EQ(health.json, nlohmann::json::parse(
                               R"({"status":"up","services":["realtime","web"],"database":"reachable"})"));
}

TEST(NodeFiguresChallenges, AnExpiredChallengeIsNoLongerPending) {
    // A lifetime of 200 ms lets the challenge run out well within the 10 seconds allowed below.
    GameServer game([](GameSettings& s) { s.requestLifetimeMs = 200; });
    auto a = game.NewPlayer();
    auto b = game.NewPlayer();
    ASSERT_TRUE(a->Call("matchMaking", "requestToJoinMatch",
                        {{"senderId", a->id}, {"opponentId", b->id}, {"type", Classic}})
                    .success);
    // Scrapes afresh on each call. A missing figure becomes -1, so a scrape without it cannot pass
    // for the awaited 0.
    const auto pending = [&] {
        const auto answer = Http("GET", game.hosted.host->RtcApiUrl() + "/metrics");
        return ParseExposition(answer.text).Value("brenvo_pending_challenges").value_or(-1);
    };
    // Nothing else touches the hall meanwhile, so only the expiry time takes it off.
    EXPECT_TRUE(WaitFor([&] { return pending() == 0; }, 10s));
}

}  // namespace
}  // namespace BrenvoServer::Testing
