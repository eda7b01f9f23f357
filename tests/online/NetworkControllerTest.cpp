// The match network controller against the real server: connect attempts and how they end, reconnecting
// with the account id in the client memory, losing the connection, and the game messages it sends.
#include <nlohmann/json.hpp>

#include "RtcFixture.h"
#include "engine/Runtime.h"
#include "online/Network/NetworkController.h"
#include "rtc/Errors.h"
#include "server/realtime/MicroService.h"

namespace RtcTest {
namespace {

using Brenvo::Enums::MatchType;
using Brenvo::Network::NetworkController;
using Clock = std::chrono::steady_clock;

// Runs a task at once (the engine's tasks start when awaited) and keeps its result for the test.
template <typename T>
struct Started {
    // The slot for the result is shared between this object and the coroutine, so the coroutine
    // can still write to it after this object has gone.
    explicit Started(Engine::Task<T> task) : result(std::make_shared<std::optional<T>>()) {
        Engine::Spawn(Keep(std::move(task), result), "test");
    }
    // Static and with its arguments taken by value, so the coroutine frame owns the task and the
    // slot and needs no `this`. If the task throws, the assignment is skipped and the slot stays
    // empty.
    static Engine::Task<void> Keep(Engine::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        *out = co_await std::move(task);
    }
    // False both while the task is running and after it has ended with an exception.
    bool Done() const { return result->has_value(); }
    std::shared_ptr<std::optional<T>> result;
};

// The constructor body already uses `server`, though it is declared further down: member
// initialisers have run by then, so the hosted server and its ports exist.
class NetworkControllerTest : public RtcFixture {
protected:
    // Pumps until the task is done or the limit passes. On a timeout it records a failure and
    // returns a default value instead of reading an empty optional, so the test can go on. The
    // first star reaches the optional, the second its value.
    template <typename T>
    T Finish(Started<T>& started, std::chrono::milliseconds limit = 5000ms) {
        EXPECT_TRUE(Pump([&] { return started.Done(); }, limit));
        return started.Done() ? **started.result : T{};
    }

    NetworkControllerTest() {
        Engine::Object* holder = runtime->CreateObject("NetworkController");
        // The controller has to survive the scene changes that some tests make.
        runtime->DontDestroyOnLoad(holder);
        controller = holder->AddComponent<NetworkController>();
        // Half a second is the wait for the id packet; the timing checks on failed attempts are
        // built around it.
        controller->idWaitSeconds = 0.5;
        controller->myAccountId = []() -> Engine::Task<int64_t> { co_return 777; };
        PointAt(server.host->RtcPort());
    }
    void PointAt(uint16_t tcpPort) {
        // Only the TCP port varies. The API and UDP ports stay those of the hosted server, even
        // when a test points the controller at a peer of its own.
        controller->SetSettings({"127.0.0.1", tcpPort, server.host->RtcApiPort(), server.host->UdpPort()});
    }
    // Records the calls of one function of "main" and answers with `result` (Success true unless null).
    void Record(const std::string& module, const std::string& function, nlohmann::json result = true) {
        // The handler copies `function` and `result`, since it runs long after Record has
        // returned. It appends under the same mutex that CallCount takes.
        server.Realtime().MicroServices().Register(
            "main", module, function, "",
            [this, function, result](const BrenvoServer::MicroServiceCall& call) {
                std::lock_guard lock(mutex);
                calls.emplace_back(function, call.params);
                return BrenvoServer::MicroServiceCallResult{!result.is_null(), result};
            });
    }
    size_t CallCount() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    void UseScene(const std::string& name) {
        // An empty object list and a builder that does nothing are enough for LoadScene to accept
        // the name.
        assets.Write("scenes/" + name + ".json", R"({"objects": []})");
        Engine::Runtime::RegisterScene(name, [](Engine::Scene&) {});
    }

