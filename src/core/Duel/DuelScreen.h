#pragma once
// The duel on the screen "GameScene" (layout: assets/scenes/GameScene.json): attaches the board, the
// keyboard, the banner, the hint button and, for the offline variant, the duel against the computer,
// and wires their fields by object name. The scene itself is composed in src/app, which adds the
// services around the duel (hearts, progress, the hint stock); the online variant's controller is
// supplied by the online duel through SetOnlineGameSetup.
//
// Objects the code and the panel commands rely on (under the root "Canvas", tagged "Canvas"):
//   GameModeSpliter/OfflineVariant, GameModeSpliter/OnlineVariant (EmojiHolder)  child 0 / child 1
//   MainPanel (animator GameStart; carries the board)  Banner/{MineSide,OtherSide}/{Mine,Other}{Profile,
//     Name,PointText,Rank}, Banner/CloseBtn, Banner/EmoteBtn, GamePanel (animator Turn), WordTimer
//     (slider; "Fill Area/Fill"), Columns/{MineColumn/MineTextHolder,OtherColumn/OtherTextHolder} (grids),
//     KeyboardRuleText, EntryBar/{TextHolder,SendBtn,HelpPanel/{HelpBtn,HelpCount,HelpPrice}},
//     Keyboard/{Key_<letter> x33, Key_<hamza form> x4 (tag SecondLayerKey), SpaceKey, BackspaceKey,
//     LayerKey/Label}, WaitOverlay
//   WinLosePanel (animator Win, Lose, SendRematch, 0SendRematch, RematchNotif, 0RematchNotif)
//     {WinBox,LoseBox}/Card/{RematchBtn,HomeBtn,RematchSent,RematchRequest}
//   StartingGame (animator Loadingoff; Cover)
// and the root "GameSystems" (avatars, banner, word reports, and what the composition adds). Card templates:
// "MineWordCard", "OtherWordCard" (children "Word", "Point").

#include <functional>

namespace Engine {
class Object;
class Scene;
}  // namespace Engine

namespace Brenvo::Duel {

// Registers the set-ups of the word card templates with the engine. Safe to call more than once.
void RegisterDuelCards();

// Attaches the duel to a loaded "GameScene". `addSystems` adds the composition's components to
// "GameSystems" after the word reports and before the banner, the order the duel relies on.
void SetUpDuelScreen(Engine::Scene& scene,
                     const std::function<void(Engine::Object& systems)>& addSystems = {});

// Registers "GameScene" with the duel alone (no hearts, progress or hints): the duel's own tests and
// tools use it.
void RegisterBareGameScene();

// Attaches the online duel's controller when the scene parameter "mode" is "online".
void SetOnlineGameSetup(std::function<void(Engine::Scene&)> setup);

}  // namespace Brenvo::Duel
