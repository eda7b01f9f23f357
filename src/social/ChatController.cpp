#include "social/ChatController.h"

#include "api/ApiRequests/MessengerRequests.h"
#include "engine/Animator.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "social/ChatManager.h"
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

size_t Utf16Length(const std::string& utf8) { return Engine::Utf8ToUtf16(utf8).size(); }

}  // namespace

void ChatController::Awake() { Instance = this; }

void ChatController::OnDestroy() {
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

Engine::Task<void> ChatController::FetchSinglePageInfo(int64_t opponentUserId, int64_t chatId,
                                                       std::string username, std::string avatarIndex) {
    if (ReportUserController::Instance) ReportUserController::Instance->FetchReportBtn(opponentUserId);
    onceSend = true;
    if (pvAvatar) pvAvatar->sprite = Social::AvatarPicture(avatarIndex);
    if (pvUsername) pvUsername->text = username;
    _currentChatId = chatId;
    const uint64_t visit = ++visit_;
    loadedPages_ = 0;
    noOlder_ = false;
    loadingOlder_ = false;
    if (pvBackBtn) {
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
    co_await MessengerRequests::SeenAllMessagesInRoom(chatId);
    if (visit != visit_) co_return;
    auto messages = co_await MessengerRequests::GetChatRoomMessages(chatId, 1, OrderByMode::Asc);
    if (visit != visit_) co_return;
    loadedPages_ = 1;
    noOlder_ = messages.empty();
    Engine::Spawn(*this, Show(std::move(messages)), "ChatController.Show");
    Feedback::Panel("ChatMainPanel.Singlechatpage.true");
}

Engine::Task<void> ChatController::Show(std::vector<Models::ChatRoomMessage> chats) {
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    for (size_t i = 0; i < chats.size(); ++i) {
        if (i > 0) co_await Engine::NextFrame();
        if (visit != visit_) co_return;
        AddMessage(chats[i].Content, chats[i].Sender.IsMe, true, chatId);
    }
}

Engine::Object* ChatController::NewBubble(const std::string& content, bool isMine, bool isApi) {
    if (Utf16Length(content) > Utf16Length(_biggestMessage)) _biggestMessage = content;
    Engine::Object* bubble = Social::NewCard(SingleMessageCard, FinalSingleMessageHolder);
    if (!bubble) return nullptr;
    if (isApi) {
        if (auto* entry = bubble->GetComponent<Engine::Animator>()) entry->enabled = false;
        bubble->rect()->localScale = {1, 1, 1};
    }
    if (auto* manager = bubble->GetComponent<MessageBoxManager>()) manager->SetMessage(content, isMine);
    Respace();
    return bubble;
}

void ChatController::AddMessage(const std::string& content, bool isMine, bool isApi, int64_t chatId) {
    if (!NewBubble(content, isMine, isApi)) return;
    if (messageScroll) messageScroll->normalizedPosition = 0;
    MarkSeen(chatId);
}

void ChatController::Respace() {
    auto* column = FinalSingleMessageHolder
                       ? FinalSingleMessageHolder->GetComponent<Engine::VerticalLayoutGroup>()
                       : nullptr;
    if (!column) return;
    const int space = GetBoxBetweenSpace(GetLineCountOfText(static_cast<int>(Utf16Length(_biggestMessage))));
    column->spacing = static_cast<float>(space);
    column->padding.top = column->padding.bottom = static_cast<float>(space / 2);
}

void ChatController::MarkSeen(int64_t chatId) {
    Engine::Spawn(
        [](int64_t id) -> Engine::Task<void> {
            co_await MessengerRequests::SeenAllMessagesInRoom(id);
        }(chatId),
        "ChatController.SeenAllMessagesInRoom");
}

int ChatController::GetLineCountOfText(int length) const {
    return eachLineMaxChar == 0 ? 0 : length / eachLineMaxChar;
}

int ChatController::GetBoxBetweenSpace(int line) const {
    return minimumSpacing + line * everyLineAdditionalSpace;
}

Engine::Task<void> ChatController::SendStep() {
    if (!onceSend || !chatContent) co_return;
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    const std::string text = chatContent->text();
    const auto status = co_await MessengerRequests::SendMessage(chatId, MessageType::Text, text);
    Engine::Log::Info(Enums::SendMessageStatusName(status));
    if (status == Enums::SendMessageStatus::Success) {
        if (visit == visit_) AddMessage(text, true, false, chatId);
        chatContent->SetText("");
    }
    onceSend = false;
    Invoke(1, [this] { onceSend = true; });
}

Engine::Task<void> ChatController::LoadOlderMessages() {
    if (noOlder_ || loadingOlder_ || loadedPages_ == 0) co_return;
    const int64_t chatId = _currentChatId;
    const uint64_t visit = visit_;
    loadingOlder_ = true;
    const auto older =
        co_await MessengerRequests::GetChatRoomMessages(chatId, loadedPages_ + 1, OrderByMode::Desc);
    // A page for a room left meanwhile, or for an earlier visit of this one, belongs to no column shown.
    if (visit != visit_) co_return;
    loadingOlder_ = false;
    if (older.empty()) {
        noOlder_ = true;
        co_return;
    }
    ++loadedPages_;
    // Newest of the older page first, each put on top, so the column stays in time order.
    for (const auto& message : older)
        if (Engine::Object* bubble = NewBubble(message.Content, message.Sender.IsMe, true))
            bubble->SetAsFirstSibling();
}

}  // namespace Brenvo::Controllers
