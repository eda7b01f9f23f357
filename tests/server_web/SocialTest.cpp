// Friends and the messenger: requests named by GUID and answered only by their target, friend lists,
// blocks and bans, private rooms, messages (paging, seen marks, unread counts, the send limit), and that
// a refused action leaves storage as it was.

#include <set>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Statement.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;
namespace Storage = BrenvoServer::Storage;

// Helpers act through the HTTP API as a client would, while Snapshot() and some tests open the
// server's storage directly. A test of a refusal takes a Snapshot() once its setup is done,
// provokes the refusal and expects the same text again.
class SocialTest : public WebServerTest {
protected:
    // The paging test sends 46 messages in one go, so the limit of 70 keeps it clear of a refusal.
    // A page of 20 splits its first 45 into 20, 20 and 5.
    json ExtraConfig() const override { return {{"messageSendLimit", 70}, {"messagePageSize", 20}}; }

    struct Player {
        std::string token;
        int64_t id = 0;
    };
    Player New(const std::string& name) {
        // The id stays 0 until MyId() has asked the server for it with the new token.
        Player p{NewPlayer(name), 0};
        p.id = MyId(p.token);
        return p;
    }

    // Returns the raw result, since many callers expect a refusal and check its status or code.
    HttpResult Ask(const Player& from, int64_t target) {
        return Call("POST", "/api/Friends/AddFriend", from.token, json{{"target", target}});
    }
    // Mode 1 accepts and mode 0 rejects; `id` is the request's GUID, not a player's id.
    HttpResult Answer(const Player& by, const std::string& id, int mode) {
        return Call("POST", "/api/Friends/AddFriend/Response", by.token, json{{"id", id}, {"mode", mode}});
    }
    // Mode 0 lists the requests made to the player, mode 1 those the player made.
    json Pending(const Player& p, int mode) {
        return Call("GET", "/api/Friends/AddFriend/PendingList/" + std::to_string(mode), p.token).Json();
    }
    // A set makes the comparison independent of the order in which the server lists friends.
    std::set<std::string> FriendNames(const Player& p, const std::string& path = "/api/Friends/List") {
        std::set<std::string> names;
        for (const auto& u : Call("GET", path, p.token).Json())
            names.insert(u["UserName"].get<std::string>());
        return names;
    }
    // The second player has to answer, because a request is answered only by its target. ASSERT_*
    // leaves just this helper, so after a failure the calling test still runs on.
    void MakeFriends(const Player& a, const Player& b) {
        const auto sent = Ask(a, b.id);
        ASSERT_EQ(sent.status, 200) << sent.body;
        ASSERT_EQ(Answer(b, sent.Json()["Id"], 1).status, 200);
    }
    // Creates the room, then looks up its id with a second call; the lookup gives 0 when the two
    // have no room. EXPECT_EQ is used because ASSERT_* can't stand in a function that returns a
    // value.
    int64_t Room(const Player& a, const Player& b) {
        EXPECT_EQ(
            Call("POST", "/api/Messenger/chatRooms/pv/create", a.token, json{{"targetUserId", b.id}}).status,
            200);
        return Call("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", a.token,
                    json{{"targetUserId", b.id}})
            .Json()["id"];
    }
    HttpResult Send(const Player& from, int64_t room, const std::string& text, int type = 1) {
        return Call("POST", "/api/Messenger/messages/send", from.token,
                    json{{"chatRoomId", room}, {"type", type}, {"content", text}});
    }
    // Pages count from 1. Order 0 puts the oldest message of the page first, order 1 the newest.
    json Page(const Player& p, int64_t room, int page, int order) {
        return Call("GET",
                    "/api/Messenger/messages/get/chatRoom/" + std::to_string(room) +
                        "?page=" + std::to_string(page) + "&order=" + std::to_string(order),
                    p.token)
            .Json();
    }
    int Unseen(const Player& p) {
        return Call("GET", "/api/Messenger/chatRooms/noSeenCount", p.token).Json()["count"];
    }

