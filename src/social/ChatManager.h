#pragma once
// The friend lists, the player search, friend requests and the unread-message badge, with the timers
// that keep them fresh. One lives in "MainScene" (online friends, pending requests, search) and one in
// "ChatScene" (all friends with their online state and unread counts); it behaves by scene.
//
// Incoming chat messages arrive through NewMessage, which start-up subscribes to the realtime
// connection's NetworkController::OnGetNewMessage (raised on the main thread for packet 2000 from
// other players).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/Enums/FriendEnums.h"
#include "api/Models/AddFriendRequest.h"
#include "api/Models/User.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class InputField;
class Template;
}  // namespace Engine

namespace Brenvo::Controllers {

class ChatManager : public Engine::Component {
public:
    struct IncomingFriendInfo {
        Models::User info;
        Engine::Object* card = nullptr;
    };
    struct FriendInfo {
        std::string name;
        bool isOnline = false;
        Engine::Object* card = nullptr;
        int notSeenCount = 0;
    };

    static ChatManager* instance;

    int64_t currentChatId = 0;
    Engine::Object* FindUserHolder = nullptr;
    const Engine::Template* FindUserCard = nullptr;
    Engine::Object* FindUserListEmptySign = nullptr;
    Engine::Object* IncomingFriendsHolder = nullptr;
    const Engine::Template* IncomingFriendsCard = nullptr;
    Engine::Object* IncomingFriendsListEmptySign = nullptr;
    Engine::Object* IconBadge = nullptr;
    Engine::Object* PopIconBadge = nullptr;
    Engine::Object* MyFriendsHolder = nullptr;
    const Engine::Template* MyFriendsCard = nullptr;
    Engine::Object* MyFriendsListEmptySign = nullptr;
    Engine::Object* AllFriendsHolder = nullptr;
    const Engine::Template* AllFriendsCard = nullptr;
    Engine::Object* AllFriendsListEmptySign = nullptr;
    Engine::Object* inMenuBadge = nullptr;

    std::vector<IncomingFriendInfo> getIncomingFreindListCache;
    std::vector<Models::User> GetAllFriendsCache_;
    std::vector<FriendInfo> GetMyFriendsCache_;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void CheckOnlineFrindsAndIncoming();
    Engine::Task<void> GetAllFriends();
    Engine::Task<void> GetIncomingFreindList();
    Engine::Task<void> GetMyFriends();
    Engine::Task<void> SearchInUsers(Engine::InputField* searchBox);
    Engine::Task<void> SendAddFriend(int64_t id);
    // The search's cards follow friendships made or ended since: a friend shows the mark and no add
    // button. Run when the friends panel opens; a failed list changes nothing.
    Engine::Task<void> RefreshSearchCards();
    Engine::Task<bool> AcceptAddFriend(Models::AddFriendRequest request);
    Engine::Task<bool> RejectAddFriend(Models::AddFriendRequest request);
    void RemoveFromList(Engine::Object* card, std::vector<Models::AddFriendRequest>& myFriends,
                        const Models::AddFriendRequest& VARIABLE);
    Engine::Task<void> FetchInMenuBadgeIcon();
    // The handler of OnGetNewMessage(type, senderid, chatid, content).
    void NewMessage(int32_t type, int64_t senderid, int64_t chatid, const std::string& content);

private:
    // The notification of a failed accept (`accepting`) or reject; nothing for Success and Failed.
    static void NotifyRequestStatus(Enums::AddFriendRequestStatus status, bool accepting);
    // Accepts or rejects; the answer removes the card and its cache entry.
    Engine::Task<void> AnswerRequest(bool accept, Engine::Object* card, Models::AddFriendRequest request,
                                     std::shared_ptr<std::vector<Models::AddFriendRequest>> list);
    void AddIncomingCard(const Models::AddFriendRequest& request,
                         const std::shared_ptr<std::vector<Models::AddFriendRequest>>& list);

    // The card shown as a friend (the mark, no add button) or not.
    static void ShowAsFriend(Engine::Object* card, bool isFriend);
    // The last search's cards by user id (the search destroys them and starts this list again).
    std::vector<std::pair<int64_t, Engine::Object*>> searchCards_;

    std::optional<uint64_t> messageListener_;
};

}  // namespace Brenvo::Controllers
