// The friends and messenger requests: against our web service for the whole road of two players
// (request, accept, lists, room, messages, unread counts), and against scripted answers for the status
// mappings, the log lines and the exact request shapes.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/FriendsApiRequests.h"
#include "api/ApiRequests/MessengerRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/Library/Extensions/JsonExtensions.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::FriendsApiRequests;
using ApiRequests::MessengerRequests;
using ApiRequests::UserApiRequests;
using Enums::AddFriendRequestStatus;
using Enums::CreatePrivateChatRoomStatus;
using Enums::MessageType;
using Enums::OrderByMode;
using Enums::SendMessageStatus;

namespace {

using Lines = std::vector<std::string>;

// Friend and messenger calls are awaited one at a time and their results compared, either with a
// live server or with fixed replies. Against the live server, As switches the single client
// between players by dropping its token and logging in again, so the player named last is the
// sender of what follows. Respond points the same client at a scripted responder instead, which
// also records the requests. The fixture's log is shared by both ways, so tests that check its
// lines clear it first and drain it with TakeLines.
class SocialApiTest : public ApiTest::ApiFixture {
protected:
    // Signs up (once) and logs in as `name`; answers the account id.
    int64_t As(const std::string& name) {
        // Session state and token belong to the whole process, so the previous player's are
        // dropped before the next login.
        UserApiRequests::ResetForTests();
        Library::EncyptionPrefs::DeleteEncryptedData(Library::EncyptionPrefs::TokenKey);
        // Login comes first because a player may be named twice, as bob is. The password has to be
        // the one NewPlayer registers with, or the return to bob would fall through to a second
        // sign-up.
        if (Await(UserApiRequests::LoginUser(name, "secret-pass-1")) != Enums::LoginResult::Success)
            NewPlayer(name);
        return Await(UserApiRequests::GetMyId());
    }
    // Starts a new responder with an empty record; to change the replies and keep what was
    // recorded, call SetReplies on the current one.
    void Respond(std::vector<ApiTest::ScriptedReply> replies) {
        responder = std::make_unique<ApiTest::ScriptedResponder>(std::move(replies));
        UseUrl(responder->Url());
        // Nobody logs in against scripted replies, so a token is stored by hand; the request shape
        // test expects an authorization header.
        Library::EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("tok"));
    }
    // Empties the log as it reads it, so the next check sees just the lines written since.
    Lines TakeLines() {
        auto lines = log.Lines();
        log.Clear();
        return lines;
    }
    // Kept as a member so that it goes on answering after Respond returns and its record can be
    // read at the end of the test.
    std::unique_ptr<ApiTest::ScriptedResponder> responder;
};

