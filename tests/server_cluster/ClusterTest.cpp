// Two and three realtime nodes sharing one Redis: players on different nodes queue, duel, rematch, chat and
// see each other online; a node that joins takes new connections; a node that dies leaves no trace.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

#include "../server_web/TestServer.h"
#include "ClusterFixture.h"
#include "server/cluster/AccountDirectory.h"
#include "server/cluster/RedisConnection.h"
#include "server/realtime/ApiResponseCode.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/Packet.h"
#include "server/realtime/RealtimeServer.h"
#include "server/realtime/RealtimeServices.h"
#include "server/storage/Database.h"
#include "server/storage/RatingStore.h"
#include "server/storage/Storage.h"
#include "server/storage/UserStore.h"

namespace BrenvoServer::Testing {
namespace {

// The chain سلام → مرد → دست reaches the target (7) for whoever moves first.
const std::vector<std::string> Chain = {"سلام", "مرد", "دست"};

std::string QueuedMatch(Player& a, Player& b) {
    EXPECT_TRUE(a.Queue(Classic).success);
    EXPECT_TRUE(b.Queue(Classic).success);
    const auto toA = a.Next(1000);
    const auto toB = b.Next(1000);
    EXPECT_TRUE(toA && toB);
    if (!toA || !toB) return {};
    EXPECT_EQ((*toA)["Content"], (*toB)["Content"]);
    return (*toA)["Content"].get<std::string>();
}

// Plays the chain to the end from its word `from` (`mover` played the first); every word goes through
// the other player's node. Answers the winner's id.
std::string PlayChain(Player& mover, Player& other, const std::string& gameId, size_t from = 0) {
    Player* turn[2] = {&mover, &other};
    for (size_t i = from; i < Chain.size(); ++i) {
        Player& p = *turn[i % 2];
        Player& q = *turn[1 - i % 2];
        const auto answer = p.Word(gameId, Chain[i], q.apiPort);
        EXPECT_TRUE(answer.success) << answer.text;
        for (Player* seen : {&p, &q}) {
            const auto word = seen->Next(1003);
            EXPECT_TRUE(word) << "word " << i;
            if (word) {
                EXPECT_EQ((*word)["Content"]["word"], Chain[i]);
            }
        }
    }
    const auto endA = mover.Next(1002);
    const auto endB = other.Next(1002);
    EXPECT_TRUE(endA && endB);
    if (!endA || !endB) return {};
    EXPECT_EQ((*endA)["Content"], (*endB)["Content"]);
    return (*endA)["Content"].get<std::string>();
}

class TwoNodes : public ::testing::Test {
protected:
    RedisProcess redis;
    std::unique_ptr<HostedServer> a = StartNode(redis, 'a');
    std::unique_ptr<HostedServer> b = StartNode(redis, 'b');
    Player alice{a->host->RtcPort(), a->host->RtcApiPort(), "127.0.0.2", 101};
    Player bob{b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.3", 102};
};

TEST_F(TwoNodes, IdsNameTheirNodeAndPresenceAndMemoryAreSeenFromTheOther) {
    EXPECT_EQ(alice.id.size(), 5u);
    EXPECT_EQ(alice.id[0], 'a');
    EXPECT_EQ(bob.id[0], 'b');
    // Friends' online state and the chat push go through whichever node the web service asks.
    EXPECT_TRUE(b->Realtime().IsOnline(101));
    EXPECT_EQ(b->Realtime().NetId(101), alice.id);
    EXPECT_EQ(a->Realtime().NetId(102), bob.id);
    EXPECT_FALSE(a->Realtime().IsOnline(999));
    EXPECT_TRUE(b->Realtime().PushToAccount(101, 2000, R"({"text":"salam"})"));
    const auto chat = alice.Next(2000);
    ASSERT_TRUE(chat);
    EXPECT_EQ((*chat)["Content"]["text"], "salam");
    // A web service in a process of its own reads presence and pushes through Redis.
    Cluster::AccountDirectory web(Cluster::RedisAddress::Parse(redis.Address()));
    EXPECT_EQ(web.NetId(102), bob.id);
    EXPECT_FALSE(web.IsOnline(999));
    EXPECT_TRUE(web.PushToAccount(102, 2000, R"({"text":"dorood"})"));
    const auto toBob = bob.Next(2000);
    ASSERT_TRUE(toBob);
    EXPECT_EQ((*toBob)["Content"]["text"], "dorood");

    // Calls about Alice's connection answered through Bob's node, with Alice's address checked there.
    const std::string viaB = "http://127.0.0.1:" + std::to_string(bob.apiPort);
    const auto write =
        Http("POST", viaB + "/client/addDataOnMemory",
             nlohmann::json{{"Id", alice.id}, {"Key", "level"}, {"Value", 7}}.dump(), alice.address);
    EXPECT_EQ(write.Code(), 1) << write.text;
    const auto read = Http("GET", viaB + "/client/readClientMemory?id=" + alice.id + "&dataType=0&key=level",
                           {}, alice.address);
    EXPECT_EQ(read.Code(), 1) << read.text;
    EXPECT_EQ(read.json["Body"], 7);
    const auto forged =
        Http("POST", viaB + "/client/addDataOnMemory",
             nlohmann::json{{"Id", alice.id}, {"Key", "level"}, {"Value", 1}}.dump(), bob.address);
    EXPECT_NE(forged.Code(), 1) << "Bob's address may not write Alice's memory";

    // A connection that closes leaves presence on every node.
    alice.stream->Close();
    EXPECT_TRUE(WaitFor([&] { return !b->Realtime().IsOnline(101); }));
    EXPECT_FALSE(b->Realtime().PushToAccount(101, 2000, R"({"text":"gone"})"));
}

TEST_F(TwoNodes, ChannelMembershipIsShared) {
    auto subscribe = [](Player& p, uint16_t via) {
        return Http("POST", "http://127.0.0.1:" + std::to_string(via) + "/client/subscribeChannel",
                    nlohmann::json{{"Id", p.id}, {"ChannelName", "room"}}.dump(), p.address);
    };
    ASSERT_EQ(subscribe(alice, bob.apiPort).Code(), 1);
    ASSERT_EQ(Http("POST", "http://127.0.0.1:" + std::to_string(bob.apiPort) + "/client/addDataOnMemory",
                   nlohmann::json{{"Id", bob.id}, {"Key", "name"}, {"Value", "bob"}}.dump(), bob.address)
                  .Code(),
              1);
    ASSERT_EQ(subscribe(bob, alice.apiPort).Code(), 1);
    EXPECT_EQ(subscribe(bob, bob.apiPort).Code(), -101) << "ClientAlreadyInChannel";
    const auto joined = alice.Next(3);
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["Id"], bob.id);
    for (uint16_t via : {alice.apiPort, bob.apiPort}) {
        // Asked from a member's address, on its own node and on the other.
        const auto members = Http(
            "GET", "http://127.0.0.1:" + std::to_string(via) + "/client/getChannelMembers?channelName=room",
            {}, bob.address);
        ASSERT_EQ(members.Code(), 1) << members.text;
        ASSERT_EQ(members.json["Body"].size(), 2u);
        EXPECT_EQ(members.json["Body"][0]["Id"], alice.id);
        EXPECT_EQ(members.json["Body"][1]["Id"], bob.id);
        EXPECT_EQ(members.json["Body"][1]["Memory"]["name"], "bob");
    }
    EXPECT_EQ(a->Realtime().Services().PushToChannel("room", Packet(Packet::ServerId, 1234, "hi", "room"),
                                                     alice.id),
              1u);
    const auto pushed = bob.Next(1234);
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["Content"], "hi");
    bob.stream->Close();
    const auto left = alice.Next(4);
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["Id"], bob.id);
    const auto after = Http(
        "GET",
        "http://127.0.0.1:" + std::to_string(alice.apiPort) + "/client/getChannelMembers?channelName=room",
        {}, alice.address);
    ASSERT_EQ(after.Code(), 1);
    EXPECT_EQ(after.json["Body"].size(), 1u);
}

