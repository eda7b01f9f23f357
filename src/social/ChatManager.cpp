/*
 * Keeps friend lists, friend requests, user search and unread badges current by polling the
 * service and updating cards. Start picks the repeating calls by scene: the unread badge in any
 * scene, the chat friend list in ChatScene, online friends and incoming requests in MainScene. The
 * list polls compare each reply with a cache, so a card is created only for an entry not yet
 * known. Pushed messages come in through NewMessage, which raises the badge between polls and
 * passes the text to ChatController when it belongs to the current room. The search cards are
 * shared state: polls and accepted requests mark them as friends too.
 */
#include "social/ChatManager.h"

#include <algorithm>
#include <set>

#include "api/ApiRequests/FriendsApiRequests.h"
#include "api/ApiRequests/MessengerRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "online/Network/MatchType.h"
#include "online/Network/NetworkController.h"
#include "social/ChatController.h"
#include "social/ChatFriendManager.h"
#include "social/OnlineCard.h"
#include "social/SocialCards.h"
#include "ui/Feedback.h"
#include "ui/FeedbackEnums.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

using ApiRequests::FriendsApiRequests;
using ApiRequests::MessengerRequests;
using ApiRequests::UserApiRequests;
using Enums::AddFriendRequestStatus;
using Enums::NotifColor;

// Set in Awake and cleared in OnDestroy, so it is null while no manager is alive; users test it
// first.
ChatManager* ChatManager::instance = nullptr;

namespace {

// Asks whether to send a friend request; the confirm box of a search result shows it.
constexpr const char* kAskToSend = "می‌خواهی درخواست دوستی ارسال کنی؟";

// Writes the number only. Showing or hiding the badge is up to the caller, through SetShown.
void SetBadge(Engine::Object* badge, int count) {
    if (Engine::Text* t = Social::BadgeText(badge)) t->text = std::to_string(count);
}

// A part the card lacks is skipped, which lets online friends, incoming requests and search
// results share this one fill.
void FillUserCard(Engine::Object* card, const Models::User& user) {
    if (Engine::Image* a = Social::CardAvatar(card)) a->sprite = Social::AvatarPicture(user.Avatar);
    if (Engine::Text* t = Social::CardText(card, "Username")) t->text = user.UserName;
    if (Engine::Text* t = Social::CardText(card, "Level")) t->text = std::to_string(user.UserLevel);
}

}  // namespace

void ChatManager::Awake() { instance = this; }

void ChatManager::Start() {
    if (auto* network = Network::NetworkController::Instance) {
        // The returned handle is kept because the lambda holds `this`: OnDestroy needs it to take
        // the listener off before the manager is gone.
        messageListener_ = network->OnGetNewMessage.AddListener(
            [this](int32_t type, int64_t sender, int64_t chat, const std::string& content) {
                NewMessage(type, sender, chat, content);
            });
    }
    InvokeRepeating(
        0, 1, [this] { Engine::Spawn(*this, FetchInMenuBadgeIcon(), "ChatManager.FetchInMenuBadgeIcon"); });
    const std::string& scene = Engine::Runtime::Current().ActiveSceneName();
    if (scene == "ChatScene")
        InvokeRepeating(0, 1, [this] { Engine::Spawn(*this, GetMyFriends(), "ChatManager.GetMyFriends"); });
    if (scene == "MainScene") InvokeRepeating(0, 1, [this] { CheckOnlineFrindsAndIncoming(); });
}

void ChatManager::OnDestroy() {
    // There is no handle when Start found no network controller, and the controller itself may be
    // gone by now, so both are tested.
    if (messageListener_ && Network::NetworkController::Instance)
        Network::NetworkController::Instance->OnGetNewMessage.RemoveListener(*messageListener_);
    messageListener_.reset();
    // Only the registered manager clears the pointer. If another one has run Awake in the
    // meantime, it stays reachable.
    if (instance == this) instance = nullptr;
}

void ChatManager::CheckOnlineFrindsAndIncoming() {
    Engine::Spawn(*this, GetAllFriends(), "ChatManager.GetAllFriends");
    Engine::Spawn(*this, GetIncomingFreindList(), "ChatManager.GetIncomingFreindList");
}

