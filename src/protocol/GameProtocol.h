#pragma once
// The game's protocol on the realtime server, described once for the client, the referee and the load
// generator: the packets the server pushes (their issue numbers and content members), the micro-service
// calls of "main" (module, function, parameters) and the writers of the contents the referee builds as
// text. Member names and their order are what peers read today: a content object is written with its
// members in name order, as a JSON library writes an object.

#include <cstdint>
#include <string>
#include <string_view>

namespace Brenvo::Protocol {

// Packet issues of the game.
enum GameIssue : int32_t {
    ChannelFound = 1000,          // content: the match id (a string)
    MatchStarted = 1001,          // content: {"players": [connection ids]}
    MatchEnded = 1002,            // content: the winner's connection id
    WordPlayed = 1003,            // content: WordPlayedContent
    TurnStarted = 1004,           // content: TurnContent
    Emote = 1005,                 // content: the emote's name
    OpponentAway = 1006,          // content: SeatHeldContent; the opponent's stream dropped, its seat waits
    OpponentBack = 1007,          // content: SeatHeldContent; the opponent took its seat back
    DuelResumed = 1008,           // content: DuelStateContent, to a player who took its seat back
    ChatMessage = 2000,           // content: ChatContent
    NobodyFound = 3000,           // no content
    MatchRequest = 4000,          // content: RequestContent; the packet's Id is the requester
    MatchRequestAccepted = 4001,  // content: RequestContent
    MatchRequestRejected = 4002,  // no content
};

// The client's MatchType numbers.
enum class MatchType : int32_t { BattleRoyal = 0, Classic = 1 };

namespace MatchStartedContent {
constexpr std::string_view Players = "players";
constexpr std::string_view SeatGraceSeconds = "seatGraceSeconds";  // how long a dropped player's seat waits
}  // namespace MatchStartedContent

namespace SeatHeldContent {
constexpr std::string_view Id = "Id";                    // the connection id the opponent had
constexpr std::string_view NewId = "NewId";              // 1007: the one it plays under from now on
constexpr std::string_view SecondsLeft = "SecondsLeft";  // 1006: of the grace, rounded up
}  // namespace SeatHeldContent

// The duel as it stands, for a player who comes back; the turn packet (1004) that follows it sets the turn
// with the seconds left.
namespace DuelStateContent {
constexpr std::string_view MatchId = "matchId";
constexpr std::string_view Type = "type";                // the MatchType number
constexpr std::string_view Target = "target";            // Classic: the score that wins
constexpr std::string_view Players = "players";          // [{"Id","Point"}, ...], by seat
constexpr std::string_view Words = "words";              // [{"senderId","word","point"}, ...], in order
constexpr std::string_view CurrentTurn = "CurrentTurn";  // the connection id whose turn it is
constexpr std::string_view FirstChar = "firstChar";      // "\0" for any letter
constexpr std::string_view MsLeft = "msLeft";            // of the current turn
constexpr std::string_view SeatGraceSeconds = "seatGraceSeconds";
}  // namespace DuelStateContent

namespace WordPlayedContent {
constexpr std::string_view Correct = "correct";  // 1
constexpr std::string_view Point = "point";
constexpr std::string_view SenderId = "senderId";
constexpr std::string_view Word = "word";
}  // namespace WordPlayedContent

namespace TurnContent {
constexpr std::string_view Condition = "Condition";
constexpr std::string_view CurrentTurn = "CurrentTurn";
constexpr std::string_view EachRoundTime = "EachRoundTime";  // seconds
constexpr std::string_view PlayersWithScore = "PlayersWithScore";
constexpr std::string_view Id = "Id";        // of an entry of PlayersWithScore
constexpr std::string_view Point = "Point";  // of an entry of PlayersWithScore
constexpr std::string_view EndChar = "endChar";
constexpr std::string_view ExcludeChars = "excludeChars";
constexpr std::string_view FirstChar = "firstChar";  // "\0" for any letter
constexpr std::string_view StartWordConstant = "startWordConstant";
}  // namespace TurnContent

namespace RequestContent {
constexpr std::string_view MatchId = "matchId";
constexpr std::string_view Type = "type";
}  // namespace RequestContent

namespace ChatContent {
constexpr std::string_view SenderId = "senderId";
constexpr std::string_view Type = "type";
constexpr std::string_view ChatId = "chatId";
constexpr std::string_view Content = "content";
}  // namespace ChatContent

// The micro-service that answers the game's calls, and its calls.
constexpr std::string_view MicroService = "main";

struct GameCall {
    std::string_view module;
    std::string_view function;
};

namespace Calls {
constexpr GameCall AddToQueue{"matchMaking", "addToQueue"};                  // netId, type
constexpr GameCall RemoveFromQueue{"matchMaking", "removeFromQueue"};        // netId
constexpr GameCall RequestToJoinMatch{"matchMaking", "requestToJoinMatch"};  // senderId, opponentId, type
constexpr GameCall AcceptJoinMatch{"matchMaking",
                                   "acceptJoinMatch"};  // requesterId, opponentId, matchId, type
constexpr GameCall RejectCustomMatchRequest{"matchMaking", "rejctCustomMatchRequest"};  // netId, opponentId
constexpr GameCall CreateOrJoinCustomMatch{"matchMaking", "createOrJoinCustomMatch"};  // netId, matchId, type
constexpr GameCall ReadyGame{"game", "readyGame"};                                     // netId, gameId
constexpr GameCall CheckWord{"game", "checkWord"};                                     // gameId, word
constexpr GameCall LeaveGame{"game", "leaveGame"};                                     // netId
constexpr GameCall SendEmoji{"game", "sendEmoji"};                                     // netId, emoji
// A new stream of the same account takes back the seat its dropped stream held (1008 and 1004 follow on
// the stream); a match that ended meanwhile answers "Ended" and its 1002 follows.
constexpr GameCall RejoinGame{"game", "rejoinGame"};  // netId
}  // namespace Calls

namespace Params {
constexpr std::string_view NetId = "netId";
constexpr std::string_view Type = "type";
constexpr std::string_view SenderId = "senderId";
constexpr std::string_view OpponentId = "opponentId";
constexpr std::string_view RequesterId = "requesterId";
constexpr std::string_view MatchId = "matchId";
constexpr std::string_view GameId = "gameId";
constexpr std::string_view Word = "word";
constexpr std::string_view Emoji = "emoji";
}  // namespace Params

// Writers of the contents the referee builds as text. `str` appends a JSON string (quoted and escaped as
// the JSON library writes it); `raw` parts are already JSON.
namespace Detail {
inline void Member(std::string& out, bool first, std::string_view name) {
    out += first ? "{\"" : ",\"";
    out += name;
    out += "\":";
}
}  // namespace Detail

// {"correct":1,"point":P,"senderId":S,"word":W}
template <class AppendString>
void WriteWordPlayed(std::string& out, int point, std::string_view senderId, std::string_view word,
                     AppendString str) {
    using namespace WordPlayedContent;
    Detail::Member(out, true, Correct);
    out += "1";
    Detail::Member(out, false, Point);
    out += std::to_string(point);
    Detail::Member(out, false, SenderId);
    str(out, senderId);
    Detail::Member(out, false, Word);
    str(out, word);
    out += "}";
}

struct TurnScore {
    std::string_view id;
    int point = 0;
};

// {"Condition":C,"CurrentTurn":T,"EachRoundTime":N,"PlayersWithScore":[{"Id":..,"Point":..},..],
//  "endChar":E,"excludeChars":X,"firstChar":F,"startWordConstant":""}. `conditionJson` and
// `excludeCharsJson` are JSON already (a string and an array).
template <class AppendString>
void WriteTurn(std::string& out, std::string_view conditionJson, std::string_view currentTurn,
               int eachRoundTime, const TurnScore (&scores)[2], std::string_view endChar,
               std::string_view excludeCharsJson, std::string_view firstChar, AppendString str) {
    using namespace TurnContent;
    Detail::Member(out, true, Condition);
    out += conditionJson;
    Detail::Member(out, false, CurrentTurn);
    str(out, currentTurn);
    Detail::Member(out, false, EachRoundTime);
    out += std::to_string(eachRoundTime);
    Detail::Member(out, false, PlayersWithScore);
    out += "[";
    for (int i = 0; i < 2; ++i) {
        if (i > 0) out += ",";
        Detail::Member(out, true, Id);
        str(out, scores[i].id);
        Detail::Member(out, false, Point);
        out += std::to_string(scores[i].point);
        out += "}";
    }
    out += "]";
    Detail::Member(out, false, EndChar);
    str(out, endChar);
    Detail::Member(out, false, ExcludeChars);
    out += excludeCharsJson;
    Detail::Member(out, false, FirstChar);
    str(out, firstChar);
    Detail::Member(out, false, StartWordConstant);
    out += "\"\"}";
}

}  // namespace Brenvo::Protocol