TEST_F(TwoNodes, QueueDuelAndRematchAcrossNodes) {
    // Bob queues second: his node hosts the match and its id says so.
    const std::string gameId = QueuedMatch(alice, bob);
    ASSERT_EQ(gameId.size(), 21u);
    EXPECT_EQ(gameId[1], 'b');
    auto [mover, other] = StartReady(alice, bob, gameId);

    // The referee's checks hold for a player of the other node: not his turn, not his address.
    EXPECT_FALSE(other->Word(gameId, Chain[0]).success);
    EXPECT_FALSE(mover->Word(gameId, "ناشناخته").success) << "a word not in the list keeps the turn";
    EXPECT_TRUE(mover->Call("game", "sendEmoji", {{"netId", mover->id}, {"emoji", "smile"}}).success);
    const auto emote = other->Next(1005);
    ASSERT_TRUE(emote);
    EXPECT_EQ((*emote)["Content"], "smile");
    EXPECT_EQ(PlayChain(*mover, *other, gameId), mover->id);

    // Rematch: Alice asks (her node holds the request), Bob accepts through his own node.
    const auto asked = alice.Call("matchMaking", "requestToJoinMatch",
                                  {{"senderId", alice.id}, {"opponentId", bob.id}, {"type", Classic}});
    ASSERT_TRUE(asked.success) << asked.text;
    const std::string rematch = asked.result.get<std::string>();
    EXPECT_EQ(rematch[1], 'a');
    const auto request = bob.Next(4000);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["Id"], alice.id);
    EXPECT_EQ((*request)["Content"]["matchId"], rematch);
    EXPECT_TRUE(
        bob.Call("matchMaking", "acceptJoinMatch",
                 {{"opponentId", bob.id}, {"requesterId", alice.id}, {"matchId", rematch}, {"type", Classic}})
            .success);
    ASSERT_TRUE(alice.Next(4001));
    for (Player* p : {&alice, &bob})
        EXPECT_TRUE(p->Call("matchMaking", "createOrJoinCustomMatch",
                            {{"netId", p->id}, {"matchId", rematch}, {"type", Classic}})
                        .success);
    auto [first, second] = StartReady(alice, bob, rematch);
    // Leaving from the other node's player: the match's host hears of it and the leaver loses.
    EXPECT_TRUE(first->Call("game", "leaveGame", {{"netId", first->id}}).success);
    for (Player* p : {first, second}) {
        const auto end = p->Next(1002);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)["Content"], second->id);
    }

    // A challenge turned down: the requester hears 4002.
    const auto again = bob.Call("matchMaking", "requestToJoinMatch",
                                {{"senderId", bob.id}, {"opponentId", alice.id}, {"type", Classic}});
    ASSERT_TRUE(again.success) << again.text;
    ASSERT_TRUE(alice.Next(4000));
    EXPECT_TRUE(
        alice.Call("matchMaking", "rejctCustomMatchRequest", {{"netId", alice.id}, {"opponentId", bob.id}})
            .success);
    EXPECT_TRUE(bob.Next(4002));
}

