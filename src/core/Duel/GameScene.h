#pragma once
// The duel screen "GameScene": its layout is assets/scenes/GameScene.json; this set-up attaches the
// board, the keyboard, the banner, the hint button and, for the offline variant, the duel against the
// computer, and wires their fields by object name. The online variant's controller is supplied by the
// online duel through SetOnlineGameSetup.
//
// Objects the code and the panel commands rely on (under the root "Canvas", tagged "Canvas"):
//   GameModeSpliter/OfflineVariant, GameModeSpliter/OnlineVariant (EmojiHolder)  child 0 / child 1
//   MainPanel (animator GameStart; carries the board)  Banner/{MineSide,OtherSide}/{Mine,Other}{Profile,
//     Name,PointText,Rank}, Banner/CloseBtn, Banner/EmoteBtn, GamePanel (animator Turn), WordTimer
//     (slider; "Fill Area/Fill"), Columns/{MineColumn/MineTextHolder,OtherColumn/OtherTextHolder} (grids),
//     KeyboardRuleText, EntryBar/{TextHolder,SendBtn,HelpPanel/{HelpBtn,HelpCount,HelpPrice}},
//     Keyboard/{Key_<letter> x33, SpaceKey, BackspaceKey}, WaitOverlay
//   WinLosePanel (animator Win, Lose, SendRematch, 0SendRematch, RematchNotif, 0RematchNotif)
//     {WinBox,LoseBox}/Card/{RematchBtn,HomeBtn,RematchSent,RematchRequest}
//   StartingGame (animator Loadingoff; Cover)
// and the root "GameSystems" (avatars, banner, word reports, hearts). Card templates: "MineWordCard",
// "OtherWordCard" (children "Word", "Point").

#include <functional>

namespace Engine {
class Scene;
}

namespace Brenvo::Duel {

// Registers the scene and its card templates' set-ups with the engine. Safe to call more than once.
void RegisterGameScene();

// Attaches the online duel's controller when the scene parameter "mode" is "online".
void SetOnlineGameSetup(std::function<void(Engine::Scene&)> setup);

}  // namespace Brenvo::Duel
