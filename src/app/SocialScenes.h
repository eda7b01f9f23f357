#pragma once
// The friend and chat screens' set-ups: the main menu's friends panel (online friends, pending requests,
// search, the challenge panel and the unread badge) and the scene "ChatScene" with its two pages and
// the report page.

namespace Engine {
class Scene;
}

namespace Brenvo::App {

// Attaches the menu's ChatManager and FriendsController; "MainScene" calls it from its set-up.
void AttachMenuSocial(Engine::Scene& scene);

// Registers "ChatScene" and the card templates of both scenes. Safe to call more than once.
void RegisterSocialScenes();

}  // namespace Brenvo::App