TEST_F(TwoNodes, SharedQueueNeverPairsAnAccountWithItselfAndRefusesOthersCalls) {
    // The same account on both nodes: the newest link wins, and the two are never paired.
    EXPECT_TRUE(alice.Queue(Classic).success);
    Player twin{b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.2", 101};
    EXPECT_EQ(a->Realtime().NetId(101), twin.id);
    EXPECT_TRUE(twin.Queue(Classic).success);
    EXPECT_FALSE(alice.Next(1000, 500ms));
    EXPECT_FALSE(twin.Call("matchMaking", "addToQueue", {{"netId", twin.id}, {"type", 0}}).success)
        << "one queue at a time";
    // Queueing for another connection from one's own address is refused on its node.
    EXPECT_FALSE(bob.Call("matchMaking", "addToQueue", {{"netId", alice.id}, {"type", Classic}}).success);
    // Bob is paired with the oldest one waiting, Alice; the twin keeps waiting.
    EXPECT_TRUE(bob.Queue(Classic).success);
    const auto toAlice = alice.Next(1000);
    const auto toBob = bob.Next(1000);
    ASSERT_TRUE(toAlice && toBob);
    EXPECT_EQ((*toAlice)["Content"], (*toBob)["Content"]);
    EXPECT_FALSE(twin.Next(1000, 300ms));
    EXPECT_TRUE(twin.Call("matchMaking", "removeFromQueue", {{"netId", twin.id}}).success);
    EXPECT_FALSE(twin.Call("matchMaking", "removeFromQueue", {{"netId", twin.id}}).success);
}

TEST(Cluster, ANodeThatJoinsTakesNewConnectionsOnTheSharedPorts) {
    RedisProcess redis;
    const uint16_t rtc = FreePort(), api = FreePort();
    auto a = StartNode(redis, 'a', rtc, api);
    auto b = StartNode(redis, 'b', rtc, api);
    // The same node character twice is refused.
    EXPECT_THROW(StartNode(redis, 'b', rtc, api), std::runtime_error);

    std::vector<std::unique_ptr<StreamProbe>> streams;
    auto open = [&](int count) {
        std::set<char> nodes;
        for (int i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<StreamProbe>(rtc));
            nodes.insert(streams.back()->ReadId()[0]);
        }
        return nodes;
    };
    EXPECT_EQ(open(40), (std::set<char>{'a', 'b'}));
    auto c = StartNode(redis, 'c', rtc, api);
    EXPECT_TRUE(open(60).count('c')) << "the kernel spreads new connections over all three";
    // Any call can land on any node: each connection's memory is written and read through the shared port.
    for (const auto& s : streams) {
        const std::string url = "http://127.0.0.1:" + std::to_string(api);
        const auto write =
            Http("POST", url + "/client/addDataOnMemory",
                 nlohmann::json{{"Id", s->Id()}, {"Key", "k"}, {"Value", s->Id()}}.dump(), "127.0.0.1");
        ASSERT_EQ(write.Code(), 1) << write.text;
        const auto read = Http("GET", url + "/client/readClientMemory?id=" + s->Id() + "&dataType=0&key=k");
        ASSERT_EQ(read.Code(), 1) << read.text;
        EXPECT_EQ(read.json["Body"], s->Id());
    }
}