Engine::Task<void> ChatManager::GetAllFriends() {
    // An empty cache means no card here came from an earlier reply, so whatever the holder
    // contains is cleared before the first cards go in.
    if (GetAllFriendsCache_.empty()) Social::ClearCards(AllFriendsHolder);
    const auto friends = co_await FriendsApiRequests::GetMyOnlineFriends();
    // No value means the request failed, and the cards stay as they are. That differs from an
    // empty list, which clears them below.
    if (!friends) co_return;
    Social::SetShown(AllFriendsListEmptySign, friends->empty());
    if (friends->empty()) {
        // The cache goes too: a friend who comes back online gets a card again.
        Social::ClearCards(AllFriendsHolder);
        GetAllFriendsCache_.clear();
        co_return;
    }
    for (const auto& f : *friends) {
        // Done before the known check, so a search card is marked even when the friend already has
        // a card in this list.
        for (const auto& [id, card] : searchCards_)
            if (id == f.Id) ShowAsFriend(card, true);  // a request of the player's accepted meanwhile
        const bool known = std::any_of(GetAllFriendsCache_.begin(), GetAllFriendsCache_.end(),
                                       [&](const Models::User& u) { return u.Id == f.Id; });
        if (known) continue;
        GetAllFriendsCache_.push_back(f);
        Engine::Object* card = Social::NewCard(AllFriendsCard, AllFriendsHolder);
        if (!card) continue;
        FillUserCard(card, f);
        if (Engine::Button* challenge = Social::CardButton(card, "ChallengeBtn")) {
            challenge->onClick.RemoveAllListeners();
            // The handler takes its own copy of the id, as the reply that `f` refers to is gone by
            // the time the button is pressed.
            const std::string netId = f.NetId;
            challenge->onClick.AddListener(
                [netId] { Engine::Spawn(OnlineCard::Challenge(netId), "ChatManager.Challenge"); });
        }
    }
}

Engine::Task<void> ChatManager::GetIncomingFreindList() {
    const auto pending = co_await FriendsApiRequests::GetPendingRequests();
    if (!pending) co_return;
    // The cards made in this poll share one copy of the reply, held by their button handlers. With
    // two new requests, answering the first leaves one in the list; answering the second leaves
    // none, and RemoveFromList then shows the empty sign.
    const auto list = std::make_shared<std::vector<Models::AddFriendRequest>>(*pending);
    if (!list->empty()) {
        Social::SetShown(IconBadge, true);
        Social::SetShown(PopIconBadge, true);
        SetBadge(IconBadge, static_cast<int>(list->size()));
        SetBadge(PopIconBadge, static_cast<int>(list->size()));
        for (const auto& request : *list) {
            const std::string applicant = request.Applicant ? request.Applicant->UserName : std::string();
            // The poll returns an unanswered request again and again. Comparing the applicant's
            // name with the cache keeps it from getting a second card.
            const bool shown =
                std::any_of(getIncomingFreindListCache.begin(), getIncomingFreindListCache.end(),
                            [&](const IncomingFriendInfo& e) { return e.info.UserName == applicant; });
            if (!shown) AddIncomingCard(request, list);
        }
    } else {
        Social::SetShown(IconBadge, false);
        Social::SetShown(PopIconBadge, false);
    }
    Social::SetShown(IncomingFriendsListEmptySign, list->empty());
}

void ChatManager::AddIncomingCard(const Models::AddFriendRequest& request,
                                  const std::shared_ptr<std::vector<Models::AddFriendRequest>>& list) {
    Engine::Object* card = Social::NewCard(IncomingFriendsCard, IncomingFriendsHolder);
    if (!card) return;
    const Models::User applicant = request.Applicant.value_or(Models::User{});
    // Recorded only once the card exists, so a request whose card could not be made is tried again
    // at the next poll.
    getIncomingFreindListCache.push_back({applicant, card});
    FillUserCard(card, applicant);
    if (Engine::Button* reject = Social::CardButton(card, "RejectBtn")) {
        reject->onClick.RemoveAllListeners();
        // `request` is captured by copy because the reference points into `*list`, and
        // RemoveFromList erases from that vector. The captured shared pointer keeps the list alive
        // after the poll has ended.
        reject->onClick.AddListener([this, card, request, list] {
            Engine::Spawn(*this, AnswerRequest(false, card, request, list), "ChatManager.RejectAddFriend");
        });
    }
    if (Engine::Button* accept = Social::CardButton(card, "AcceptBtn")) {
        accept->onClick.RemoveAllListeners();
        accept->onClick.AddListener([this, card, request, list] {
            Engine::Spawn(*this, AnswerRequest(true, card, request, list), "ChatManager.AcceptAddFriend");
        });
    }
}

