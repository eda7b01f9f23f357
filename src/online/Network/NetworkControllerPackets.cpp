// The game packets the server pushes, by issue. The online duel, matchmaking, challenges and chat
// install their handlers here as they arrive:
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
#include "online/Network/NetworkController.h"

namespace Brenvo::Network {

void NetworkController::InstallPacketHandlers() {}

}  // namespace Brenvo::Network