    // Without the game's own "main": the test records those calls itself.
    HostedServer server{[](BrenvoServer::ServerOptions& options) { options.gameServices = false; }};
    NetworkController* controller = nullptr;
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> calls;
};

TEST_F(NetworkControllerTest, ConnectsAndLearnsItsId) {
    EXPECT_FALSE(controller->IsConnected());
    EXPECT_FALSE(controller->Id());
    EXPECT_EQ(NetworkController::Instance, controller);
    EXPECT_TRUE(Await(controller->TryToConnect()));
    EXPECT_TRUE(controller->IsConnected());
    ASSERT_TRUE(controller->Id());
    EXPECT_EQ(controller->Id(), controller->Connection()->Id());
    EXPECT_EQ(controller->Connection()->port, server.host->RtcPort());

    // A second attempt on a live connection also answers true; the log line shows that it took
    // that path.
    EXPECT_TRUE(Await(controller->TryToConnect()));
    EXPECT_TRUE(log.Contains("You're device already connected."));
}

TEST_F(NetworkControllerTest, FailedAttemptsAnswerFalse) {
    PointAt(ClosedPort());
    auto start = Clock::now();
    EXPECT_FALSE(Await(controller->TryToConnect()));
    // A closed port must fail at once, without using up the 0.5 s wait for an id.
    EXPECT_LT(Clock::now() - start, 500ms);

    // Let go of the connection object so the next attempt takes the new settings.
    runtime->Destroy(controller->Connection()->gameObject());
    SilentPort silent;
    PointAt(silent.Port());
    EXPECT_FALSE(Await(controller->TryToConnect()));
    EXPECT_TRUE(log.Contains("Timeout to connect to host."));

    runtime->Destroy(controller->Connection()->gameObject());
    RawPeer mute;
    PointAt(mute.Port());
    start = Clock::now();
    // Started rather than Await, because the test has to accept the connection while the attempt
    // is still under way.
    Started<bool> attempt(controller->TryToConnect());
    ASSERT_TRUE(mute.Accept());
    EXPECT_FALSE(Finish(attempt));  // accepted, but no id packet within the wait
    // The bound sits a little below the configured 500 ms, which leaves room for clock
    // granularity.
    EXPECT_GE(Clock::now() - start, 450ms);

    runtime->Destroy(controller->Connection()->gameObject());
    RawPeer closing;
    PointAt(closing.Port());
    Started<bool> lost(controller->TryToConnect());
    ASSERT_TRUE(closing.Accept());
    closing.CloseClient();
    EXPECT_FALSE(Finish(lost));  // the stream ended before the id packet
    EXPECT_TRUE(log.Contains("Disconnected from server."));
}

TEST_F(NetworkControllerTest, ReconnectStoresTheAccountIdUnderMyId) {
    ASSERT_TRUE(Await(controller->TryToConnect()));
    // Copied now because Reconnect replaces the connection and its id.
    const std::string first = *controller->Id();
    Await(controller->Reconnect());
    ASSERT_TRUE(controller->IsConnected());
    const std::string second = *controller->Id();
    EXPECT_NE(first, second);
    EXPECT_TRUE(log.Contains("connected to server, my id: " + second));
    // The account id is looked up both ways: from the new connection's memory to 777, and from 777
    // back to the new connection's id.
    const auto stored = server.Realtime().Services().MemoryValue(second, "myId");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, 777);
    EXPECT_EQ(server.Realtime().NetId(777), second);
}

TEST_F(NetworkControllerTest, LosingTheConnectionLeadsToLoadingExceptInTheDuelAndTheStore) {
    UseScene("Loading");
    UseScene("MainScene");
    UseScene("GameScene");
    runtime->LoadScene("MainScene");
    for (const char* scene : {"MainScene", "GameScene"}) {
        SCOPED_TRACE(scene);
        runtime->LoadScene(scene);
        RawPeer peer;
        PointAt(peer.Port());
        // On the second pass the connection object of the first is still there, and the new port
        // would not be used until it is gone.
        if (controller->Connection()) runtime->Destroy(controller->Connection()->gameObject());
        Started<bool> attempt(controller->TryToConnect());
        ASSERT_TRUE(peer.Accept());
        // The peer plays the server by sending the id packet by hand, which lets the attempt
        // succeed. The `<eof>` mark ends the packet.
        peer.Send(R"({"Id":"server","Channel":null,"Issue":2,"Content":"ab12c"}<eof>)");
        ASSERT_TRUE(Finish(attempt));
        // Cleared so that the message awaited next can only come from this loss, not from an
        // earlier pass.
        log.Clear();
        peer.CloseClient();
        ASSERT_TRUE(Pump([&] { return log.Contains("Disconnected from server."); }));
        // The move to Loading comes between 2.5 and 3.5 s of game time after the loss. The first
        // check shows that it is not made too early, the second that it happens, except in
        // GameScene.
        runtime->RunFor(2.5);
        EXPECT_EQ(runtime->ActiveSceneName(), scene);
        runtime->RunFor(1.0);
        EXPECT_EQ(runtime->ActiveSceneName(), std::string(scene) == "GameScene" ? "GameScene" : "Loading");
    }
}

TEST_F(NetworkControllerTest, SendersCheckTheConnectionFirst) {
    Record("matchMaking", "addToQueue");
    Record("game", "leaveGame");
    // Each of these four calls gives up before sending: it answers false and leaves one warning,
    // hence the count of 4 below.
    EXPECT_FALSE(Await(controller->AddToMatchMakingQueue(MatchType::Classic)));
    EXPECT_FALSE(Await(controller->RequestToJoinCustomMatch("zzzzz", MatchType::Classic)));
    EXPECT_FALSE(Await(controller->SendReady("g1")));
    EXPECT_FALSE(Await(controller->CheckWordIsCorrect("g1", u"سلام")));
    EXPECT_EQ(CallCount(), 0u);
    EXPECT_EQ(log.Count(NetworkController::NoConnectionWarning), 4u);

    // Leaving is sent anyway.
    Await(controller->LeaveGame());
    // The call reaches the server although TryToConnect was never run, and the fifth warning is
    // still logged.
    ASSERT_EQ(CallCount(), 1u);
    EXPECT_EQ(calls[0].first, "leaveGame");
    EXPECT_EQ(log.Count(NetworkController::NoConnectionWarning), 5u);
}

TEST_F(NetworkControllerTest, SendsTheGameMessagesWithTheirParameters) {
    Record("matchMaking", "addToQueue");
    // The value given here comes back as the answer, so the join request is expected to return
    // this match id.
    Record("matchMaking", "requestToJoinMatch", "match-7");
    Record("matchMaking", "createOrJoinCustomMatch");
    Record("game", "checkWord", nullptr);
    Record("game", "sendEmoji");
    ASSERT_TRUE(Await(controller->TryToConnect()));
    const std::string id = *controller->Id();

    EXPECT_TRUE(Await(controller->AddToMatchMakingQueue(MatchType::Classic)));
    // The match type travels as a number: Classic as 1 here, BattleRoyal as 0 in the next request.
    EXPECT_EQ(calls.back().second, (nlohmann::json{{"netId", id}, {"type", 1}}));
    EXPECT_EQ(Await(controller->RequestToJoinCustomMatch("zzzzz", MatchType::BattleRoyal)), "match-7");
    EXPECT_EQ(calls.back().second, (nlohmann::json{{"senderId", id}, {"opponentId", "zzzzz"}, {"type", 0}}));
    // The call does arrive, but its handler answers null, which counts as unsuccessful, so the
    // word is reported as wrong. The UTF-16 word reaches the server as UTF-8.
    EXPECT_FALSE(Await(controller->CheckWordIsCorrect("g1", u"سلام")));
    EXPECT_EQ(calls.back().second, (nlohmann::json{{"gameId", "g1"}, {"word", "سلام"}}));
    Await(controller->SendEmoji("smile"));
    EXPECT_EQ(calls.back().second, (nlohmann::json{{"netId", id}, {"emoji", "smile"}}));

    // Joining a custom match waits two seconds of game time before it sends.
    const size_t before = CallCount();
    Started<bool> join(controller->CreateOrJoinCustomMatch("match-7", MatchType::Classic));
    runtime->RunFor(1.9);
    // Game time stands at 1.9 s. Pumping for a further 200 ms gives a call sent too early the
    // chance to show up before the count is compared.
    PumpFor(200ms);
    EXPECT_EQ(CallCount(), before);
    runtime->RunFor(0.2);
    EXPECT_TRUE(Finish(join));
    EXPECT_EQ(calls.back().second, (nlohmann::json{{"netId", id}, {"matchId", "match-7"}, {"type", 1}}));

    // A function the server lacks: the code's name is logged; those that need the record fail.
    EXPECT_FALSE(Await(controller->SendReady("g1")));
    EXPECT_TRUE(log.Contains("MicroServiceFunctionNotFound"));
    EXPECT_THROW(Await(controller->RejectToCustomMatch("zzzzz")), BrenvoRtc::InvalidOperationError);
}

}  // namespace
}  // namespace RtcTest
