/*
 * Drives the private chat screens: the list of rooms, and the page of one room with its messages.
 * Clicking a room card starts FetchSinglePageInfo, which resets the page, loads the first messages
 * and hands them to Show; LoadOlderMessages later adds earlier ones on top. Requests are
 * coroutines, so the user may change rooms while one waits: each opening raises visit_, and a
 * coroutine that finds another number after its wait adds nothing to the column. Bubbles are made
 * in NewBubble, which keeps topDay_, bottomDay_ and topHeading_ in step with the column.
 */
#include "social/ChatController.h"

#include "api/ApiRequests/MessengerRequests.h"
#include "engine/Animator.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "social/ChatManager.h"
#include "social/ChatTime.h"
#include "social/PreviousChat.h"
#include "social/ReportUserController.h"
#include "social/SocialCards.h"
#include "ui/Feedback.h"
#include "ui/FeedbackEnums.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxManager.h"

namespace Brenvo::Controllers {

using ApiRequests::MessengerRequests;
using Enums::MessageType;
using Enums::OrderByMode;

ChatController* ChatController::Instance = nullptr;

namespace {

// Counts UTF-16 units, not characters: most emoji count as 2.
size_t Utf16Length(const std::string& utf8) { return Engine::Utf8ToUtf16(utf8).size(); }

Models::Timestamp Now() {
    return std::chrono::time_point_cast<Models::Ticks>(std::chrono::system_clock::now());
}

}  // namespace

void ChatController::Awake() { Instance = this; }

void ChatController::OnDestroy() {
    // Another controller may already have taken the slot in its Awake; only the current holder
    // clears it.
    if (Instance == this) Instance = nullptr;
}

void ChatController::Update() {
    if (!pvSendBtn || !chatContent) return;
    const size_t length = Utf16Length(chatContent->text());
    pvSendBtn->interactable = length >= 1 && length <= MaxMessageLength;
}

Engine::Task<void> ChatController::GetAllChats() {
    Social::ClearCards(PreviousMessageHolder);
    const auto rooms = co_await MessengerRequests::GetPrivateChatRooms();
    for (const auto& room : rooms) AddPrivousCard(room);
}

void ChatController::AddPrivousCard(const Models::PrivateChatRoom& room) {
    Engine::Object* card = Social::NewCard(PreviousMessageCard, PreviousMessageHolder);
    if (!card) return;
    // Copied because the click comes later, when the list that room refers into is gone.
    const Models::ChatRoomMember member = room.Member;
    const int64_t roomId = room.Id;
    PreviousChat::AttachTo(*card)->FetchCard(
        member.Avatar, "", member.UserName, room.NoSeenMessagesCount, [this, member, roomId] {
            if (GameSoundController::instance)
                GameSoundController::instance->PlaySpecificSound(Models::GameSounds::click);
            Engine::Spawn(*this, FetchSinglePageInfo(member.MemberId, roomId, member.UserName, member.Avatar),
                          "ChatController.FetchSinglePageInfo");
        });
}

// The texts are taken by value: the coroutine can outlive the call, and references to the caller's
// strings could dangle after the first wait.
Engine::Task<void> ChatController::FetchSinglePageInfo(int64_t opponentUserId, int64_t chatId,
                                                       std::string username, std::string avatarIndex) {
    if (ReportUserController::Instance) ReportUserController::Instance->FetchReportBtn(opponentUserId);
    onceSend = true;
    if (pvAvatar) pvAvatar->sprite = Social::AvatarPicture(avatarIndex);
    if (pvUsername) pvUsername->text = username;
    _currentChatId = chatId;
    const uint64_t visit = ++visit_;
    // Zero pages makes LoadOlderMessages return at once until the first page has arrived.
    loadedPages_ = 0;
    noOlder_ = false;
    // An older load from the previous visit returns without touching this flag, so it has to be
    // cleared here.
    loadingOlder_ = false;
    if (pvBackBtn) {
        // The same buttons serve each opening of the page; without this, one click would run a
        // handler for every earlier opening too.
        pvBackBtn->onClick.RemoveAllListeners();
        pvBackBtn->onClick.AddListener([this] {
            Feedback::Panel("ChatMainPanel.PreviousMessage.false");
            Feedback::Panel("ChatMainPanel.Singlechatpage.false");
            Engine::Spawn(*this, GetAllChats(), "ChatController.GetAllChats");
            if (ChatManager::instance) ChatManager::instance->currentChatId = 0;
        });
    }
    if (pvSendBtn) {
        pvSendBtn->onClick.RemoveAllListeners();
        pvSendBtn->onClick.AddListener(
            [this] { Engine::Spawn(*this, SendStep(), "ChatController.SendStep"); });
    }
    Social::ClearCards(FinalSingleMessageHolder);
    // The headings were just cleared with the column, so the first message must count as a new
    // day.
    topDay_ = bottomDay_ = NoDay;
    topHeading_.reset();
    co_await MessengerRequests::SeenAllMessagesInRoom(chatId);
    if (visit != visit_) co_return;
    // Show adds each message below the last, so this page is asked for in ascending order.
    auto messages = co_await MessengerRequests::GetChatRoomMessages(chatId, 1, OrderByMode::Asc);
    if (visit != visit_) co_return;
    loadedPages_ = 1;
    noOlder_ = messages.empty();
    // Spawned, not awaited, so the panel opens without waiting for the last bubble.
    Engine::Spawn(*this, Show(std::move(messages)), "ChatController.Show");
    Feedback::Panel("ChatMainPanel.Singlechatpage.true");
}

Engine::Task<void> ChatController::Show(std::vector<Models::ChatRoomMessage> chats) {
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    for (size_t i = 0; i < chats.size(); ++i) {
        // One bubble per frame spreads the work: 20 messages take 19 waits. The visit is tested
        // after each wait, as the room can change between two bubbles.
        if (i > 0) co_await Engine::NextFrame();
        if (visit != visit_) co_return;
        AddMessage(chats[i].Content, chats[i].Sender.IsMe, true, chatId, chats[i].SentAt);
    }
}

void ChatController::NewHeading(int day, bool onTop) {
    Engine::Object* heading = Social::NewCard(DayHeadingCard, FinalSingleMessageHolder);
    if (!heading) return;
    if (Engine::Object* label = heading->FindDeep("Label"))
        if (auto* text = label->GetComponent<Engine::Text>())
            text->text = Brenvo::Social::DayHeading(day, Brenvo::Social::LocalDay(Now()));
    if (onTop) heading->SetAsFirstSibling();
    // The first heading of an empty column is also its top one. The test needs topDay_ as it was
    // before, so NewBubble updates it only after this call.
    if (onTop || topDay_ == NoDay) topHeading_ = heading->weak_from_this();
}

Engine::Object* ChatController::NewBubble(const std::string& content, bool isMine, bool isApi,
                                          Models::Timestamp sentAt, bool onTop) {
    if (Utf16Length(content) > Utf16Length(_biggestMessage)) _biggestMessage = content;
    const int day = Brenvo::Social::LocalDay(sentAt);
    // A heading goes over the first message of a day: at the bottom when the day changes, and at the
    // top an older message of the same day as the oldest slips in under that day's heading.
    if (!onTop && day != bottomDay_) {
        NewHeading(day, false);
        bottomDay_ = day;
        if (topDay_ == NoDay) topDay_ = day;
    }
    Engine::Object* bubble = Social::NewCard(SingleMessageCard, FinalSingleMessageHolder);
    if (!bubble) return nullptr;
    if (onTop) {
        // Each move puts its card first, so the bubble is moved before the heading: [heading, m2]
        // becomes [m1, heading, m2] and then [heading, m1, m2].
        bubble->SetAsFirstSibling();
        if (day == topDay_) {
            if (const auto heading = topHeading_.lock(); heading && !heading->IsDestroyed())
                heading->SetAsFirstSibling();
        } else {
            NewHeading(day, true);
            topDay_ = day;
            if (bottomDay_ == NoDay) bottomDay_ = day;
        }
    }
    // Both sides get the time here; SetMessage is told further down whose message it is.
    for (const char* side : {"Other", "Mine"})
        if (Engine::Object* o = bubble->Find(side))
            if (Engine::Object* time = o->FindDeep("Time"))
                if (auto* text = time->GetComponent<Engine::Text>())
                    text->text = Brenvo::Social::LocalClock(sentAt);
    if (isApi) {
        // Loaded messages appear without the animator, so their full scale is set by hand.
        if (auto* entry = bubble->GetComponent<Engine::Animator>()) entry->enabled = false;
        bubble->rect()->localScale = {1, 1, 1};
    }
    if (auto* manager = bubble->GetComponent<MessageBoxManager>()) manager->SetMessage(content, isMine);
    Respace();
    return bubble;
}

void ChatController::AddMessage(const std::string& content, bool isMine, bool isApi, int64_t chatId) {
    AddMessage(content, isMine, isApi, chatId, Now());
}

// Adds at the bottom, resets the scroll position and marks the room as seen. LoadOlderMessages
// calls NewBubble directly, so older messages do neither of the last two.
void ChatController::AddMessage(const std::string& content, bool isMine, bool isApi, int64_t chatId,
                                Models::Timestamp sentAt) {
    if (!NewBubble(content, isMine, isApi, sentAt)) return;
    if (messageScroll) messageScroll->normalizedPosition = 0;
    MarkSeen(chatId);
}

void ChatController::Respace() {
    auto* column = FinalSingleMessageHolder
                       ? FinalSingleMessageHolder->GetComponent<Engine::VerticalLayoutGroup>()
                       : nullptr;
    if (!column) return;
    column->spacing = static_cast<float>(bubbleSpacing);
    column->padding.top = column->padding.bottom = static_cast<float>(bubbleSpacing);
}

void ChatController::MarkSeen(int64_t chatId) {
    // The id is a parameter and not a capture: parameters are copied into the coroutine, while
    // captures would die with the temporary lambda at the end of this statement.
    Engine::Spawn(
        [](int64_t id) -> Engine::Task<void> {
            co_await MessengerRequests::SeenAllMessagesInRoom(id);
        }(chatId),
        "ChatController.SeenAllMessagesInRoom");
}

int ChatController::GetLineCountOfText(int length) const {
    // Rounds down: 95 characters at 30 per line give 3. A line width of zero answers 0 instead of
    // dividing by it.
    return eachLineMaxChar == 0 ? 0 : length / eachLineMaxChar;
}

int ChatController::GetBoxBetweenSpace(int line) const {
    // With a minimum of 10 and 5 more per line, 3 lines give 25.
    return minimumSpacing + line * everyLineAdditionalSpace;
}

Engine::Task<void> ChatController::SendStep() {
    if (!onceSend || !chatContent) co_return;
    // Room, visit and text are fixed before the wait, so a change of room meanwhile does not
    // redirect the message.
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    const std::string text = chatContent->text();
    const auto status = co_await MessengerRequests::SendMessage(chatId, MessageType::Text, text);
    Engine::Log::Info(Enums::SendMessageStatusName(status));
    if (status == Enums::SendMessageStatus::Success) {
        // After a change of room the sent message is not drawn into the other room's column.
        if (visit == visit_) AddMessage(text, true, false, chatId);
        chatContent->SetText("");
    }
    onceSend = false;
    Invoke(1, [this] { onceSend = true; });
}

Engine::Task<void> ChatController::LoadOlderMessages() {
    // Returns when the history has ended, when a load is already running, or when the first page
    // is not in yet.
    if (noOlder_ || loadingOlder_ || loadedPages_ == 0) co_return;
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    loadingOlder_ = true;
    const auto older =
        co_await MessengerRequests::GetChatRoomMessages(chatId, loadedPages_ + 1, OrderByMode::Desc);
    // A page for a room left meanwhile, or for an earlier visit of this one, belongs to no column shown.
    if (visit != visit_) co_return;
    // Cleared only after the visit test, because after a change of room the flag belongs to the
    // new visit.
    loadingOlder_ = false;
    if (older.empty()) {
        // An empty page marks the end of the history, so no further page is requested in this
        // visit.
        noOlder_ = true;
        co_return;
    }
    // Counted only for a page that had messages, so the next call asks for the one after it.
    ++loadedPages_;
    // Newest of the older page first, each put on top, so the column stays in time order.
    for (const auto& message : older)
        NewBubble(message.Content, message.Sender.IsMe, true, message.SentAt, true);
}

}  // namespace Brenvo::Controllers