    // Everything the social paths store, as text, to show that a refusal changed nothing.
    std::string Snapshot() {
        // A second Storage over the running server's data folder. TestDatabaseSetting() returns
        // the schema already named in the folder's marker file, so on PostgreSQL too this reads
        // the server's own tables.
        Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        auto lock = storage.db.Lock();
        std::string out;
        // Every query has an ORDER BY, as two snapshots of equal data must be equal text.
        for (const char* sql :
             {"SELECT id || ',' || applicant_id || ',' || target_id FROM friend_requests ORDER BY id",
              "SELECT user_id || ',' || friend_id FROM friendships ORDER BY user_id, friend_id",
              "SELECT blocker_id || ',' || blocked_id FROM blocks ORDER BY blocker_id, blocked_id",
              "SELECT id || ',' || first_id || ',' || second_id FROM chat_rooms ORDER BY id",
              "SELECT room_id || ',' || user_id || ',' || last_seen_id FROM chat_members ORDER BY room_id, "
              "user_id",
              "SELECT id || ',' || room_id || ',' || sender_id || ',' || content FROM chat_messages ORDER BY "
              "id"}) {
            auto s = storage.db.Prepare(sql);
            std::string rows;
            while (s.Step()) rows += (rows.empty() ? "" : ";") + s.Text(0);
            // Each table gives one line, "-" when it is empty. Two friendships between players 1
            // and 2 read "1,2;2,1".
            out += (rows.empty() ? std::string("-") : rows) + "\n";
        }
        return out;
    }
};

TEST_F(SocialTest, ARequestIsAnsweredByItsTargetAndMakesBothFriends) {
    const Player a = New("alice"), b = New("bob"), c = New("carol");
    const auto sent = Ask(a, b.id);
    ASSERT_EQ(sent.status, 200) << sent.body;
    const std::string id = sent.Json()["Id"];
    // The id must parse as a GUID, the form in which the answer route takes it back.
    EXPECT_TRUE(Storage::FriendStore::NormaliseGuid(id).has_value()) << id;

    // One request is seen from both ends: incoming for bob, outgoing for alice, and not incoming
    // for alice.
    const json incoming = Pending(b, 0);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0]["Id"], id);
    EXPECT_EQ(incoming[0]["ApplicantId"], a.id);
    EXPECT_EQ(incoming[0]["Applicant"]["UserName"], "alice");
    EXPECT_EQ(incoming[0]["Target"]["UserName"], "bob");
    EXPECT_EQ(Pending(a, 1).size(), 1u);
    EXPECT_TRUE(Pending(a, 0).empty());
    EXPECT_EQ(Call("GET", "/api/Friends/AddFriend/PendingList/2", a.token).status, 400);

    // Nobody but the target answers: to the applicant and to a third player the request does not exist.
    const std::string before = Snapshot();
    // The applicant and the stranger get the same code, 204, that an id without a request gets, so
    // the answer doesn't reveal that the request exists. 204 is the ResultCode in the body, not
    // the HTTP status.
    for (const Player* other : {&a, &c}) {
        const auto refused = Answer(*other, id, 1);
        EXPECT_EQ(refused.ResultCode(), 204) << refused.body;
    }
    EXPECT_EQ(Snapshot(), before);

    // The id is taken whatever its letter case.
    std::string upper = id;
    // std::toupper is undefined for negative values, hence the cast to unsigned char first.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(Answer(b, upper, 1).status, 200);
    // One answer makes the friendship visible in both lists.
    EXPECT_EQ(FriendNames(a), std::set<std::string>{"bob"});
    EXPECT_EQ(FriendNames(b), std::set<std::string>{"alice"});
    EXPECT_EQ(Call("GET", "/api/Friends/check/myFriend/" + std::to_string(b.id), a.token).Json()["result"],
              true);
    EXPECT_EQ(Call("GET", "/api/Friends/check/myFriend/" + std::to_string(c.id), a.token).Json()["result"],
              false);
    EXPECT_TRUE(Pending(b, 0).empty());
    // Answering removes the request, so the same id is now unknown even to its target.
    EXPECT_EQ(Answer(b, id, 1).ResultCode(), 204) << "answered once";

    // A rejected request leaves no friendship.
    const std::string second = Ask(c, a.id).Json()["Id"];
    ASSERT_EQ(Answer(a, second, 0).status, 200);
    EXPECT_EQ(FriendNames(a), std::set<std::string>{"bob"});
    EXPECT_TRUE(Pending(a, 0).empty());
}

