#pragma once
// The online screens' set-ups: the matchmaking screen "OnlineScene", the online variant of the duel
// screen (installed into "GameScene" for "mode" = "online") and the challenge dialog, which lives on the
// run's persistent objects so that a challenge reaches the player on any screen but the duel and
// "Loading".
//
// Objects of "OnlineScene" (assets/scenes/OnlineScene.json, under "Canvas"): TopBar/{BackBtn,
//   HeartBox/HeartText}, ProfileCard/{AvatarImg, MeUsername, RankBox/RankText},
//   StatsCard/{WinBox/WinCount, LoseBox/LoseCount}, ModesPanel/{QuickMatchBtn, DeathMatchBtn},
//   "DetailsPanelOnline Scene" (animator Searching; SearchingPanel).
// Objects of the duel's online variant (Canvas/GameModeSpliter/OnlineVariant): EmojiPanel/{Dim,
//   Card/EmojiHolder}, OnlineLoading (animator Loadingoff; Spinner); on the win and lose cards
//   AddFriendBtn and RematchRequest/{AcceptRematchBtn, RejectRematchBtn}; template "EmojiButton".

namespace Engine {
class Object;
class Scene;
}  // namespace Engine

namespace Brenvo::App {

void RegisterOnlineScenes();
// Adds the challenge dialog to the run's persistent root unless it has one.
void EnsureChallengeDialog(Engine::Object* root);

}  // namespace Brenvo::App
