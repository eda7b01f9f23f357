// The game packets the server pushes, by issue:
//   1000 channel of a made match        -> MatchMakingController.GetChannelId
//   1001 StartGame                      -> opponent's "myId", profile, NetworkGameFlowController.StartGame
//   1002 winner's connection id         -> NetworkGameFlowController.EndGame
//   1003 played word                    -> NetworkGameFlowController.AddWord
//   1004 SetTurn                        -> scores (forced), then NetworkGameFlowController.SetTurn
//   1005 opponent's emote               -> ProfileController.FetchEmoteIcon, emoji sound
//   2000 chat message                   -> OnGetNewMessage unless sent by this player
//   3000 nobody found                   -> MatchMakingController.PlayWithAI
//   4000 challenge or rematch request   -> NetworkGameFlowController / MatchRequestController
//   4001 challenge accepted             -> CreateOrJoinCustomMatch, then "GameScene"
//   4002 challenge turned down          -> notification
#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "core/Board/GameFlowController.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "online/Match/MatchMakingController.h"
#include "online/Match/MatchRequestController.h"
#include "online/Network/NetworkController.h"
#include "online/OnlineFeedback.h"
#include "profile/ProfileController.h"
#include "protocol/GameProtocol.h"
#include "ui/Feedback.h"

namespace Brenvo::Network {

using BrenvoRTC::Models::JsonValue;
using BrenvoRTC::Models::PacketModel;
using Enums::TurnSelection;

namespace {

// A content object may also arrive as its JSON text.
JsonValue ObjectOf(const JsonValue& content) {
    // Only one level is unwrapped. Text nested inside the parsed object stays text, which is why
    // the entries of a resumed duel go through here again one by one.
    if (content.IsString()) return JsonValue::Parse(content.AsString());
    return content;
}

// Turns a missing member into an exception that names it, so a handler stops there instead of
// passing a made-up value to the game. Members that may be left out are read with Member and a
// default instead.
JsonValue Required(const JsonValue& object, std::string_view name) {
    auto member = object.Member(name);
    if (!member) throw std::runtime_error("packet content has no \"" + std::string(name) + "\"");
    return *member;
}

// Takes a number or its decimal text, so 42 and "42" both give 42. For text, std::stoll throws
// when no number starts it or when it does not fit, and it ignores what follows the digits:
// "12abc" gives 12.
int64_t IntegerOf(const JsonValue& value) {
    if (value.IsString()) return std::stoll(value.AsString());
    return value.AsInt64();
}

// A character travels as a one-character string; the first UTF-16 unit, or '\0' for none.
char16_t CharOf(const std::optional<JsonValue>& value) {
    // A missing value and a value that is not a string give the same '\0' as an empty string, so
    // callers have a single case to test.
    if (!value || !value->IsString()) return u'\0';
    const std::u16string text = Engine::Utf8ToUtf16(value->AsString());
    return text.empty() ? u'\0' : text[0];
}

// Gives an empty name when there is no current runtime. That equals neither scene name tested by
// the match request handler, so such a request takes the ordinary path there.
std::string ActiveScene() {
    auto* runtime = Engine::Runtime::TryCurrent();
    return runtime ? runtime->ActiveSceneName() : std::string();
}

}  // namespace

// The opponent's account id from its client memory ("myId", 0 when absent), then its profile.
static Engine::Task<std::optional<Models::UserFriendInfo>> ProfileOfConnection(NetworkController& network,
                                                                               std::string netId) {
    // The controller's pointer is null before the first connect and after the connection object is
    // gone, so it is tested before each read.
    auto* connection = network.Connection();
    if (!connection) throw std::runtime_error("no connection to read the opponent's memory");
    const JsonValue memory = co_await connection->GetAllOfMemoryKeys(netId);
    if (memory.IsNull()) throw std::runtime_error("the memory of " + netId + " cannot be read");
    int64_t accountId = 0;
    // A null "myId" is treated like an absent one. The profile request still goes out, with
    // account 0, and a caller that gets no profile back throws.
    if (auto myId = memory.Member("myId"); myId && !myId->IsNull()) accountId = IntegerOf(*myId);
    co_return co_await ApiRequests::UserApiRequests::GetOpponentInfo(accountId);
}

// Registers one coroutine per issue. A handler's packet is a by-value parameter and lives in the
// coroutine, but a captured `this` is read from the lambda object itself, so that object has to
// outlive a run that is still waiting. Controllers reached through a static Instance are tested
// for null at each use, since a packet can arrive while no such controller exists.
void NetworkController::InstallPacketHandlers() {
    SetPacketHandler(Protocol::ChannelFound, [](PacketModel packet) -> Engine::Task<void> {
        const std::string channel = packet.Content.ToText();
        if (MatchMakingController::Instance) MatchMakingController::Instance->GetChannelId(channel);
        Engine::Log::Info("Channel Id for game: " + channel);
        // Nothing is awaited in this handler; co_return makes the lambda a coroutine, which is how
        // it can return a Task. The other handlers without a wait end the same way.
        co_return;
    });

    SetPacketHandler(Protocol::MatchStarted, [this](PacketModel packet) -> Engine::Task<void> {
        // Without an id, own is empty and the search below takes the first player with a non-empty
        // id as the opponent.
        const std::string own = Id().value_or("");
        Engine::Log::Info("my id : " + own);
        const JsonValue content = ObjectOf(packet.Content);
        const JsonValue players = Required(content, Protocol::MatchStartedContent::Players);
        std::optional<std::string> opponent;
        // Takes the first id that is not ours: with own "a" and players "a", "b" the opponent is
        // "b". A list that holds only our own id leaves opponent unset and the handler throws
        // before anything is started.
        for (size_t i = 0; i < players.Size(); ++i)
            if (const std::string id = players.At(i).ToText(); id != own) {
                opponent = id;
                break;
            }
        if (!opponent) throw std::runtime_error("the match has no opponent");
        // Stored before the first wait, so the value of this match already holds while the profile
        // is being fetched. A packet without the member puts 0 back, so the grace of an earlier
        // match does not linger.
        const auto grace = content.Member(Protocol::MatchStartedContent::SeatGraceSeconds);
        seatGraceSeconds = grace ? static_cast<double>(IntegerOf(*grace)) : 0;
        auto profile = co_await ProfileOfConnection(*this, *opponent);
        if (!profile) throw std::runtime_error("the opponent's profile cannot be fetched");
        // Looked up after the wait, because the flow controller may have gone or been replaced
        // while the profile was on its way.
        if (auto* flow = NetworkGameFlowController::Instance)
            co_await Engine::Owned(*flow, flow->StartGame(std::move(*profile), *opponent), "StartGame");
    });

    SetPacketHandler(Protocol::MatchEnded, [this](PacketModel packet) -> Engine::Task<void> {
        // EndGame gets true only when our id is known and equals the content. Testing Id() first
        // keeps an empty content from matching a missing id.
        if (NetworkGameFlowController::Instance)
            NetworkGameFlowController::Instance->EndGame(Id() && packet.Content.ToText() == *Id());
        co_return;
    });

    SetPacketHandler(Protocol::WordPlayed, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        const std::string sender = Required(content, Protocol::WordPlayedContent::SenderId).ToText();
        const std::u16string word =
            Engine::Utf8ToUtf16(Required(content, Protocol::WordPlayedContent::Word).ToText());
        // Only 1 counts as correct; 0 and other numbers do not.
        const bool correct = IntegerOf(Required(content, Protocol::WordPlayedContent::Correct)) == 1;
        const int point = static_cast<int>(IntegerOf(Required(content, Protocol::WordPlayedContent::Point)));
        // The same packet serves both sides, told apart by the sender's connection id. While we
        // have no id, the word is counted as the opponent's.
        const TurnSelection turn = Id() && sender == *Id() ? TurnSelection::Mine : TurnSelection::Other;
        if (NetworkGameFlowController::Instance)
            NetworkGameFlowController::Instance->AddWord(turn, word, correct, point);
        co_return;
    });