TEST_F(SocialTest, RefusedRequestsCarryTheirResultCodeAndChangeNothing) {
    const Player a = New("alice"), b = New("bob"), d = New("dave"), e = New("erin"), f = New("frank"),
                 g = New("gina");
    MakeFriends(a, g);
    // This open request serves two cases below: alice asking bob again, and bob asking alice.
    ASSERT_EQ(Ask(a, b.id).status, 200);
    {
        // The ban and the blocks are written straight to storage. They must be in place before the
        // snapshot, or they would show up as changes.
        Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.users.SetBanned(d.id, true, 1);
        storage.friends.Block(a.id, e.id, 1);
        storage.friends.Block(f.id, a.id, 1);
    }
    struct Case {
        const char* name;
        // -1 marks the one case where bob asks alice; in all others alice asks this id.
        int64_t target;
        long status;
        // Expected ResultCode. The -1 of "myself" is a value the body must really carry, since
        // ResultCode() returns 0 when there is none.
        int code;
    };
    const Case cases[] = {
        {"asked twice", b.id, 409, 201},     {"the other asked first", -1, 409, 201},
        {"already friends", g.id, 409, 201}, {"no such player", 987654, 404, 104},
        {"banned player", d.id, 403, 107},   {"blocked by me", e.id, 403, 202},
        {"has blocked me", f.id, 403, 203},  {"myself", a.id, 400, -1},
    };
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = c.target == -1 ? Ask(b, a.id) : Ask(a, c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.ResultCode(), c.code);
    }
    // A string, a missing field, zero and a fraction: the target must be a positive JSON integer
    // and is not converted from anything else.
    for (const auto& bad :
         {json{{"target", "2"}}, json::object(), json{{"target", 0}}, json{{"target", 1.5}}})
        EXPECT_EQ(Call("POST", "/api/Friends/AddFriend", a.token, bad).status, 400) << bad.dump();
    // In turn: an id that is no GUID, a missing mode, and a mode other than 0 or 1.
    for (const auto& bad :
         {json{{"id", "not-a-guid"}, {"mode", 1}}, json{{"id", "00000000-0000-0000-0000-000000000000"}},
          json{{"id", "00000000-0000-0000-0000-000000000000"}, {"mode", 2}}})
        EXPECT_EQ(Call("POST", "/api/Friends/AddFriend/Response", b.token, bad).status, 400) << bad.dump();
    // With a well-formed id and a valid mode the body passes the checks above, and the lookup then
    // finds no request.
    EXPECT_EQ(Answer(b, "00000000-0000-0000-0000-000000000000", 1).ResultCode(), 204);
    // Covers the malformed bodies as well as the table of cases.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SocialTest, ABlockEndsTheFriendshipAndTheRequestsBetweenTheTwoBothWays) {
    const Player a = New("alice"), b = New("bob"), c = New("carol"), d = New("dave"), e = New("erin");
    MakeFriends(a, b);
    MakeFriends(a, e);
    // Requests in each direction to and from alice, plus one between carol and erin that no block
    // may touch.
    ASSERT_EQ(Ask(c, a.id).status, 200);
    ASSERT_EQ(Ask(a, d.id).status, 200);
    ASSERT_EQ(Ask(c, e.id).status, 200);
    Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    storage.friends.Block(a.id, b.id, 1);  // a friend
    storage.friends.Block(a.id, c.id, 1);  // one who asked alice
    storage.friends.Block(d.id, a.id, 1);  // one alice asked
    EXPECT_TRUE(storage.friends.HasBlocked(a.id, b.id));
    // The block itself has a direction, though its effects on friendship and requests go both
    // ways.
    EXPECT_FALSE(storage.friends.HasBlocked(b.id, a.id));

    // Erin stays: a block ends only the friendship of the two it names.
    EXPECT_EQ(FriendNames(a), std::set<std::string>{"erin"});
    EXPECT_TRUE(FriendNames(b).empty());
    EXPECT_FALSE(storage.friends.AreFriends(b.id, a.id));
    EXPECT_TRUE(Pending(a, 0).empty());
    EXPECT_TRUE(Pending(a, 1).empty());
    EXPECT_TRUE(Pending(d, 0).empty());
    EXPECT_EQ(Pending(e, 0).size(), 1u) << "a request between two others stays";
    // 203 tells the applicant that the target has blocked them; 202 would mean that the applicant
    // did the blocking.
    EXPECT_EQ(Ask(b, a.id).ResultCode(), 203);

    // Lifting the block brings back neither the friendship nor the requests.
    storage.friends.Unblock(a.id, b.id);
    EXPECT_FALSE(storage.friends.HasBlocked(a.id, b.id));
    EXPECT_EQ(FriendNames(a), std::set<std::string>{"erin"});
    // Only bob's block was lifted, and his new request is taken like a first one.
    EXPECT_EQ(Ask(b, a.id).status, 200);
}

