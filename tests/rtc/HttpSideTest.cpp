// The realtime server's HTTP side: the connection checks, channels, client memory, the online count and
// the server clock, against the real server; answers it never gives come from a canned peer.
#include <nlohmann/json.hpp>
#include <optional>

#include "RtcFixture.h"
#include "engine/HttpWorker.h"
#include "rtc/Errors.h"
#include "rtc/Internal/HttpClient.h"

namespace RtcTest {
namespace {

using BrenvoRtc::Enums::ApiResponseCode;
using BrenvoRTC::Models::JsonValue;

// Drives the client connection's HTTP calls against a hosted server, awaiting each one and
// comparing the returned code, value or exception with what that server holds. Channel and memory
// calls need the id that ConnectWithId waits for, while the online count and the clock work
// without it. ProbeCall and ProbeClient play a second client, so that effects on others can be
// seen. The later tests turn to a canned peer, a closed port or a silent port to produce failures.
// Events pushed over the stream arrive apart from HTTP answers, so they are waited for with Pump.
class HttpSideTest : public RtcFixture {
protected:
    // An HTTP request on behalf of a probe client.
    ApiResponseCode ProbeCall(const std::string& method, const std::string& path,
                              const std::string& body = {}) {
        // The client has to stay alive until Await returns, because destroying it fails the
        // requests it still has running.
        BrenvoRtc::Internal::HttpClient http(server.host->RtcApiUrl());
        // An empty string means no body at all, so a GET can leave the argument out.
        const auto answer = Await(http.Send(method, path, body.empty() ? std::nullopt : std::optional(body)));
        // Only the code is handed back. An answer that is not JSON or has no Code throws here and
        // fails the test instead of passing for some code.
        return static_cast<ApiResponseCode>(nlohmann::json::parse(answer.body).at("Code").get<int>());
    }
    HostedServer server;
};

TEST_F(HttpSideTest, CallsThatNeedTheConnectionCheckItBeforeSending) {
    auto& connection = ConnectionTo(server);
    // The parameter is generic because the calls return tasks of different result types. The call
    // itself runs while the argument is evaluated, outside the try, so the refusal must arrive
    // through the task when it is awaited.
    auto expectRefused = [&](auto task, const char* what) {
        try {
            Await(std::move(task));
            ADD_FAILURE() << what << " went through";
        } catch (const BrenvoRtc::InvalidOperationError& e) {
            EXPECT_STREQ(e.what(), "your client have not any connection.") << what;
        }
    };
    expectRefused(connection.SubscribeChannel("room"), "subscribe without a stream");

    // The stream is open but the id packet has not been read yet.
    Await(connection.ConnectAsync());
    // IsConnected is already true at this point, so it does not tell whether channel and memory
    // calls will be accepted.
    ASSERT_TRUE(connection.IsConnected());
    expectRefused(connection.SubscribeChannel("room"), "subscribe before the id");
    expectRefused(connection.UnsubscribeChannel("room"), "unsubscribe before the id");
    expectRefused(connection.WriteDataOnClientMemory("myId", 5), "memory write before the id");
    expectRefused(connection.GetAllOfMemoryKeys(), "memory read before the id");
    expectRefused(connection.GetAllOfMemoryKeys("abcde"), "memory read of another before the id");
    expectRefused(connection.GetChannelClients("room"), "channel members before the id");
    // These need no connection.
    EXPECT_EQ(Await(connection.GetCountOfOnlineClients()), 1);
    EXPECT_GT(Await(connection.GetServerMilliSecondTimeStamp()), 0);
}

TEST_F(HttpSideTest, ChannelsFollowTheServersAnswers) {
    auto& connection = ConnectionTo(server);
    ASSERT_TRUE(ConnectWithId(connection));
    ProbeClient other(server.host->RtcPort());
    std::vector<std::optional<std::string>> joined;
    // The listener is added before the other client subscribes, so its arrival cannot be missed.
    connection.OnNewSubscriber.AddListener([&](const auto& id, const auto&) { joined.push_back(id); });

    EXPECT_EQ(Await(connection.SubscribeChannel("room")), ApiResponseCode::Success);
    // A duplicate subscription is reported as a code, not an exception, and must not add a second
    // entry to the local channel list.
    EXPECT_EQ(Await(connection.SubscribeChannel("room")), ApiResponseCode::ClientAlreadyInChannel);
    EXPECT_EQ(connection.Channels(), std::vector<std::string>{"room"});
    // A name with a space and non-ASCII letters has to reach the server and stay intact in the
    // local list, which is compared again after the unsubscribe.
    EXPECT_EQ(Await(connection.SubscribeChannel("اتاق ۱")), ApiResponseCode::Success);

    ASSERT_EQ(ProbeCall("POST", "/client/subscribeChannel",
                        R"({"Id":")" + other.Id() + R"(","ChannelName":"room"})"),
              ApiResponseCode::Success);
    // The HTTP success above does not mean the push has been read yet. The assertion also guards
    // the access to joined[0].
    ASSERT_TRUE(Pump([&] { return !joined.empty(); }));
    EXPECT_EQ(joined[0], other.Id());

    const auto members = Await(connection.GetChannelClients("room"));
    EXPECT_EQ(members.Code, ApiResponseCode::Success);
    ASSERT_EQ(members.Clients.size(), 2u);
    EXPECT_EQ(members.Clients[0].Id, *connection.Id());
    EXPECT_EQ(members.Clients[1].Id, other.Id());
    const auto unknown = Await(connection.GetChannelClients("nowhere"));
    // An unknown channel gives a code and an empty list, so a caller must look at the code to tell
    // it from a channel without members.
    EXPECT_EQ(unknown.Code, ApiResponseCode::ChannelNotFound);
    EXPECT_TRUE(unknown.Clients.empty());

    EXPECT_EQ(Await(connection.UnsubscribeChannel("room")), ApiResponseCode::Success);
    EXPECT_EQ(Await(connection.UnsubscribeChannel("room")),
              ApiResponseCode::ClientDoesNotSubscriberOfThisChannel);
    // Leaving "room", and the refused second attempt, must leave the other subscription alone.
    EXPECT_EQ(connection.Channels(), std::vector<std::string>{"اتاق ۱"});
    EXPECT_EQ(Await(connection.GetCountOfOnlineClients()), 2);
}

TEST_F(HttpSideTest, ReadsItsOwnMemoryAndAnotherClientsMemory) {
    auto& connection = ConnectionTo(server);
    ASSERT_TRUE(ConnectWithId(connection));
    ProbeClient other(server.host->RtcPort());
    // Both clients get the same key with different values, 4242 here and 9000000000 below, so
    // reading the wrong client's memory would show.
    ASSERT_EQ(ProbeCall("POST", "/client/addDataOnMemory",
                        R"({"Id":")" + other.Id() + R"(","Key":"myId","Value":4242})"),
              ApiResponseCode::Success);

    // 9000000000 is above the 32-bit maximum of 2147483647, so narrowing anywhere on the round
    // trip would change it.
    EXPECT_EQ(Await(connection.WriteDataOnClientMemory("myId", int64_t{9000000000})),
              ApiResponseCode::Success);
    // The embedded quotes need escaping in the request, and the Persian letters must come back
    // unchanged.
    EXPECT_EQ(Await(connection.WriteDataOnClientMemory("name", JsonValue("علی \"quoted\""))),
              ApiResponseCode::Success);
    const JsonValue own = Await(connection.GetAllOfMemoryKeys());
    ASSERT_TRUE(own.IsObject());
    EXPECT_EQ(own.Member("myId")->AsInt64(), 9000000000);
    EXPECT_EQ(own.Member("name")->AsString(), "علی \"quoted\"");

    const JsonValue theirs = Await(connection.GetAllOfMemoryKeys(other.Id()));
    ASSERT_TRUE(theirs.IsObject());
    EXPECT_EQ(theirs.Member("myId")->AsInt64(), 4242);
    // An id that no client has gives a null value, not an exception.
    EXPECT_TRUE(Await(connection.GetAllOfMemoryKeys("zzzzz")).IsNull());
}

TEST_F(HttpSideTest, ServerClockInItsThreeForms) {
    auto& connection = ConnectionTo(server);
    // Read before the requests, so the answers may be later by the time the three calls take. The
    // five-second tolerance covers that delay and the rounding to whole seconds.
    const auto now = std::chrono::system_clock::now();
    const int64_t ms = Await(connection.GetServerMilliSecondTimeStamp());
    const int64_t seconds = Await(connection.GetServerSecondTimeStamp());
    const auto dateTime = Await(connection.GetServerTimeDateTime());
    const int64_t localMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    EXPECT_LT(std::abs(ms - localMs), 5000);
    EXPECT_LT(std::abs(seconds - localMs / 1000), 5);
    EXPECT_LT(std::chrono::abs(dateTime - now), std::chrono::seconds(5));

    // The three reads above leave no stored time behind; ServerTime stays empty until
    // SynchronizeServerTime succeeds.
    EXPECT_FALSE(connection.ServerTime());
    EXPECT_TRUE(Await(connection.SynchronizeServerTime()));
    ASSERT_TRUE(connection.ServerTime());
    EXPECT_LT(std::chrono::abs(*connection.ServerTime() - std::chrono::system_clock::now()),
              std::chrono::seconds(5));
}

TEST_F(HttpSideTest, TheHttpClientIsMadeOnceWithTheConfiguredScheme) {
    auto& connection = Connection(1, 5000);
    // The scheme must be set before the first HttpBaseAddress call, because that call fixes the
    // address for good.
    connection.apiProtocol = BrenvoRtc::Enums::HttpRequestProtocol::Https;
    EXPECT_EQ(connection.HttpBaseAddress(), "https://127.0.0.1:5000");
    EXPECT_TRUE(log.Contains("https://127.0.0.1:5000"));
    // Port and scheme changed after that point have no effect: the address stays on https and
    // 5000.
    connection.apiPort = 6000;
    connection.apiProtocol = BrenvoRtc::Enums::HttpRequestProtocol::Http;
    EXPECT_EQ(connection.HttpBaseAddress(), "https://127.0.0.1:5000");
    EXPECT_EQ(log.Count("127.0.0.1:5000"), 1u);
}

TEST_F(HttpSideTest, AnswersTheRealServerNeverGives) {
    {
        // The body alone would be a valid count of 3, so the failure can come only from the status
        // 500.
        CannedHttpPeer peer(500, R"({"Code":1,"Body":{"count":3}})");
        auto& connection = Connection(1, peer.Port());
        try {
            Await(connection.GetCountOfOnlineClients());
            ADD_FAILURE() << "counted on a failure status";
        } catch (const BrenvoRtc::InvalidOperationError& e) {
            EXPECT_STREQ(e.what(), "GetCountOfOnlineClients doesn't work.");
        }
    }
    {
        CannedHttpPeer peer(200, "<html>not json</html>");
        auto* connection = BrenvoRtc::BrenvoRtcConnection::Instance();
        // The connection is a single instance that keeps its first address. It has to be destroyed
        // before another one can be pointed at the new peer's port.
        runtime->Destroy(connection->gameObject());
        auto& fresh = Connection(1, peer.Port());
        EXPECT_THROW(Await(fresh.GetServerMilliSecondTimeStamp()), BrenvoRtc::ConversionError);
        EXPECT_THROW(Await(fresh.CallFunction("f", JsonValue(), "s", "m")), BrenvoRtc::ConversionError);
    }
    {
        // This is valid JSON with a success code, so parsing passes and the conversion fails on
        // the text where a number or a record is expected.
        CannedHttpPeer peer(200, R"({"Code":1,"Body":"soon"})");
        auto* connection = BrenvoRtc::BrenvoRtcConnection::Instance();
        runtime->Destroy(connection->gameObject());
        auto& fresh = Connection(1, peer.Port());
        EXPECT_THROW(Await(fresh.GetServerMilliSecondTimeStamp()), BrenvoRtc::ConversionError);
        EXPECT_THROW(Await(fresh.CallFunction("f", JsonValue(), "s", "m")), BrenvoRtc::ConversionError);
    }
    // Nobody listening: the network failure reaches the caller.
    auto* connection = BrenvoRtc::BrenvoRtcConnection::Instance();
    runtime->Destroy(connection->gameObject());
    auto& fresh = Connection(1, ClosedPort());
    EXPECT_THROW(Await(fresh.GetServerSecondTimeStamp()), std::runtime_error);
}

TEST_F(HttpSideTest, ClosingTheClientFailsAndStopsWhatIsStillRunning) {
    // The shared worker keeps a request to a port that never answers the connect for seconds; closing
    // the client fails the caller at once and takes the request off the worker.
    SilentPort silent;
    auto& worker = Engine::HttpWorker::Instance();
    // The worker is shared and may already hold other requests, so the test compares against this
    // count and not against zero.
    const size_t before = worker.InFlight();
    // The optional lets the test destroy the client at a chosen moment while the answer task lives
    // on.
    std::optional<BrenvoRtc::Internal::HttpClient> http(std::in_place,
                                                        "http://127.0.0.1:" + std::to_string(silent.Port()));
    auto answer = http->Send("GET", "/client/count");
    EXPECT_EQ(worker.InFlight(), before + 1);
    // The request is still in flight here, so the destructor has to complete the pending task with
    // an error or the Await below would get no answer.
    http.reset();
    try {
        Await(std::move(answer));
        ADD_FAILURE() << "answered after the client closed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the HTTP client is closed");
    }
    // The request may leave the worker a little after the caller has been failed, so the count is
    // polled for up to three seconds.
    EXPECT_TRUE(Pump([&] { return worker.InFlight() == before; }, 3000ms));
}

}  // namespace
}  // namespace RtcTest