TEST(Cluster, AKilledNodesClientsLeaveAndTheirOpponentsWin) {
    RedisProcess redis;
    auto a = StartNode(redis, 'a');
    ChildNode b(redis, 'b');
    const uint16_t aTcp = a->host->RtcPort(), aApi = a->host->RtcApiPort();
    // Pair 1 is hosted on b (its player queues second), pair 2 on a.
    Player a1{aTcp, aApi, "127.0.0.2", 201}, b1{b.rtcPort, b.apiPort, "127.0.0.3", 202};
    const std::string onB = QueuedMatch(a1, b1);
    ASSERT_EQ(onB[1], 'b');
    StartReady(a1, b1, onB);
    Player b2{b.rtcPort, b.apiPort, "127.0.0.4", 203}, a2{aTcp, aApi, "127.0.0.5", 204};
    const std::string onA = QueuedMatch(b2, a2);
    ASSERT_EQ(onA[1], 'a');
    StartReady(b2, a2, onA);
    // A player of b left waiting in the queue.
    Player b3{b.rtcPort, b.apiPort, "127.0.0.6", 205};
    ASSERT_TRUE(b3.Queue(Classic).success);
    ASSERT_TRUE(a->Realtime().IsOnline(205));

    // b hangs: words for its match, sent through a, wait for b until the call time-out. They hold none
    // of a's threads meanwhile: more of them than a has handler threads, and a still answers a word of
    // its own match at once. Then b dies.
    b.Freeze();
    const auto killed = std::chrono::steady_clock::now();
    std::vector<std::future<CallAnswer>> stuck;
    for (int i = 0; i < 12; ++i)
        stuck.push_back(std::async(std::launch::async, [&] { return a1.Word(onB, Chain[0], aApi); }));
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    // Refused (not a word, or not a2's turn), but answered by a's own referee.
    const CallAnswer own = a2.Word(onA, "ـ", aApi);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms) << own.text;
    EXPECT_TRUE(own.code == static_cast<int>(ApiResponseCode::Success) ||
                own.code == static_cast<int>(ApiResponseCode::AccessDenied))
        << own.text;
    for (auto& call : stuck) {
        const CallAnswer answer = call.get();
        EXPECT_FALSE(answer.success) << answer.text;
        EXPECT_EQ(answer.code, static_cast<int>(ApiResponseCode::ClientNotFound)) << answer.text;
    }
    b.Kill();
    for (Player* p : {&a1, &a2}) {
        const auto end = p->Next(1002, 20000ms);
        ASSERT_TRUE(end) << p->id << " heard nothing of the end";
        EXPECT_EQ((*end)["Content"], p->id) << "the surviving side wins";
    }
    std::cerr << "both ends within "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       killed)
                     .count()
              << " ms of the freeze (keep-alive " << KeepAliveMs << " ms)" << std::endl;
    for (int64_t account : {202, 203, 205}) EXPECT_FALSE(a->Realtime().IsOnline(account)) << account;

    // Nothing stays locked: the dead node's queue entry is skipped, the survivors queue and play again.
    Player a3{aTcp, aApi, "127.0.0.7", 206};
    ASSERT_TRUE(a3.Queue(Classic).success);
    EXPECT_FALSE(a3.Next(1000, 300ms)) << "not paired with the dead node's player";
    const std::string again = QueuedMatch(a3, a1);
    ASSERT_FALSE(again.empty());
    StartReady(a3, a1, again);
}