TEST_F(SocialTest, OnlyTheTwoMembersReadWriteOrMarkARoom) {
    const Player a = New("alice"), b = New("bob"), c = New("carol");
    MakeFriends(a, b);
    // Before a room exists the lookup answers id 0 rather than an error.
    EXPECT_EQ(
        Call("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", a.token, json{{"targetUserId", b.id}})
            .Json()["id"],
        0);
    const int64_t room = Room(a, b);
    ASSERT_GT(room, 0);
    // The pair has one room whichever side asks. That is also why bob's attempt to create it below
    // is refused with 401.
    EXPECT_EQ(
        Call("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", b.token, json{{"targetUserId", a.id}})
            .Json()["id"],
        room);
    const auto twice =
        Call("POST", "/api/Messenger/chatRooms/pv/create", b.token, json{{"targetUserId", a.id}});
    EXPECT_EQ(twice.ResultCode(), 401);
    // Gives the room a message, so that a stranger's read has something to be refused.
    ASSERT_EQ(Send(a, room, "salam").status, 200);

    const std::string before = Snapshot();
    const std::string roomPath =
        "/api/Messenger/messages/get/chatRoom/" + std::to_string(room) + "?page=1&order=0";
    const auto read = Call("GET", roomPath, c.token);
    EXPECT_EQ(read.ResultCode(), 402) << read.body;
    EXPECT_EQ(Send(c, room, "intruder").ResultCode(), 402);
    EXPECT_EQ(
        Call("PUT", "/api/Messenger/messages/seenAll", c.token, json{{"chatRoomId", room}}).ResultCode(),
        402);
    // A room id that doesn't exist gets the same 402 as a room the player is not in, so ids can't
    // be probed.
    EXPECT_EQ(Send(a, room + 100, "nowhere").ResultCode(), 402);
    // Here 401 is the HTTP status; the 401 for a second room above was a ResultCode.
    EXPECT_EQ(Call("GET", roomPath).status, 401) << "no token";
    EXPECT_TRUE(Call("GET", "/api/Messenger/chatRooms/pv/list", c.token).Json().empty());
    EXPECT_EQ(Unseen(c), 0);
    EXPECT_EQ(Snapshot(), before);

    // A block either way closes the room for writing and refuses a new one.
    {
        Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.friends.Block(b.id, a.id, 1);
    }
    // The block has added a row, so the earlier snapshot no longer serves.
    const std::string blocked = Snapshot();
    // The block was made by bob alone, yet neither side can write.
    EXPECT_EQ(Send(a, room, "are you there?").ResultCode(), 403);
    EXPECT_EQ(Send(b, room, "bye").ResultCode(), 403);
    EXPECT_EQ(
        Call("POST", "/api/Messenger/chatRooms/pv/create", c.token, json{{"targetUserId", c.id}}).status,
        400);
    EXPECT_EQ(Snapshot(), blocked);
}

