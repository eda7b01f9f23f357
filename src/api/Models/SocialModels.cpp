/*
 * Builds the friend request and private chat records from parsed JSON. Each FromJson first insists
 * on an object, then fills a default-constructed record member by member, passing nested objects
 * to their own type's FromJson. An exception from any member, nested ones included, leaves the
 * caller without a partial record, since the record is returned only at the end.
 */
#include "api/Models/AddFriendRequest.h"
#include "api/Models/ChatModels.h"
#include "api/Models/ModelRead.h"

namespace Brenvo::Models {

using detail::Read;
using detail::ReadTime;
using Library::Extensions::InvalidResponseError;
using nlohmann::json;

namespace {

// Without this check an array or a text would yield a record of defaults, because member lookup
// finds nothing in it.
void RequireObject(const json& j, const char* what) {
    if (!j.is_object()) throw InvalidResponseError(std::string(what) + " is not a JSON object");
}

}  // namespace

AddFriendRequest AddFriendRequest::FromJson(const json& j) {
    RequireObject(j, "a friend request");
    AddFriendRequest r;
    Read(j, "Id", r.Id);
    // Member is tested before emplace, which would otherwise turn an absent id into an engaged
    // optional holding 0. With "ApplicantId": 7 the optional is created as 0 and then overwritten
    // with 7.
    if (detail::Member(j, "ApplicantId")) Read(j, "ApplicantId", r.ApplicantId.emplace());
    if (detail::Member(j, "TargetId")) Read(j, "TargetId", r.TargetId.emplace());
    ReadTime(j, "CreatedAt", r.CreatedAt);
    if (const json* t = detail::Member(j, "Target")) r.Target = User::FromJson(*t);
    if (const json* a = detail::Member(j, "Applicant")) r.Applicant = User::FromJson(*a);
    return r;
}

ChatRoomMember ChatRoomMember::FromJson(const json& j) {
    RequireObject(j, "a chat room member");
    ChatRoomMember m;
    Read(j, "MemberId", m.MemberId);
    Read(j, "UserName", m.UserName);
    Read(j, "DisplayName", m.DisplayName);
    Read(j, "Avatar", m.Avatar);
    ReadTime(j, "JoinedAt", m.JoinedAt);
    return m;
}

PrivateChatRoom PrivateChatRoom::FromJson(const json& j) {
    RequireObject(j, "a chat room");
    PrivateChatRoom r;
    Read(j, "Id", r.Id);
    // A missing or null "Member" is no error: the room keeps a default ChatRoomMember with
    // MemberId 0.
    if (const json* m = detail::Member(j, "Member")) r.Member = ChatRoomMember::FromJson(*m);
    Read(j, "NoSeenMessagesCount", r.NoSeenMessagesCount);
    ReadTime(j, "CreatedAt", r.CreatedAt);
    return r;
}

MessageSender MessageSender::FromJson(const json& j) {
    RequireObject(j, "a message sender");
    MessageSender s;
    Read(j, "Id", s.Id);
    Read(j, "UserName", s.UserName);
    Read(j, "DisplayName", s.DisplayName);
    Read(j, "Avatar", s.Avatar);
    Read(j, "IsMe", s.IsMe);
    return s;
}

ChatRoomMessage ChatRoomMessage::FromJson(const json& j) {
    RequireObject(j, "a chat message");
    ChatRoomMessage m;
    Read(j, "Id", m.Id);
    // Read has no branch for enums, so the number goes through an int. That int starts at the
    // default, so a missing "Type" casts back to Text.
    int type = static_cast<int>(m.Type);
    Read(j, "Type", type);
    m.Type = static_cast<Enums::MessageType>(type);
    Read(j, "Content", m.Content);
    if (const json* s = detail::Member(j, "Sender")) m.Sender = MessageSender::FromJson(*s);
    ReadTime(j, "SentAt", m.SentAt);
    return m;
}

}  // namespace Brenvo::Models