// A node that dies is not listening any more: a call for its match fails as soon as Redis says nobody
// received it, not after the call time-out (2 s) and not only once its heartbeat lapses.
TEST(Cluster, ACallForADeadNodesMatchFailsAtOnce) {
    RedisProcess redis;
    auto a = StartNode(redis, 'a');
    ChildNode b(redis, 'b');
    const uint16_t aApi = a->host->RtcApiPort();
    Player a1{a->host->RtcPort(), aApi, "127.0.0.2", 301}, b1{b.rtcPort, b.apiPort, "127.0.0.3", 302};
    const std::string onB = QueuedMatch(a1, b1);
    ASSERT_EQ(onB[1], 'b');
    StartReady(a1, b1, onB);

    b.Kill();
    std::this_thread::sleep_for(100ms);  // Redis sees its connections close
    const auto asked = std::chrono::steady_clock::now();
    const CallAnswer answer = a1.Word(onB, Chain[0], aApi);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms) << answer.text;
    EXPECT_FALSE(answer.success) << answer.text;
    EXPECT_EQ(answer.code, static_cast<int>(ApiResponseCode::ClientNotFound)) << answer.text;
}

// Redis stops answering for a second (SIGSTOP) while two players duel on one node and others queue, leave
// the queue, connect, close and send datagrams naming another node's connections. Every word, the HTTP
// side's count and the UDP relay are answered while the calls that need Redis are still held up by it;
// once Redis answers again, each of those is carried out (none lost on the way).
TEST(Cluster, ARedisStallHoldsUpNoWord) {
    RedisProcess redis;
    auto a = StartNode(redis, 'a');
    const uint16_t rtc = a->host->RtcPort(), api = a->host->RtcApiPort(), udp = a->host->UdpPort();
    Player alice{rtc, api, "127.0.0.2", 401}, bob{rtc, api, "127.0.0.3", 402};
    Player carol{rtc, api, "127.0.0.4", 403};  // queued before, leaves the queue during the stall
    Player dave{rtc, api, "127.0.0.5", 404};   // queues during the stall
    Player erin{rtc, api, "127.0.0.6", 405};   // in the channel, closes during the stall
    const std::string gameId = QueuedMatch(alice, bob);
    auto [mover, other] = StartReady(alice, bob, gameId);
    ASSERT_TRUE(carol.Queue(Classic).success);
    const std::string channel = "str01";
    for (Player* p : {&alice, &bob, &erin})
        ASSERT_EQ(a->Realtime().Services().Subscribe(p->id, channel), ApiResponseCode::Success);
    UdpProbe udpAlice(udp, "127.0.0.2"), udpBob(udp, "127.0.0.3"), stranger(udp, "127.0.0.8");
    udpBob.Send(bob.id);  // the relay learns Bob's endpoint
    udpAlice.Send(alice.id + channel + "before");
    ASSERT_EQ(udpBob.Receive(), alice.id + channel + "before");

    redis.Pause();
    const auto paused = std::chrono::steady_clock::now();
    // However the test ends, Redis answers again before the calls below and the node are waited for.
    struct Resumed {
        explicit Resumed(RedisProcess& r) : redis(r) {}
        Resumed(const Resumed&) = delete;
        ~Resumed() { redis.Resume(); }
        RedisProcess& redis;
    };
    std::optional<Resumed> resumed;
    auto leaving = std::async(std::launch::async, [&] {
        return carol.Call("matchMaking", "removeFromQueue", {{"netId", carol.id}});
    });
    auto queueing = std::async(std::launch::async, [&] {
        return dave.Queue(0);  // the other queue than Carol's (BattleRoyal)
    });
    StreamProbe newcomer(rtc, "127.0.0.7");
    auto newcomerId = std::async(std::launch::async, [&] { return newcomer.ReadId(10000ms); });
    resumed.emplace(redis);
    for (int i = 0; i < 2000; ++i) stranger.Send("b" + std::string(4, static_cast<char>('a' + i % 26)));
    // Let the calls above reach the node and wait for Redis there (a word held up by one would show it).
    std::this_thread::sleep_for(100ms);

    erin.stream->Close();
    for (Player* p : {&alice, &bob}) {
        const auto left = p->Next(static_cast<int>(Issues::SubscriberLeaveChannel));
        ASSERT_TRUE(left) << "members on this node hear of a close at once";
        EXPECT_EQ((*left)["Id"], erin.id);
    }
    udpAlice.Send(alice.id + channel + "during");
    EXPECT_EQ(udpBob.Receive(), alice.id + channel + "during");
    for (size_t i = 0; i < 2; ++i) {
        Player& p = i == 0 ? *mover : *other;
        const auto answer = p.Word(gameId, Chain[i]);
        EXPECT_TRUE(answer.success) << answer.text;
        for (Player* seen : {mover, other}) {
            const auto word = seen->Next(1003);
            ASSERT_TRUE(word) << "word " << i;
            EXPECT_EQ((*word)["Content"]["word"], Chain[i]);
        }
    }
    const auto count = Http("GET", "http://127.0.0.1:" + std::to_string(api) + "/client/count");
    EXPECT_EQ(count.Code(), 1) << count.text;

    // All of that was answered while Redis was still stopped: what needs Redis has not been answered yet
    // (Redis's own time-out, 2 s, is far off).
    EXPECT_EQ(leaving.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(queueing.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(newcomerId.wait_for(0s), std::future_status::timeout) << "the id packet waits for Redis";
    std::this_thread::sleep_until(paused + 1000ms);
    resumed.reset();

    const auto left = leaving.get();
    EXPECT_TRUE(left.success) << "Carol was queued: " << left.text;
    EXPECT_TRUE(queueing.get().success);
    const std::string newId = newcomerId.get();
    ASSERT_EQ(newId.size(), 5u);
    // The duel goes on to its end (which clears the match's marks in Redis first).
    EXPECT_TRUE(mover->Word(gameId, Chain[2]).success);
    for (Player* p : {mover, other}) {
        const auto end = p->Next(1002);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)["Content"], mover->id);
    }

    Cluster::RedisConnection r(Cluster::RedisAddress::Parse(redis.Address()), 2000ms);
    const auto exists = [&](const std::string& key) { return r.Command({"EXISTS", key}).integer == 1; };
    EXPECT_TRUE(exists("brenvo:conn:" + newId)) << "the newcomer is shared";
    EXPECT_TRUE(exists("brenvo:qd:" + dave.id)) << "Dave waits in the shared queue";
    EXPECT_FALSE(exists("brenvo:qd:" + carol.id)) << "Carol left it";
    EXPECT_TRUE(WaitFor([&] { return !exists("brenvo:conn:" + erin.id); })) << "Erin's close reached Redis";
    EXPECT_TRUE(WaitFor([&] { return r.Command({"ZSCORE", "brenvo:chan:" + channel, erin.id}).IsNil(); }));
    EXPECT_FALSE(exists("brenvo:play:" + alice.id));
}

