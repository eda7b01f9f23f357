// Private chat rooms between two players and their messages. Only a room's two members read, send to or
// mark it; to anyone else it does not exist. Messages are plain text: control characters and what
// another player may not be shown (text/ShownText.h) are removed, the length and the sending rate
// are bounded by settings, and a stored message is pushed (packet 2000) to the recipient's live
// realtime connection when the realtime server runs in this process.

#include <charconv>
#include <memory>

#include "server/common/AccountPush.h"
#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/UserJson.h"
#include "server/web/Validation.h"
#include "text/IsoTime.h"

namespace BrenvoServer {

namespace {

constexpr int32_t kNewMessagePacket = 2000;
constexpr int kTextMessage = 1;  // MessageType.Text; markup (2) and JSON (3) messages are not taken
constexpr int kMaxPage = 1000000;

// Drops C0 controls but the line break, DEL and C1 controls; valid UTF-8 is assumed.
std::string WithoutControlCharacters(std::string_view text) {
    // Works on bytes. A C1 control is two bytes in UTF-8, C2 followed by 80 to 9F, so it needs the
    // look-ahead below. A lone byte from 80 to 9F is kept, since it can be the tail of an ordinary
    // character. Tabs and carriage returns go too.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if ((u < 0x20 && u != '\n') || u == 0x7F) continue;
        // C2 85 is dropped as a pair, hence the extra step of i. For C2 A9 the test fails, and
        // both bytes are copied, one per round.
        if (u == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Only blanks and line breaks need handling here, because the other ASCII white space was removed
// by WithoutControlCharacters before.
std::string TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Reads an optional whole number. The text must be used up to its end, so "5x", " 5" and an empty
// value are refused, and a number too large for int is caught through ec. The fallback is not
// checked against min and max.
int QueryNumber(const RequestContext& ctx, const char* name, int fallback, int min, int max) {
    const auto text = ctx.Query(name);
    if (!text) return fallback;
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (text->empty() || ec != std::errc() || ptr != end || value < min || value > max)
        throw BadRequest(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max));
    return value;
}

// For callers that cannot go on without the account; RoomList and RoomMessages call FindById
// directly where a missing player is acceptable.
Storage::UserRecord ExistingUser(ServiceContext& svc, int64_t id) {
    auto user = svc.storage.users.FindById(id);
    if (!user) throw ApiError(404, ApiResult::UserNotFound, "no such player");
    return *user;
}

// The order of a and b does not matter: one block in either direction is enough to close the chat
// for both.
bool BlockedEitherWay(ServiceContext& svc, int64_t a, int64_t b) {
    return svc.storage.friends.HasBlocked(a, b) || svc.storage.friends.HasBlocked(b, a);
}

// The other member of a room of the caller; a room the caller is not in is answered as missing.
int64_t OtherMember(ServiceContext& svc, const RequestContext& ctx, int64_t roomId) {
    const auto other = svc.storage.messenger.OtherMember(roomId, ctx.userId);
    if (!other) throw ApiError(404, ApiResult::ChatRoomNotFound, "no such chat room");
    return *other;
}

// Every route that takes the room in its body reads it here, so they share one member name and one
// lower bound.
int64_t RoomIdFrom(const Json& body) { return RequiredInteger(body, "chatRoomId", 1, INT64_MAX); }

HttpResponse CreateRoom(ServiceContext& svc, RequestContext& ctx, RateLimit& limit) {
    const Json body = ParseObjectBody(ctx.request);
    const int64_t target = RequiredInteger(body, "targetUserId", 1, INT64_MAX);
    if (target == ctx.userId) throw BadRequest("a private chat needs another player");
    // The client reads the refusal as a failed creation.
    TakeOrRefuse(limit, ctx.userId, ServiceContext::Now(), "new chat rooms");
    // The checks and the creation share one transaction, so they are made on the same state, and
    // Commit is reached only if none of them threw. The rate limit was consulted before, so an
    // attempt that fails from here on has already passed through it.
    Storage::Transaction tx(svc.storage.db);
    ExistingUser(svc, target);
    if (BlockedEitherWay(svc, ctx.userId, target))
        throw ApiError(403, ApiResult::CurrentUserHaventAccessToSelectedChatRoom,
                       "one of you has blocked the other");
    const auto id = svc.storage.messenger.CreateRoom(ctx.userId, target, ServiceContext::Now());
    // No id means the two already share a room; the caller gets a conflict instead of the existing
    // id, which checkHaveChat provides.
    if (!id) throw ApiError(409, ApiResult::YouHaveAPrivateChatWithTarget, "you have a private chat already");
    tx.Commit();
    Json answer;
    answer["id"] = *id;
    return JsonResponse(answer);
}

HttpResponse RoomList(ServiceContext& svc, RequestContext& ctx) {
    Json list = Json::array();
    for (const auto& room : svc.storage.messenger.RoomsOf(ctx.userId)) {
        const auto other = svc.storage.users.FindById(room.otherId);
        // A room whose other member has no account record is left out, so the list can be shorter
        // than the caller's number of rooms.
        if (!other) continue;
        Json member;
        member["MemberId"] = other->id;
        member["UserName"] = other->userName;
        member["DisplayName"] = other->displayName;
        member["Avatar"] = other->avatar;
        member["JoinedAt"] = Brenvo::Text::IsoTime(room.otherJoinedAt);
        Json j;
        j["Id"] = room.id;
        j["Member"] = std::move(member);
        j["NoSeenMessagesCount"] = room.unseenCount;
        j["CreatedAt"] = Brenvo::Text::IsoTime(room.createdAt);
        list.push_back(std::move(j));
    }
    return JsonResponse(list);
}

// The text is cleaned and measured before the transaction opens; membership, blocks and the
// sending rate are checked inside it, together with the insert. The push comes last.
HttpResponse SendMessage(ServiceContext& svc, RequestContext& ctx) {
    const Json body = ParseObjectBody(ctx.request);
    const int64_t roomId = RoomIdFrom(body);
    const int type = static_cast<int>(RequiredInteger(body, "type", 1, 3));
    // Types 2 and 3 pass the range check above only to get this clearer refusal.
    if (type != kTextMessage) throw BadRequest("only text messages are taken");
    const size_t maxChars = static_cast<size_t>(svc.config.messageMaxChars);
    // A UTF-8 character takes at most 4 bytes, so this coarse limit never refuses a text of
    // allowed length; the 64 spare bytes leave room for blanks and controls that are removed
    // later. With a maximum of 500 characters it is 2064 bytes.
    const std::string raw = RequiredString(body, "content", maxChars * 4 + 64);
    if (!IsValidUtf8(raw)) throw BadRequest("the message is not UTF-8 text");
    // Trimming comes last because the removals can uncover blanks at the ends: a control character
    // followed by " hi" would keep its blank if it were trimmed first. The UTF-8 check must stay
    // above, since WithoutControlCharacters relies on it.
    const std::string content = TrimBlanks(ShownText(WithoutControlCharacters(raw)));
    if (content.empty()) throw BadRequest("the message is empty");
    // The exact limit counts characters of the cleaned text, so what was removed does not count
    // against the sender.
    if (Utf8Length(content) > maxChars)
        throw BadRequest("a message has at most " + std::to_string(maxChars) + " characters");

    // One reading of the clock serves both the rate window and the stored message.
    const int64_t now = ServiceContext::Now();
    Storage::Transaction tx(svc.storage.db);
    const int64_t other = OtherMember(svc, ctx, roomId);
    if (BlockedEitherWay(svc, ctx.userId, other))
        throw ApiError(403, ApiResult::CurrentUserHaventAccessToSelectedChatRoom,
                       "one of you has blocked the other");
    // The clock is in milliseconds and the setting in seconds: at 1,000,000 with a window of 60,
    // messages are counted from 940,000.
    const int64_t since = now - svc.config.messageSendWindowSeconds * 1000;
    // The count excludes the message being sent: with a limit of 10, the tenth passes on a count
    // of 9 and the eleventh is refused on 10. It covers all of the sender's rooms, as no room is
    // passed.
    if (svc.storage.messenger.SentSince(ctx.userId, since) >= svc.config.messageSendLimit)
        throw ApiError(429, ApiResult::HaveLimitOnSendMessage, "too many messages; wait a little");
    svc.storage.messenger.AddMessage({0, roomId, ctx.userId, type, content, now});
    tx.Commit();

    // Pushed only after the commit, so the recipient is not told of a message that failed to be
    // stored. Without a push object the message is still stored and the sender gets the same
    // answer.
    if (svc.push) {
        Json packet;
        packet["senderId"] = ctx.userId;
        packet["type"] = type;
        packet["chatId"] = roomId;
        packet["content"] = content;
        svc.push->PushToAccount(other, kNewMessagePacket, packet.dump());
    }
    return EmptyObjectResponse();
}

Json SenderJson(const Storage::UserRecord& user, bool isMe) {
    Json j;
    j["Id"] = user.id;
    j["UserName"] = user.userName;
    j["DisplayName"] = user.displayName;
    j["Avatar"] = user.avatar;
    j["IsMe"] = isMe;
    return j;
}

// The parameters are read first, then OtherMember confirms that the caller belongs to the room
// before any message is fetched.
HttpResponse RoomMessages(ServiceContext& svc, RequestContext& ctx) {
    const int64_t roomId = ParseIdText(ctx.Param("id"), "the chat room id");
    const int page = QueryNumber(ctx, "page", 1, 1, kMaxPage);
    // Order 0, the default, means ascending and 1 means descending.
    const bool ascending = QueryNumber(ctx, "order", 0, 0, 1) == 0;
    const int64_t otherId = OtherMember(svc, ctx, roomId);
    // Both sender objects are built once and copied into each message, which saves a user lookup
    // per message.
    const Json me = SenderJson(ExistingUser(svc, ctx.userId), true);
    const auto otherRecord = svc.storage.users.FindById(otherId);
    // If the other account is gone, its messages stay in the list with a null Sender, whereas a
    // missing caller ends the request with 404.
    const Json other = otherRecord ? SenderJson(*otherRecord, false) : Json(nullptr);
    Json list = Json::array();
    for (const auto& message :
         svc.storage.messenger.Page(roomId, page, svc.config.messagePageSize, ascending)) {
        Json j;
        j["Id"] = message.id;
        j["Type"] = message.type;
        j["Content"] = message.content;
        j["Sender"] = message.senderId == ctx.userId ? me : other;
        j["SentAt"] = Brenvo::Text::IsoTime(message.sentAt);
        list.push_back(std::move(j));
    }
    return JsonResponse(list);
}

}  // namespace

// The handlers keep a reference to svc, so it must outlive the router they are added to.
void AddMessengerRoutes(Router& router, ServiceContext& svc) {
    router.Add("GET", "/api/Messenger/chatRooms/noSeenCount", Access::Authenticated,
               [&svc](RequestContext& ctx) {
                   Json answer;
                   answer["count"] = svc.storage.messenger.UnseenTotal(ctx.userId);
                   return JsonResponse(answer);
               });
    router.Add("GET", "/api/Messenger/chatRooms/pv/list", Access::Authenticated,
               [&svc](RequestContext& ctx) { return RoomList(svc, ctx); });
    router.Add("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", Access::Authenticated,
               [&svc](RequestContext& ctx) {
                   const Json body = ParseObjectBody(ctx.request);
                   const int64_t target = RequiredInteger(body, "targetUserId", 1, INT64_MAX);
                   Json answer;
                   // An id of 0 stands for no chat. Asking about oneself gives 0 without a lookup,
                   // in line with CreateRoom, which refuses such a room.
                   answer["id"] = target == ctx.userId
                                      ? 0
                                      : svc.storage.messenger.RoomBetween(ctx.userId, target).value_or(0);
                   return JsonResponse(answer);
               });
    // Shared ownership keeps the limit alive after this function returns and lets copies of the
    // handler use the same counts; a limit made inside the handler would start afresh with each
    // request.
    auto rooms = std::make_shared<RateLimit>(svc.config.chatRoomsPerHour);
    router.Add("POST", "/api/Messenger/chatRooms/pv/create", Access::Authenticated,
               [&svc, rooms](RequestContext& ctx) { return CreateRoom(svc, ctx, *rooms); });
    router.Add("PUT", "/api/Messenger/messages/seenAll", Access::Authenticated, [&svc](RequestContext& ctx) {
        const int64_t roomId = RoomIdFrom(ParseObjectBody(ctx.request));
        Storage::Transaction tx(svc.storage.db);
        // Called for its check alone: it throws 404 when the caller is not in the room, before
        // anything is marked.
        OtherMember(svc, ctx, roomId);
        svc.storage.messenger.SeenAll(roomId, ctx.userId);
        tx.Commit();
        return EmptyObjectResponse();
    });
    router.Add("POST", "/api/Messenger/messages/send", Access::Authenticated,
               [&svc](RequestContext& ctx) { return SendMessage(svc, ctx); });
    router.Add("GET", "/api/Messenger/messages/get/chatRoom/{id}", Access::Authenticated,
               [&svc](RequestContext& ctx) { return RoomMessages(svc, ctx); });
}

}  // namespace BrenvoServer