TEST_F(SocialApiTest, TwoPlayersBefriendEachOtherAndChat) {
    // Bob is created first because his id is the target of alice's request, and alice second
    // because she has to be the one logged in.
    const int64_t bob = As("bob");
    const int64_t alice = As("alice");
    EXPECT_EQ(Await(FriendsApiRequests::SendAddFriendRequest(bob)), AddFriendRequestStatus::Success);
    EXPECT_EQ(Await(FriendsApiRequests::SendAddFriendRequest(bob)), AddFriendRequestStatus::RequestExists);
    EXPECT_EQ(Await(FriendsApiRequests::SendAddFriendRequest(987654)), AddFriendRequestStatus::UserNotFound);
    const auto sent = Await(FriendsApiRequests::GetMySentRequests());
    // One entry after three attempts: the duplicate and the request to an unknown id left nothing
    // behind.
    ASSERT_TRUE(sent && sent->size() == 1);
    EXPECT_EQ((*sent)[0].TargetId, bob);

    As("bob");
    const auto pending = Await(FriendsApiRequests::GetPendingRequests());
    ASSERT_TRUE(pending && pending->size() == 1);
    const auto& request = (*pending)[0];
    // A GUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(request.Id.size(), 36u);
    ASSERT_TRUE(request.Applicant.has_value());
    EXPECT_EQ(request.Applicant->UserName, "alice");
    EXPECT_EQ(request.ApplicantId, alice);
    EXPECT_EQ(Await(FriendsApiRequests::AcceptAddFriendRequest(request)), AddFriendRequestStatus::Success);
    // Accepting uses the request up, so the same one cannot be answered twice.
    EXPECT_EQ(Await(FriendsApiRequests::AcceptAddFriendRequest(request)),
              AddFriendRequestStatus::RequestNotFound);
    const auto friends = Await(FriendsApiRequests::GetMyFriends());
    ASSERT_TRUE(friends && friends->size() == 1);
    EXPECT_EQ((*friends)[0].UserName, "alice");
    EXPECT_FALSE((*friends)[0].IsOnline) << "no realtime server in this process";
    EXPECT_TRUE(Await(FriendsApiRequests::GetMyOnlineFriends())->empty());
    EXPECT_TRUE(Await(FriendsApiRequests::CheckIsMyFriend(alice)));

    // 0 says that the two have no room yet; a failed call gives -1 instead, as
    // MessengerFailuresGiveTheirValues shows.
    EXPECT_EQ(Await(MessengerRequests::GetChatRoomIdWithAnotherUser(alice)), 0);
    EXPECT_EQ(Await(MessengerRequests::CreatePrivateRoom(alice)), CreatePrivateChatRoomStatus::Success);
    EXPECT_EQ(Await(MessengerRequests::CreatePrivateRoom(alice)),
              CreatePrivateChatRoomStatus::YouHaveAPrivateChatWithTarget);
    const int64_t room = Await(MessengerRequests::GetChatRoomIdWithAnotherUser(alice));
    ASSERT_GT(room, 0);
    // 25 messages make one full page of 20 and a second page of 5, which the paging checks below
    // rely on. ASSERT stops at the first failed send, since later counts would be wrong anyway.
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(Await(MessengerRequests::SendMessage(room, MessageType::Text, "msg " + std::to_string(i))),
                  SendMessageStatus::Success);
    EXPECT_EQ(Await(MessengerRequests::SendMessage(room + 50, MessageType::Text, "x")),
              SendMessageStatus::ChatRoomNotFound);

    As("alice");
    EXPECT_EQ(Await(MessengerRequests::GetCountOfAllOfNoSeenMessages()), 25);
    const auto rooms = Await(MessengerRequests::GetPrivateChatRooms());
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].Member.UserName, "bob");
    EXPECT_EQ(rooms[0].Member.MemberId, bob);
    EXPECT_EQ(rooms[0].NoSeenMessagesCount, 25);
    // Pages are cut from the newest message backwards, and the order applies inside a page. Page 1
    // holds messages 6 to 25, so ascending order ends with "msg 25"; page 2 holds 1 to 5, so
    // descending order starts with "msg 5".
    const auto page1 = Await(MessengerRequests::GetChatRoomMessages(room, 1, OrderByMode::Asc));
    ASSERT_EQ(page1.size(), 20u);
    EXPECT_EQ(page1.back().Content, "msg 25");
    EXPECT_FALSE(page1.back().Sender.IsMe);
    EXPECT_EQ(page1.back().Sender.UserName, "bob");
    const auto page2 = Await(MessengerRequests::GetChatRoomMessages(room, 2, OrderByMode::Desc));
    ASSERT_EQ(page2.size(), 5u);
    EXPECT_EQ(page2.front().Content, "msg 5");
    // A page past the end is empty, the same value a failed call gives.
    EXPECT_TRUE(Await(MessengerRequests::GetChatRoomMessages(room, 3, OrderByMode::Asc)).empty());
    EXPECT_EQ(Await(MessengerRequests::SeenAllMessagesInRoom(room)), Enums::SeenMessageStatus::Success);
    EXPECT_EQ(Await(MessengerRequests::GetCountOfAllOfNoSeenMessages()), 0);

    // Carol is no member: the room is not hers to read, write or mark.
    As("carol");
    EXPECT_TRUE(Await(MessengerRequests::GetChatRoomMessages(room, 1, OrderByMode::Asc)).empty());
    // An outsider gets the same answer as for a room that does not exist.
    EXPECT_EQ(Await(MessengerRequests::SendMessage(room, MessageType::Text, "hi")),
              SendMessageStatus::ChatRoomNotFound);
    EXPECT_EQ(Await(MessengerRequests::SeenAllMessagesInRoom(room)), Enums::SeenMessageStatus::Failed);
}

