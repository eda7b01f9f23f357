#pragma once
// Friendships, the requests that lead to them (named by a random GUID) and blocks between players.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct FriendRequest {
    std::string id;  // 36-character hyphenated GUID, lower case
    int64_t applicantId = 0;
    int64_t targetId = 0;
    int64_t createdAt = 0;
};

enum class SendRequestOutcome { Sent, AlreadyAsked, AlreadyFriends, TargetAskedFirst };
enum class AnswerOutcome { Done, NotFound };

class FriendStore {
public:
    explicit FriendStore(Database& db) : db_(db) {}

    // A fresh request unless one exists in either direction or the two are friends already.
    SendRequestOutcome Send(int64_t applicantId, int64_t targetId, int64_t now, FriendRequest& out);
    // Only the request's target answers it; for anyone else it does not exist. Accepting makes the two
    // friends; either answer removes the request.
    AnswerOutcome Answer(const std::string& requestId, int64_t targetId, bool accept, int64_t now);
    std::optional<FriendRequest> FindRequest(const std::string& requestId);
    // Oldest first.
    std::vector<FriendRequest> PendingFor(int64_t targetId);
    std::vector<FriendRequest> SentBy(int64_t applicantId);

    bool AreFriends(int64_t a, int64_t b);
    std::vector<int64_t> FriendsOf(int64_t userId);  // in the order the friendships were made
    void RemoveFriendship(int64_t a, int64_t b);

    // Blocking also ends a friendship and any request between the two, both ways. No route of the web
    // service blocks: a block is an operator's decision, written through this call, and the friend and
    // messenger routes then refuse requests and messages between the two ("blocked" result codes).
    void Block(int64_t blockerId, int64_t blockedId, int64_t now);
    void Unblock(int64_t blockerId, int64_t blockedId);
    bool HasBlocked(int64_t blockerId, int64_t blockedId);

    static std::string NewGuid();
    // Lower case of a 36-character hyphenated GUID, or nothing for any other text.
    static std::optional<std::string> NormaliseGuid(const std::string& text);

private:
    std::vector<FriendRequest> Requests(const char* sql, int64_t id);
    Database& db_;
};

}  // namespace BrenvoServer::Storage