TEST_F(SocialTest, MessagesArePagedFromTheNewestAndCountedUntilSeen) {
    const Player a = New("alice"), b = New("bob");
    // The two were never made friends: a private room doesn't need a friendship.
    const int64_t room = Room(a, b);
    // Every third message comes from bob, so alice sends 30 and bob 15. The texts run from "m1" to
    // "m45".
    for (int i = 1; i <= 45; ++i)
        ASSERT_EQ(Send(i % 3 ? a : b, room, std::to_string(i).insert(0, 1, 'm')).status, 200);
    // A player's own messages don't count as unseen, so each sees the other's total.
    EXPECT_EQ(Unseen(b), 30);
    EXPECT_EQ(Unseen(a), 15);

    const auto list = Call("GET", "/api/Messenger/chatRooms/pv/list", b.token).Json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["Id"], room);
    EXPECT_EQ(list[0]["Member"]["MemberId"], a.id);
    EXPECT_EQ(list[0]["Member"]["UserName"], "alice");
    EXPECT_EQ(list[0]["NoSeenMessagesCount"], 30);

    // Page 1 holds the newest 20; ascending puts them oldest first, ready to show newest at the bottom.
    const json asc = Page(b, room, 1, 0);
    // Messages 26 to 45. As 45 is divisible by 3, the last is bob's own; 26 is not, so the first
    // is alice's.
    ASSERT_EQ(asc.size(), 20u);
    EXPECT_EQ(asc.front()["Content"], "m26");
    EXPECT_EQ(asc.back()["Content"], "m45");
    EXPECT_EQ(asc.back()["Sender"]["UserName"], "bob");
    EXPECT_EQ(asc.back()["Sender"]["IsMe"], true);
    EXPECT_EQ(asc.front()["Sender"]["IsMe"], false);
    EXPECT_EQ(asc.front()["Type"], 1);
    // The order turns the messages round within the page; page 1 is the newest 20 either way.
    const json desc = Page(b, room, 1, 1);
    EXPECT_EQ(desc.front()["Content"], "m45");
    // Two full pages take 40 of the 45, leaving m1 to m5 for the third.
    const json third = Page(b, room, 3, 0);
    ASSERT_EQ(third.size(), 5u);
    EXPECT_EQ(third.front()["Content"], "m1");
    // A page past the end is an empty list, while a page below 1 or not a number is an error.
    EXPECT_TRUE(Page(b, room, 4, 0).empty());
    for (const char* bad : {"?page=0", "?page=x", "?order=2", "?page=-1"})
        EXPECT_EQ(
            Call("GET", "/api/Messenger/messages/get/chatRoom/" + std::to_string(room) + bad, b.token).status,
            400)
            << bad;
    EXPECT_EQ(Unseen(b), 30) << "reading marks nothing";

    ASSERT_EQ(Call("PUT", "/api/Messenger/messages/seenAll", b.token, json{{"chatRoomId", room}}).status,
              200);
    EXPECT_EQ(Unseen(b), 0);
    // Seen marks belong to each member: bob marking the room leaves alice's count alone.
    EXPECT_EQ(Unseen(a), 15);
    // The mark covers the messages present when it was set, so a later one counts again.
    ASSERT_EQ(Send(a, room, "one more").status, 200);
    EXPECT_EQ(Unseen(b), 1);
}