TEST_F(SocialApiTest, FriendRequestFailuresMapByResultCode) {
    // The same result code can mean different things to the sender of a request and to the one
    // answering it, hence two expectations for each code.
    struct Case {
        int code;
        AddFriendRequestStatus whenSending, whenAnswering;
    };
    // 204 is the row where the two differ: answering maps it to RequestNotFound, while sending has
    // no meaning for it and falls back to Failed. 402 is a code that neither call maps.
    const Case cases[] = {
        {104, AddFriendRequestStatus::UserNotFound, AddFriendRequestStatus::UserNotFound},
        {107, AddFriendRequestStatus::UserWasBanned, AddFriendRequestStatus::UserWasBanned},
        {201, AddFriendRequestStatus::RequestExists, AddFriendRequestStatus::RequestExists},
        {202, AddFriendRequestStatus::YouBlockedTargetUser, AddFriendRequestStatus::YouBlockedTargetUser},
        {203, AddFriendRequestStatus::UserWasBlockedYou, AddFriendRequestStatus::UserWasBlockedYou},
        {204, AddFriendRequestStatus::Failed, AddFriendRequestStatus::RequestNotFound},
        {402, AddFriendRequestStatus::Failed, AddFriendRequestStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // For 104 the body becomes {"ResultCode":104}. The single reply repeats, so it serves both
        // the send and the reject below.
        Respond({{409, R"({"ResultCode":)" + std::to_string(c.code) + "}"}});
        log.Clear();
        EXPECT_EQ(Await(FriendsApiRequests::SendAddFriendRequest(5)), c.whenSending);
        const Lines sendLines = TakeLines();
        EXPECT_EQ(Await(FriendsApiRequests::RejectAddFriendRequest(std::string("g"))), c.whenAnswering);
        const Lines answerLines = TakeLines();
        // Lines are logged just for results that end as Failed. With 204 the send therefore writes
        // to the log and the reject stays silent; with 104 both are silent.
        EXPECT_EQ(sendLines.empty(), c.whenSending != AddFriendRequestStatus::Failed);
        EXPECT_EQ(answerLines.empty(), c.whenAnswering != AddFriendRequestStatus::Failed);
    }
    Respond({{409, R"({"ResultCode":204})"}});
    log.Clear();
    Await(FriendsApiRequests::SendAddFriendRequest(5));
    // The reply carries a code and no message, and the message line then repeats the code's name.
    EXPECT_EQ(TakeLines(), (Lines{"[SendAddFriendRequest] Error Code: AddFriendRequestNotFound",
                                  "[SendAddFriendRequest] Error Message: AddFriendRequestNotFound"}));
    // Without a result code in the body, the log shows the HTTP status and the raw response, which
    // is empty here.
    Respond({{500, ""}});
    log.Clear();
    EXPECT_EQ(Await(FriendsApiRequests::AcceptAddFriendRequest(std::string("g"))),
              AddFriendRequestStatus::Failed);
    EXPECT_EQ(TakeLines(), (Lines{"[ResponseToAddFriendRequest] HttpStatusCode: InternalServerError",
                                  "[ResponseToAddFriendRequest] Response: "}));
}

TEST_F(SocialApiTest, MessengerFailuresGiveTheirValues) {
    // This one reply answers all nine calls below. A count of 0 or an empty room list looks the
    // same as a real empty result, whereas the room id gives -1 and the friend list gives nullopt.
    Respond({{500, ""}});
    log.Clear();
    EXPECT_EQ(Await(MessengerRequests::GetCountOfAllOfNoSeenMessages()), 0);
    EXPECT_TRUE(Await(MessengerRequests::GetPrivateChatRooms()).empty());
    EXPECT_EQ(Await(MessengerRequests::GetChatRoomIdWithAnotherUser(3)), -1);
    EXPECT_EQ(Await(MessengerRequests::CreatePrivateRoom(3)), CreatePrivateChatRoomStatus::Failed);
    EXPECT_EQ(Await(MessengerRequests::SeenAllMessagesInRoom(3)), Enums::SeenMessageStatus::Failed);
    EXPECT_EQ(Await(MessengerRequests::SendMessage(3, MessageType::Text, "x")), SendMessageStatus::Failed);
    EXPECT_TRUE(Await(MessengerRequests::GetChatRoomMessages(3, 1, OrderByMode::Asc)).empty());
    EXPECT_EQ(Await(FriendsApiRequests::GetMyFriends()), std::nullopt);
    EXPECT_FALSE(Await(FriendsApiRequests::CheckIsMyFriend(3)));
    const Lines lines = TakeLines();
    // Each label is searched for in the whole log, so the order of the lines and any further lines
    // do not matter.
    for (const char* label : {"GetCountOfAllOfNoSeenMessages", "GetPrivateChatRooms",
                              "GetChatRoomIdWithAnotherUser", "CreatePrivateRoom", "SeenAllMessagesInRoom",
                              "SendMessage", "GetChatRoomMessages", "GetMyFriends", "CheckIsMyFriend"}) {
        const std::string first = std::string("[") + label + "] HttpStatusCode: InternalServerError";
        EXPECT_NE(std::find(lines.begin(), lines.end(), first), lines.end()) << label;
    }

    struct Case {
        int code;
        SendMessageStatus send;
        CreatePrivateChatRoomStatus create;
    };
    // Each code means something to one of the two calls at most: 402 and 404 are mapped by
    // sending, 401 and 403 by creating, and the other call answers Failed.
    for (const Case& c :
         {Case{402, SendMessageStatus::ChatRoomNotFound, CreatePrivateChatRoomStatus::Failed},
          Case{404, SendMessageStatus::HaveLimitOnSendMessage, CreatePrivateChatRoomStatus::Failed},
          Case{401, SendMessageStatus::Failed, CreatePrivateChatRoomStatus::YouHaveAPrivateChatWithTarget},
          Case{403, SendMessageStatus::Failed,
               CreatePrivateChatRoomStatus::CurrentUserHaventAccessToSelectedChatRoom}}) {
        SCOPED_TRACE(c.code);
        Respond({{400, R"({"ResultCode":)" + std::to_string(c.code) + "}"}});
        EXPECT_EQ(Await(MessengerRequests::SendMessage(1, MessageType::Text, "x")), c.send);
        EXPECT_EQ(Await(MessengerRequests::CreatePrivateRoom(1)), c.create);
    }
    // A success status with an unreadable body is thrown to the caller and not turned into an
    // empty list.
    Respond({{200, "not json"}});
    EXPECT_THROW(Await(MessengerRequests::GetPrivateChatRooms()), Library::Extensions::InvalidResponseError);
}

TEST_F(SocialApiTest, RequestsHaveTheirPathsAndBodies) {
    // The reply leaves out both applicant fields, and they must come back as absent, not as zero
    // or an empty user. It is also the answer to GetMySentRequests.
    Respond({{200, R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","TargetId":4}])"}});
    const auto pending = Await(FriendsApiRequests::GetPendingRequests());
    ASSERT_TRUE(pending && pending->size() == 1);
    EXPECT_FALSE((*pending)[0].Applicant.has_value()) << "an absent applicant stays absent";
    EXPECT_FALSE((*pending)[0].ApplicantId.has_value());
    EXPECT_EQ((*pending)[0].TargetId, 4);
    Await(FriendsApiRequests::GetMySentRequests());
    // Changing replies on the same responder keeps the requests recorded so far; Respond would
    // start a new record and lose the first two.
    responder->SetReplies({{200, "{}"}});
    // This is 2^53 + 1, the first whole number a double cannot hold. An id that passed through a
    // double would arrive as 9007199254740992.
    Await(FriendsApiRequests::SendAddFriendRequest(9007199254740993));
    Await(FriendsApiRequests::AcceptAddFriendRequest(std::string("0f8fad5b-d9cb-469f-a165-70867728950e")));
    Await(FriendsApiRequests::CheckIsMyFriend(12));
    Await(MessengerRequests::GetChatRoomIdWithAnotherUser(7));
    Await(MessengerRequests::SeenAllMessagesInRoom(8));
    Await(MessengerRequests::SendMessage(8, MessageType::Text, "سلام"));
    responder->SetReplies({{200, "[]"}});
    Await(MessengerRequests::GetChatRoomMessages(8, 2, OrderByMode::Desc));

    struct Shape {
        const char* method;
        const char* target;
        const char* body;
    };
    // Rows follow the order of the calls above, so a new call needs its row at the same place.
    // PendingList/0 lists received requests and PendingList/1 sent ones; accepting is mode 1 and
    // descending is order 1.
    const Shape shapes[] = {
        {"GET", "/api/Friends/AddFriend/PendingList/0", ""},
        {"GET", "/api/Friends/AddFriend/PendingList/1", ""},
        {"POST", "/api/Friends/AddFriend", R"({"target":9007199254740993})"},
        {"POST", "/api/Friends/AddFriend/Response",
         R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","mode":1})"},
        {"GET", "/api/Friends/check/myFriend/12", ""},
        {"POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", R"({"targetUserId":7})"},
        {"PUT", "/api/Messenger/messages/seenAll", R"({"chatRoomId":8})"},
        {"POST", "/api/Messenger/messages/send", R"({"chatRoomId":8,"type":1,"content":"سلام"})"},
        {"GET", "/api/Messenger/messages/get/chatRoom/8?page=2&order=1", ""},
    };
    const auto requests = responder->Requests();
    // The loop indexes shapes by the number of requests, so a different count has to stop the test
    // here.
    ASSERT_EQ(requests.size(), std::size(shapes));
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(shapes[i].target);
        EXPECT_EQ(requests[i].method, shapes[i].method);
        EXPECT_EQ(requests[i].target, shapes[i].target);
        EXPECT_EQ(requests[i].body, shapes[i].body);
        EXPECT_TRUE(requests[i].HasHeader("deviceid"));
        EXPECT_TRUE(requests[i].HasHeader("authorization"));
    }
}

}  // namespace