// Sends the answer, then brings the card, the shared list, the search results and the cache in
// line with it. The parameters are taken by value so they stay valid across the wait.
Engine::Task<void> ChatManager::AnswerRequest(bool accept, Engine::Object* card,
                                              Models::AddFriendRequest request,
                                              std::shared_ptr<std::vector<Models::AddFriendRequest>> list) {
    bool done = false;
    if (accept)
        done = co_await AcceptAddFriend(request);
    else
        done = co_await RejectAddFriend(request);
    // Any status but Success leaves the card and its buttons in place, so the player can answer
    // again.
    if (!done) co_return;
    RemoveFromList(card, *list, request);
    // Accepting makes the applicant a friend, so a search card for the same user switches at once
    // instead of waiting for a poll.
    if (accept && request.Applicant)
        for (const auto& [id, found] : searchCards_)
            if (id == request.Applicant->Id) ShowAsFriend(found, true);
    const std::string name = request.Applicant ? request.Applicant->UserName : std::string();
    // Forgetting the name lets a later request from the same player get a card;
    // GetIncomingFreindList skips names still in the cache.
    std::erase_if(getIncomingFreindListCache,
                  [&](const IncomingFriendInfo& e) { return e.info.UserName == name; });
}

void ChatManager::RemoveFromList(Engine::Object* card, std::vector<Models::AddFriendRequest>& myFriends,
                                 const Models::AddFriendRequest& VARIABLE) {
    // Matched by request id, since `VARIABLE` is a copy and not an element of this list.
    std::erase_if(myFriends, [&](const Models::AddFriendRequest& r) { return r.Id == VARIABLE.Id; });
    // The card may have been destroyed while the answer was awaited, hence the test before
    // destroying it.
    if (card && !card->IsDestroyed()) Engine::Runtime::Current().Destroy(card);
    if (myFriends.empty()) Social::SetShown(IncomingFriendsListEmptySign, true);
}

// Tells the player why an answer did not go through. Accepting shows the note for 4 seconds and
// rejecting for 2, and most notes take the colour chosen for the case: UserNotFound uses Account
// when accepting and Error when rejecting. RequestExists and RequestNotFound keep their own colour
// either way.
void ChatManager::NotifyRequestStatus(AddFriendRequestStatus status, bool accepting) {
    const float seconds = accepting ? 4.f : 2.f;
    const NotifColor account = accepting ? NotifColor::Account : NotifColor::Error;
    switch (status) {
        // These two show no note; the caller learns the outcome from the returned bool.
        case AddFriendRequestStatus::Success:
        case AddFriendRequestStatus::Failed:
            return;
        case AddFriendRequestStatus::RequestExists:
            return Feedback::NotifyOnPreparedCard("درخواست شما قبلا ثبت شده است ", seconds,
                                                  NotifColor::Danger);
        case AddFriendRequestStatus::UserWasBanned:
            return Feedback::NotifyOnPreparedCard("بازیکن مد نظر بن شده است", seconds, account);
        case AddFriendRequestStatus::YouBlockedTargetUser:
            return Feedback::NotifyOnPreparedCard("شما بازیکن مدنظر را بلاک کرده اید", seconds, account);
        case AddFriendRequestStatus::UserWasBlockedYou:
            return Feedback::NotifyOnPreparedCard("بازیکن مد نظر شما را بلاک کرده است", seconds, account);
        case AddFriendRequestStatus::UserNotFound:
            return Feedback::NotifyOnPreparedCard("بازیکن مد نظر یافت نشد", seconds, account);
        case AddFriendRequestStatus::RequestNotFound:
            return Feedback::NotifyOnPreparedCard("درخواست شما یافت نشد", seconds, NotifColor::Error);
    }
}

// Returns true only for Success, which AnswerRequest takes as leave to remove the card. Other
// statuses have been reported, where they have a note, before it returns.
Engine::Task<bool> ChatManager::AcceptAddFriend(Models::AddFriendRequest request) {
    const auto status = co_await FriendsApiRequests::AcceptAddFriendRequest(request);
    NotifyRequestStatus(status, true);
    co_return status == AddFriendRequestStatus::Success;
}