// Held seats on a cluster: two nodes sharing Redis. Bob queues second, so his node (b) hosts the match
// and records its result in its database.
class SeatAcrossNodes : public ::testing::Test {
protected:
    explicit SeatAcrossNodes(int graceMs = 20000) : graceMs_(graceMs) {}

    // Wins and losses of the account, as the host's database holds them.
    std::pair<int64_t, int64_t> Record(int64_t account) {
        Storage::Database db(HostDatabase());
        const auto record = Storage::RatingStore(db).RecordOf(account, 0);
        return {record.wins, record.losses};
    }
    // The player drops (FIN) and the opponent hears that its seat is held.
    void Drop(Player& p, Player& opponent) {
        const std::string oldId = p.id;
        p.stream->Close();
        const auto away = opponent.Next(1006);
        ASSERT_TRUE(away) << "the seat of " << oldId << " is not held";
        EXPECT_EQ((*away)["Content"]["Id"], oldId);
    }
    // Back on the node that the player was not on.
    void BackOnTheOtherNode(Player& p, const std::string& address) {
        HostedServer& other = p.apiPort == a->host->RtcApiPort() ? *b : *a;
        p.Reconnect(other.host->RtcPort(), other.host->RtcApiPort(), address);
    }
    CallAnswer Rejoin(Player& p) { return p.Call("game", "rejoinGame", {{"netId", p.id}}); }

    int graceMs_;
    RedisProcess redis;
    std::function<void(ServerOptions&)> tune_ = [this](ServerOptions& o) { o.game.seatGraceMs = graceMs_; };
    std::unique_ptr<HostedServer> a = StartNode(redis, 'a', 0, 0, tune_);
    std::unique_ptr<HostedServer> b = StartNode(redis, 'b', 0, 0, tune_);
    // Results count only for accounts that exist.
    int64_t aliceAccount_ = NewUser("alice"), bobAccount_ = NewUser("bob");
    Player alice{a->host->RtcPort(), a->host->RtcApiPort(), "127.0.0.2", aliceAccount_};
    Player bob{b->host->RtcPort(), b->host->RtcApiPort(), "127.0.0.3", bobAccount_};

private:
    std::string HostDatabase() const {
        return Storage::DatabaseLocation(b->dataDir, BrenvoTest::TestDatabaseSetting(b->dataDir));
    }
    int64_t NewUser(const std::string& name) {
        Storage::Database db(HostDatabase());
        int64_t id = 0;
        EXPECT_EQ(Storage::UserStore(db).Create({name, name, "", "", "", "", "x", "", 0}, 1, id),
                  Storage::CreateUserOutcome::Created);
        return id;
    }
};

