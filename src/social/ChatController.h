#pragma once
// The chat scene's two pages: the list of the player's private chats and the page of one chat, with
// sending, the message bubbles (newest at the bottom) and their spacing, and paging back through older
// messages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/Models/ChatModels.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class InputField;
class ScrollRect;
class Template;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class ChatController : public Engine::Component {
public:
    static constexpr int MaxMessageLength = 300;  // 16-bit characters the send button allows

    static ChatController* Instance;

    const Engine::Template* PreviousMessageCard = nullptr;
    Engine::Object* PreviousMessageHolder = nullptr;
    const Engine::Template* SingleMessageCard = nullptr;
    const Engine::Template* DayHeadingCard = nullptr;  // over the first message of each local day
    Engine::Object* FinalSingleMessageHolder = nullptr;
    Engine::Text* pvUsername = nullptr;
    Engine::Image* pvAvatar = nullptr;
    Engine::Button* pvBackBtn = nullptr;
    Engine::Button* pvSendBtn = nullptr;
    Engine::InputField* chatContent = nullptr;
    Engine::Button* olderBtn = nullptr;           // pages back through older messages
    Engine::ScrollRect* messageScroll = nullptr;  // kept at the newest message as bubbles arrive
    int eachLineMaxChar = 35;
    int minimumSpacing = 150;
    int everyLineAdditionalSpace = 27;
    // The gap between two bubbles. Each bubble fits its own text, so the gaps are even whatever the
    // longest message.
    int bubbleSpacing = 24;
    bool onceSend = true;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    Engine::Task<void> GetAllChats();
    void AddPrivousCard(const Models::PrivateChatRoom& room);
    Engine::Task<void> FetchSinglePageInfo(int64_t opponentUserId, int64_t chatId, std::string username,
                                           std::string avatarIndex);
    Engine::Task<void> Show(std::vector<Models::ChatRoomMessage> chats);
    // A message sent now (just sent, or pushed while the page is open) or at `sentAt`.
    void AddMessage(const std::string& content, bool isMine, bool isApi, int64_t chatId);
    void AddMessage(const std::string& content, bool isMine, bool isApi, int64_t chatId,
                    Models::Timestamp sentAt);
    int GetLineCountOfText(int length) const;
    int GetBoxBetweenSpace(int line) const;
    Engine::Task<void> SendStep();
    // The page before the oldest one shown, added above it; nothing once a page comes back empty.
    Engine::Task<void> LoadOlderMessages();

    int64_t CurrentChatId() const { return _currentChatId; }
    int LoadedPages() const { return loadedPages_; }

private:
    // A bubble at the bottom of the column, or at the top for an older message.
    Engine::Object* NewBubble(const std::string& content, bool isMine, bool isApi, Models::Timestamp sentAt,
                              bool onTop = false);
    void NewHeading(int day, bool onTop);
    void Respace();
    void MarkSeen(int64_t chatId);

    std::string _biggestMessage;
    int64_t _currentChatId = 0;
    int loadedPages_ = 0;
    bool noOlder_ = false;
    bool loadingOlder_ = false;
    // Counts the rooms opened. Work begun for one room compares it after each wait and shows nothing
    // once another room (or the same one afresh) has been opened meanwhile.
    uint64_t visit_ = 0;
    // The local days of the oldest and newest bubbles shown, and the heading over the oldest.
    static constexpr int NoDay = -1 << 30;
    int topDay_ = NoDay;
    int bottomDay_ = NoDay;
    std::weak_ptr<Engine::Object> topHeading_;
};

}  // namespace Brenvo::Controllers