TEST_F(SocialTest, ContentIsPlainTextOfBoundedLength) {
    const Player a = New("alice"), b = New("bob");
    const int64_t room = Room(a, b);
    // Each letter takes two bytes in UTF-8, so this is 300 characters in 600 bytes; it passes only
    // if the limit counts characters.
    const std::string persian300 = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "\xD8\xB3";  // س
        return s;
    }();
    struct Case {
        const char* name;
        std::string sent;
        int type;
        std::optional<std::string> stored;  // none: refused
    };
    // Stripping takes single characters, not whole escape sequences: ESC goes but its "[31m" stays
    // as text. Carriage return, tab, DEL and U+0085 go too, while the line feed is kept. The
    // emptiness check comes after stripping, so controls and blanks alone are refused. The
    // literals are split because a \x escape swallows every hex digit that follows: "\x01" joined
    // to "b" would be read as \x01b.
    const Case cases[] = {
        {"mixed text", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 hello 123", 1,
         "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 hello 123"},
        {"controls removed",
         "a\x01"
         "b\x1B[31mc\x7F"
         "d\r\n\te\xC2\x85"
         "f",
         1, "ab[31mcd\nef"},
        {"bidi controls removed",
         "\xE2\x80\xAE"
         "abc\xE2\x81\xA6"
         "d\xE2\x81\xA9 \xE2\x80\x8F"
         "e",
         1, "abcd e"},  // the right-to-left mark (U+200F) too
        {"only bidi controls", "\xE2\x80\xAB \xE2\x80\xAC", 1, std::nullopt},
        {"markup kept as text", "<b>bold</b>", 1, "<b>bold</b>"},
        {"300 characters", persian300, 1, persian300},
        {"301 characters", persian300 + "x", 1, std::nullopt},
        {"only controls and blanks", "\x01 \n \x02", 1, std::nullopt},
        {"empty", "", 1, std::nullopt},
        {"markup type", "<b>x</b>", 2, std::nullopt},
        {"json type", "{}", 3, std::nullopt},
        {"unknown type", "x", 7, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since the accepted ones add messages to the same room.
        const std::string before = Snapshot();
        const auto answer = Send(a, room, c.sent, c.type);
        if (!c.stored) {
            EXPECT_EQ(answer.status, 400) << answer.body;
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        ASSERT_EQ(answer.status, 200) << answer.body;
        // Order 1 puts the newest first, so element 0 is the message just sent.
        EXPECT_EQ(Page(b, room, 1, 1)[0]["Content"], *c.stored);
    }
    const std::string before = Snapshot();
    // Written as raw text because the JSON library refuses to serialise invalid UTF-8. The first
    // body is sound JSON apart from the bytes FF FE, which never occur in UTF-8; the second is cut
    // short.
    for (const std::string& body :
         {"{\"chatRoomId\":" + std::to_string(room) + ",\"type\":1,\"content\":\"\xFF\xFE\"}",
          std::string("{\"chatRoomId\":1,")})
        EXPECT_EQ(Call("POST", "/api/Messenger/messages/send", a.token, body).status, 400) << body;
    EXPECT_EQ(Snapshot(), before);
}

// Reuses the helpers with a limit small enough to reach. The window of an hour keeps the first
// messages from expiring while the test runs.
class SendLimitTest : public SocialTest {
protected:
    json ExtraConfig() const override {
        return {{"messageSendLimit", 3}, {"messageSendWindowSeconds", 3600}};
    }
};

TEST_F(SendLimitTest, TheSendLimitCountsOverAllRoomsAndRefusesWithoutStoring) {
    const Player a = New("alice"), b = New("bob"), c = New("carol");
    // Two rooms with the same sender tell a limit per sender from a limit per room.
    const int64_t ab = Room(a, b), ac = Room(a, c);
    EXPECT_EQ(Send(a, ab, "1").status, 200);
    EXPECT_EQ(Send(a, ac, "2").status, 200);
    EXPECT_EQ(Send(a, ab, "3").status, 200);
    const std::string before = Snapshot();
    // The room with carol holds just one message, so a count per room would let this one through.
    // The refusal's 404 is a ResultCode.
    const auto limited = Send(a, ac, "4");
    EXPECT_EQ(limited.ResultCode(), 404) << limited.body;
    EXPECT_EQ(Snapshot(), before);
    // Bob has sent nothing yet, and alice's messages in their shared room don't use up his
    // allowance.
    EXPECT_EQ(Send(b, ab, "the other side is not limited").status, 200);
}

}  // namespace
}  // namespace BrenvoTest