struct SeatMove {
    const char* name;
    bool hostsPlayerDrops;  // the player of the match's node drops (its rejoin is forwarded there), or the
                            // other
};

class SeatMoves : public SeatAcrossNodes, public ::testing::WithParamInterface<SeatMove> {};

TEST_P(SeatMoves, APlayerBackOnTheOtherNodeTakesItsSeatAndPlaysOn) {
    const std::string gameId = QueuedMatch(alice, bob);
    ASSERT_EQ(gameId[1], 'b');
    auto [mover, other] = StartReady(alice, bob, gameId);
    ASSERT_TRUE(mover->Word(gameId, Chain[0], other->apiPort).success);
    for (Player* p : {mover, other}) {
        ASSERT_TRUE(p->Next(1003));
        ASSERT_TRUE(p->Next(1004));
    }
    Player& dropper = GetParam().hostsPlayerDrops ? bob : alice;
    Player& stayer = GetParam().hostsPlayerDrops ? alice : bob;
    const std::string oldId = dropper.id;
    const uint16_t oldNode = dropper.apiPort;
    ASSERT_NO_FATAL_FAILURE(Drop(dropper, stayer));
    ASSERT_NO_FATAL_FAILURE(BackOnTheOtherNode(dropper, "127.0.0.13"));
    ASSERT_NE(dropper.apiPort, oldNode);
    EXPECT_NE(dropper.id[0], oldId[0]) << "a connection of the other node";

    const auto answer = Rejoin(dropper);
    ASSERT_TRUE(answer.success) << answer.text;
    EXPECT_TRUE(answer.result.is_null()) << answer.text;
    const auto state = dropper.Next(1008);
    ASSERT_TRUE(state);
    const nlohmann::json& s = (*state)["Content"];
    EXPECT_EQ(s["matchId"], gameId);
    EXPECT_EQ(s["CurrentTurn"], other->id);
    ASSERT_EQ(s["words"].size(), 1u);
    EXPECT_EQ(s["words"][0]["word"], Chain[0]);
    EXPECT_EQ(s["words"][0]["senderId"], mover->id);
    const auto turn = dropper.Next(1004);
    ASSERT_TRUE(turn);
    EXPECT_EQ((*turn)["Content"]["CurrentTurn"], other->id);
    const auto back = stayer.Next(1007);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["Content"]["Id"], oldId);
    EXPECT_EQ((*back)["Content"]["NewId"], dropper.id);

    // Play goes on through both nodes to one end, recorded once.
    EXPECT_EQ(PlayChain(*mover, *other, gameId, 1), mover->id);
    EXPECT_EQ(Record(mover->account), (std::pair<int64_t, int64_t>{1, 0}));
    EXPECT_EQ(Record(other->account), (std::pair<int64_t, int64_t>{0, 1}));
    // No mark of the match is left behind: both queue and meet again.
    EXPECT_FALSE(QueuedMatch(alice, bob).empty());
}