Engine::Task<bool> ChatManager::RejectAddFriend(Models::AddFriendRequest request) {
    const auto status = co_await FriendsApiRequests::RejectAddFriendRequest(request);
    NotifyRequestStatus(status, false);
    co_return status == AddFriendRequestStatus::Success;
}

Engine::Task<void> ChatManager::SearchInUsers(Engine::InputField* searchBox) {
    // The cards and the pointers to them in `searchCards_` go together, before the first wait, so
    // that a poll running meanwhile does not walk the old results.
    Social::ClearCards(FindUserHolder);
    searchCards_.clear();
    Social::SetShown(FindUserListEmptySign, false);
    const std::string query = searchBox ? searchBox->text() : std::string();
    const auto users = co_await UserApiRequests::SearchInUsersByUserName(query);
    Engine::Log::Info("users : " + std::to_string(users ? users->size() : 0));
    const auto me = co_await UserApiRequests::GetUserInfo(false);
    // Without the results or the player's own account nothing is shown, not even the empty sign,
    // which stands for a search that worked and found nobody.
    if (!users || !me) co_return;
    if (users->empty()) {
        Social::SetShown(FindUserListEmptySign, true);
        co_return;
    }
    // A friend already is one: the card says so instead of offering a request. Without the list (the
    // request failed) every card keeps its add button, and the service answers a request as before.
    std::set<int64_t> friendIds;
    if (const auto friends = co_await FriendsApiRequests::GetMyFriends())
        for (const auto& f : *friends) friendIds.insert(f.Id);
    for (const auto& user : *users) {
        if (user.Id == me->Id) break;
        Engine::Object* card = Social::NewCard(FindUserCard, FindUserHolder);
        if (!card) continue;
        FillUserCard(card, user);
        // Registered so that GetAllFriends, AnswerRequest and RefreshSearchCards can change the
        // card later.
        searchCards_.emplace_back(user.Id, card);
        ShowAsFriend(card, friendIds.count(user.Id) > 0);
        if (Engine::Button* add = Social::CardButton(card, "AddBtn")) {
            add->onClick.RemoveAllListeners();
            const int64_t id = user.Id;
            // A press only asks the question; the request goes out from the confirm callback. With
            // no message box controller, nothing is sent.
            add->onClick.AddListener([this, id] {
                auto* boxes = MessageBoxesController::Instance;
                if (!boxes) return;
                boxes->SetMessageBox(
                    kAskToSend, [this, id] { Engine::Spawn(SendAddFriend(id), "ChatManager.SendAddFriend"); },
                    [] {
                        if (MessageBoxesController::Instance)
                            MessageBoxesController::Instance->SetMessageFalse();
                    });
            });
        }
    }
}

// The friend mark and the add button exclude each other, so a friend cannot be sent a request from
// the card. Callers pass pointers stored earlier, which is why a destroyed card is tested for.
void ChatManager::ShowAsFriend(Engine::Object* card, bool isFriend) {
    if (!card || card->IsDestroyed()) return;
    if (Engine::Object* mark = card->FindDeep("FriendMark")) mark->SetActive(isFriend);
    if (Engine::Button* add = Social::CardButton(card, "AddBtn")) add->gameObject()->SetActive(!isFriend);
}

// Sets each search card both ways, while the other updates only turn the mark on: a user no longer
// in the friend list gets the add button back. With no cards the request is spared, and a failed
// one changes nothing.
Engine::Task<void> ChatManager::RefreshSearchCards() {
    if (searchCards_.empty()) co_return;
    const auto friends = co_await FriendsApiRequests::GetMyFriends();
    if (!friends) co_return;
    std::set<int64_t> friendIds;
    for (const auto& f : *friends) friendIds.insert(f.Id);
    for (const auto& [id, card] : searchCards_) ShowAsFriend(card, friendIds.count(id) > 0);
}

