#pragma once
// What the friend screens share: cards made from their templates inside a container, the parts a card
// holds by role, and the alive token that coroutines of a component check after each await.

#include <memory>
#include <string>

#include "engine/Object.h"

namespace Engine {
class Button;
class Image;
class Template;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers::Social {

// A card from `tmpl` inside `holder`, shown, at scale 1 on all three axes.
Engine::Object* NewCard(const Engine::Template* tmpl, Engine::Object* holder);
// Destroys every card in `holder`.
void ClearCards(Engine::Object* holder);
void SetShown(Engine::Object* object, bool shown);
// The text of the first child of a badge (the count it shows).
Engine::Text* BadgeText(Engine::Object* badge);

// A card's parts by role: "Avatar" (picture), "Username" and "Level" (texts) and buttons by name.
Engine::Image* CardAvatar(Engine::Object* card);
Engine::Text* CardText(Engine::Object* card, const char* name);
Engine::Button* CardButton(Engine::Object* card, const char* name);

// The picture for an avatar key, "" when no avatar catalogue is loaded.
std::string AvatarPicture(const std::string& avatarKey);

}  // namespace Brenvo::Controllers::Social