INSTANTIATE_TEST_SUITE_P(Cluster, SeatMoves,
                         ::testing::Values(SeatMove{"TheHostsPlayerIsForwardedToItsSeat", true},
                                           SeatMove{"TheOtherNodesPlayerComesBackToTheHost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's player comes back on the other node and starts anew: the host gives its seat up at once.
TEST_F(SeatAcrossNodes, QueueingAfreshOnTheOtherNodeGivesTheHeldSeatUpAtOnce) {
    const std::string gameId = QueuedMatch(alice, bob);
    ASSERT_EQ(gameId[1], 'b');
    StartReady(alice, bob, gameId);
    ASSERT_NO_FATAL_FAILURE(Drop(bob, alice));
    ASSERT_NO_FATAL_FAILURE(BackOnTheOtherNode(bob, "127.0.0.13"));
    ASSERT_EQ(bob.id[0], 'a');

    const auto queued = bob.Queue(Classic);
    ASSERT_TRUE(queued.success) << queued.text;
    const auto end = alice.Next(1002);
    ASSERT_TRUE(end) << "the opponent waits out the grace";
    EXPECT_EQ((*end)["Content"], alice.id);
    EXPECT_EQ(Record(bob.account), (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_EQ(Record(alice.account), (std::pair<int64_t, int64_t>{1, 0}));

    // Bob still waits in the queue he joined: Alice meets him there, and they play that match out.
    const std::string next = QueuedMatch(bob, alice);
    ASSERT_FALSE(next.empty());
    EXPECT_NE(next, gameId);
    auto [mover, other] = StartReady(bob, alice, next);  // Bob queued first
    EXPECT_EQ(PlayChain(*mover, *other, next), mover->id);
    // The given-up match is recorded once on its host (the new one is recorded on its own host, a).
    EXPECT_EQ(Record(bob.account), (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_EQ(Record(alice.account), (std::pair<int64_t, int64_t>{1, 0}));
}

TEST_F(SeatAcrossNodes, NobodyGivesUpAnotherPlayersSeat) {
    const std::string gameId = QueuedMatch(alice, bob);
    ASSERT_EQ(gameId[1], 'b');
    StartReady(alice, bob, gameId);
    const std::string oldId = bob.id;
    ASSERT_NO_FATAL_FAILURE(Drop(bob, alice));
    ASSERT_NO_FATAL_FAILURE(BackOnTheOtherNode(bob, "127.0.0.13"));
    Player carol{a->host->RtcPort(), a->host->RtcApiPort(), "127.0.0.4", 104};

    // A node's call for a stream is checked on the host as a micro-service's caller is: the stream's
    // address (and token), and the seat is the one of the account that stream is linked to.
    ClusterLink* link = a->Realtime().Services().Cluster();
    ASSERT_NE(link, nullptr);
    const struct {
        const char* what;
        std::string stream, address;
        int status;
    } forged[] = {
        {"Bob's new stream, from Carol's address", bob.id, carol.address, 403},
        {"Bob's old stream", oldId, carol.address, 403},
        {"Carol's own stream: her account holds no seat", carol.id, carol.address, 204},
    };
    for (const auto& f : forged) {
        const auto answer = link->Forward('b', ModuleCall("giveUpSeat", f.stream, f.address, std::nullopt));
        ASSERT_TRUE(answer) << f.what;
        EXPECT_EQ(answer->status, f.status) << f.what;
    }
    // The public side knows no such path, on the host or on the other node.
    for (const uint16_t port : {b->host->RtcApiPort(), a->host->RtcApiPort()}) {
        const auto direct =
            Http("POST",
                 "http://127.0.0.1:" + std::to_string(port) + ModuleCallTarget + "giveUpSeat?netId=" + bob.id,
                 {}, carol.address);
        EXPECT_TRUE(direct.status == 404 || direct.status == 405) << direct.status << " " << direct.text;
    }
    // The seat is still Bob's.
    const auto rejoined = Rejoin(bob);
    ASSERT_TRUE(rejoined.success) << rejoined.text;
    EXPECT_TRUE(rejoined.result.is_null()) << rejoined.text;
    ASSERT_TRUE(bob.Next(1008));
    const auto back = alice.Next(1007);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["Content"]["NewId"], bob.id);
}

class SeatGraceOnCluster : public SeatAcrossNodes {
protected:
    SeatGraceOnCluster() : SeatAcrossNodes(300) {}
};

TEST_F(SeatGraceOnCluster, BackOnTheOtherNodeAfterTheGraceTheAbsentPlayerHasLost) {
    const std::string gameId = QueuedMatch(alice, bob);
    ASSERT_EQ(gameId[1], 'b');
    StartReady(alice, bob, gameId);
    ASSERT_NO_FATAL_FAILURE(Drop(bob, alice));
    const auto end = alice.Next(1002);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["Content"], alice.id);

    ASSERT_NO_FATAL_FAILURE(BackOnTheOtherNode(bob, "127.0.0.13"));
    const auto answer = Rejoin(bob);
    EXPECT_TRUE(answer.success) << answer.text;
    EXPECT_EQ(answer.result, "Ended");
    const auto told = bob.Next(1002);
    ASSERT_TRUE(told);
    EXPECT_EQ((*told)["Content"], alice.id);
    EXPECT_EQ(Record(bob.account), (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_EQ(Record(alice.account), (std::pair<int64_t, int64_t>{1, 0}));
    EXPECT_FALSE(Rejoin(bob).success) << "told once";
}

}  // namespace
}  // namespace BrenvoServer::Testing