// Only Success and RequestExists give the player a note; other statuses appear in the log alone.
Engine::Task<void> ChatManager::SendAddFriend(int64_t id) {
    const auto status = co_await FriendsApiRequests::SendAddFriendRequest(id);
    Engine::Log::Info(Enums::AddFriendRequestStatusName(status));
    if (status == AddFriendRequestStatus::Success)
        Feedback::NotifyOnPreparedCard("درخواست دوستی شما ارسال شد", 3, NotifColor::Success);
    if (status == AddFriendRequestStatus::RequestExists)
        Feedback::NotifyOnPreparedCard("شما قبلا درخواست داده اید!", 3, NotifColor::Error);
}

// Works in two passes: the first brings the cache up to date from the friends and rooms, the
// second writes the cached state to the cards. Friends are matched by user name throughout.
Engine::Task<void> ChatManager::GetMyFriends() {
    const auto friends = co_await FriendsApiRequests::GetMyFriends();
    if (!friends) co_return;
    const auto rooms = co_await MessengerRequests::GetPrivateChatRooms();
    for (const auto& f : *friends) {
        auto entry = std::find_if(GetMyFriendsCache_.begin(), GetMyFriendsCache_.end(),
                                  [&](const FriendInfo& e) { return e.name == f.UserName; });
        if (entry == GetMyFriendsCache_.end()) {
            Engine::Object* card = Social::NewCard(MyFriendsCard, MyFriendsHolder);
            if (card) ChatFriendManager::AttachTo(*card);
            // A new friend starts with 0 unread and is drawn that way in the second pass; the
            // count from the rooms is taken from the next poll on.
            GetMyFriendsCache_.push_back({f.UserName, f.IsOnline, card, 0});
            continue;
        }
        entry->isOnline = f.IsOnline;
        const auto room = std::find_if(rooms.begin(), rooms.end(), [&](const Models::PrivateChatRoom& r) {
            return r.Member.UserName == f.UserName;
        });
        // A room with 3 unseen messages gives 3, which FetchCard shows on the badge. A friend
        // without a room gets 0, which hides it.
        entry->notSeenCount = room == rooms.end() ? 0 : room->NoSeenMessagesCount;
    }
    for (const auto& entry : GetMyFriendsCache_) {
        // The cache holds neither avatar nor id, so the friend is looked up in the reply again to
        // get both.
        const auto f = std::find_if(friends->begin(), friends->end(),
                                    [&](const Models::User& u) { return u.UserName == entry.name; });
        // A friend no longer in the list keeps the card as it was.
        if (f == friends->end() || !entry.card || entry.card->IsDestroyed()) continue;
        if (auto* card = entry.card->GetComponent<ChatFriendManager>())
            card->FetchCard(entry.name, entry.isOnline, f->Avatar, f->Id, entry.notSeenCount);
    }
    Social::SetShown(MyFriendsListEmptySign, friends->empty());
}

// Replaces the number on the badge with the service's count, so whatever NewMessage added since
// the last poll is overwritten, and the badge is hidden at 0.
Engine::Task<void> ChatManager::FetchInMenuBadgeIcon() {
    const int count = co_await MessengerRequests::GetCountOfAllOfNoSeenMessages();
    SetBadge(inMenuBadge, count);
    Social::SetShown(inMenuBadge, count > 0);
}

// Handles a message pushed by the network controller. The badge and the sound react to any
// message, whichever chat it belongs to.
void ChatManager::NewMessage(int32_t type, int64_t senderid, int64_t chatid, const std::string& content) {
    (void)type;
    (void)senderid;
    Social::SetShown(inMenuBadge, true);
    if (Engine::Text* t = Social::BadgeText(inMenuBadge)) {
        int shown = 0;
        // The badge text itself is the counter: "4" becomes "5". std::stoi throws when the text
        // has no leading number or one too large for an int; the count then starts from 0 and the
        // badge shows "1".
        try {
            shown = std::stoi(t->text);
        } catch (const std::exception&) {
            shown = 0;
        }
        t->text = std::to_string(shown + 1);
    }
    if (GameSoundController::instance)
        GameSoundController::instance->PlaySpecificSound(Models::GameSounds::MsgNotif);
    // Only a message for the room recorded by OpenChat goes to the page; one for another chat
    // would otherwise appear in the wrong conversation. The first `false` marks it as the other
    // person's.
    if (instance && chatid == instance->currentChatId && ChatController::Instance)
        ChatController::Instance->AddMessage(content, false, false, chatid);
}

}  // namespace Brenvo::Controllers