    SetPacketHandler(Protocol::TurnStarted, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        // SetTurn empties the line (or keeps a word begun for the turn the duel resumed in).
        const std::string own = Id().value_or("");
        // The score list is optional: without it the board keeps its points and the turn is still
        // set below.
        if (auto players = content.Member(Protocol::TurnContent::PlayersWithScore);
            players && players->IsArray()) {
            for (size_t i = 0; i < players->Size(); ++i) {
                // An entry without an id gets an empty one and an entry without a point gets 0.
                // With own "a", the entries "a" with 12 and "b" with 9 lead to AddPoint for Mine
                // with 12 and for Other with 9.
                const JsonValue entry = players->At(i);
                const std::string id = entry.Member(Protocol::TurnContent::Id)
                                           ? entry.Member(Protocol::TurnContent::Id)->ToText()
                                           : std::string();
                const int point =
                    entry.Member(Protocol::TurnContent::Point)
                        ? static_cast<int>(IntegerOf(*entry.Member(Protocol::TurnContent::Point)))
                        : 0;
                if (auto* board = Controllers::GameFlowController::Instance)
                    board->AddPoint(id == own ? TurnSelection::Mine : TurnSelection::Other, point,
                                    Enums::AddPointMode::Force);
            }
        }
        // Entries that yield no character are dropped, and longer text counts by its first unit:
        // "x", "", 5 and "yz" leave x and y. A missing list gives an empty vector.
        std::vector<char16_t> excluded;
        if (auto chars = content.Member(Protocol::TurnContent::ExcludeChars); chars && chars->IsArray())
            for (size_t i = 0; i < chars->Size(); ++i)
                if (const char16_t c = CharOf(chars->At(i)); c != u'\0') excluded.push_back(c);
        // Unlike the members read with Required, the ones from here on may be absent. Empty text,
        // 0 or '\0' then stands in for them and SetTurn is still called, so it has to cope with
        // those values.
        const std::string turnId = content.Member(Protocol::TurnContent::CurrentTurn)
                                       ? content.Member(Protocol::TurnContent::CurrentTurn)->ToText()
                                       : std::string();
        const std::string condition = content.Member(Protocol::TurnContent::Condition)
                                          ? content.Member(Protocol::TurnContent::Condition)->ToText()
                                          : std::string();
        const int roundTime =
            content.Member(Protocol::TurnContent::EachRoundTime)
                ? static_cast<int>(IntegerOf(*content.Member(Protocol::TurnContent::EachRoundTime)))
                : 0;
        const char16_t firstChar = CharOf(content.Member(Protocol::TurnContent::FirstChar));
        if (NetworkGameFlowController::Instance)
            NetworkGameFlowController::Instance->SetTurn(std::move(excluded), turnId, condition, roundTime,
                                                         firstChar);
        co_return;
    });

    SetPacketHandler(Protocol::DuelResumed, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        const std::string own = Id().value_or("");
        std::vector<NetworkGameFlowController::PlayedWord> words;
        // All words and players are read before Resume is called, so a malformed entry throws
        // while the flow is still untouched. An empty word list is valid and resumes a duel with
        // no words.
        const JsonValue list = Required(content, Protocol::DuelStateContent::Words);
        for (size_t i = 0; i < list.Size(); ++i) {
            // Each entry may itself be JSON text. The sender stays a raw connection id here and is
            // not turned into Mine or Other.
            const JsonValue entry = ObjectOf(list.At(i));
            words.push_back({Required(entry, "senderId").ToText(),
                             Engine::Utf8ToUtf16(Required(entry, "word").ToText()),
                             static_cast<int>(IntegerOf(Required(entry, "point")))});
        }
        std::string opponent;
        const JsonValue players = Required(content, Protocol::DuelStateContent::Players);
        // The players are objects with an "Id" here, not plain ids as at the start of a match. The
        // loop has no break, so the last id that is not ours wins. If there is none, opponent
        // stays empty and Resume still runs.
        for (size_t i = 0; i < players.Size(); ++i)
            if (const std::string id = Required(ObjectOf(players.At(i)), "Id").ToText(); id != own)
                opponent = id;
        if (auto* flow = NetworkGameFlowController::Instance) flow->Resume(words, own, std::move(opponent));
        co_return;
    });

    SetPacketHandler(Protocol::OpponentAway, [](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        // Read before the flow is looked up, so a packet without the seconds throws even when no
        // duel is there to be told.
        const int seconds =
            static_cast<int>(IntegerOf(Required(content, Protocol::SeatHeldContent::SecondsLeft)));
        if (auto* flow = NetworkGameFlowController::Instance) flow->OpponentAway(seconds);
        co_return;
    });

    SetPacketHandler(Protocol::OpponentBack, [](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        // The new id is read only when there is a flow to receive it, so without one the packet
        // passes without a check of its content.
        if (auto* flow = NetworkGameFlowController::Instance)
            flow->OpponentBack(Required(content, Protocol::SeatHeldContent::NewId).ToText());
        co_return;
    });

    SetPacketHandler(Protocol::Emote, [](PacketModel packet) -> Engine::Task<void> {
        if (Controllers::ProfileController::instance)
            Controllers::ProfileController::instance->FetchEmoteIcon(false, packet.Content.ToText());
        // Played even when there is no profile controller to show the icon.
        Feedback::PlaySound(Models::GameSounds::emojiSound);
        co_return;
    });

    SetPacketHandler(Protocol::ChatMessage, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        // The members are read before the wait, so a malformed message throws without a request
        // for our account id.
        const int64_t sender = IntegerOf(Required(content, Protocol::ChatContent::SenderId));
        const int32_t type = static_cast<int32_t>(IntegerOf(Required(content, Protocol::ChatContent::Type)));
        const int64_t chat = IntegerOf(Required(content, Protocol::ChatContent::ChatId));
        const std::string text = Required(content, Protocol::ChatContent::Content).ToText();
        // The sender is an account id, so it is compared with our account id and not with the
        // connection id from Id(). Because of this wait, two messages handled at the same time may
        // reach the listeners in another order than they came.
        const int64_t me = co_await ApiRequests::UserApiRequests::GetMyId();
        if (sender != me) OnGetNewMessage.Invoke(type, sender, chat, text);
    });

    SetPacketHandler(Protocol::NobodyFound, [](PacketModel) -> Engine::Task<void> {
        if (MatchMakingController::Instance) MatchMakingController::Instance->PlayWithAI();
        Engine::Log::Info("play with AI");
        co_return;
    });

    SetPacketHandler(Protocol::MatchRequest, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        // The requester's connection id comes from the packet itself, not from its content. When
        // the packet carries none it is empty.
        const std::string requester = packet.Id.value_or("");
        const std::string matchId = Required(content, Protocol::RequestContent::MatchId).ToText();
        const auto type =
            static_cast<Enums::MatchType>(IntegerOf(Required(content, Protocol::RequestContent::Type)));
        // The scene is read once, before any wait, and decides the whole path. In "GameScene" the
        // request goes to the duel as a rematch, with no profile fetched.
        const std::string scene = ActiveScene();
        if (scene == "GameScene") {
            if (NetworkGameFlowController::Instance)
                NetworkGameFlowController::Instance->GotRematchRequest(requester, matchId, type);
            co_return;
        }
        // A request that arrives during loading is dropped, and no answer is sent from here.
        if (scene == "Loading") co_return;
        auto profile = co_await ProfileOfConnection(*this, requester);
        if (!profile) throw std::runtime_error("the requester's profile cannot be fetched");
        // Tested after the wait, as the controller may have gone while the profile was being
        // fetched.
        if (MatchRequestController::Instance)
            MatchRequestController::Instance->GotGameRequest(requester, matchId, type, profile->Username,
                                                             profile->Avatar);
    });

    SetPacketHandler(Protocol::MatchRequestAccepted, [this](PacketModel packet) -> Engine::Task<void> {
        const JsonValue content = ObjectOf(packet.Content);
        const std::string matchId = Required(content, Protocol::RequestContent::MatchId).ToText();
        const auto type =
            static_cast<Enums::MatchType>(IntegerOf(Required(content, Protocol::RequestContent::Type)));
        // Calls the inner coroutine directly, so the join runs as part of this handler. It takes
        // at least the 2 seconds JoinCustomMatch pauses, and the duel is loaded only if the
        // server's record reports success.
        const bool joined = co_await JoinCustomMatch(matchId, type);
        if (joined) Online::LoadOnlineDuel(matchId);
    });

    SetPacketHandler(Protocol::MatchRequestRejected, [](PacketModel) -> Engine::Task<void> {
        Feedback::Notify("درخواست شما رد شد", 3, Enums::NotifColor::Info);
        co_return;
    });
}

}  // namespace Brenvo::Network
