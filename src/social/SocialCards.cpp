/*
 * Gives the friend screens null-tolerant helpers to build, clear and inspect cards. A missing
 * holder, badge or named part yields null or does nothing, so callers test the result instead of
 * every step towards it.
 */
#include "social/SocialCards.h"

#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"

namespace Brenvo::Controllers::Social {

Engine::Object* NewCard(const Engine::Template* tmpl, Engine::Object* holder) {
    // Callers have to check for null, which means the template or the holder was not set.
    if (!tmpl || !holder) return nullptr;
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*tmpl, holder);
    card->SetActive(true);
    card->rect()->localScale = {1, 1, 1};
    return card;
}

void ClearCards(Engine::Object* holder) {
    if (!holder) return;
    auto& rt = Engine::Runtime::Current();
    const auto children = holder->children();  // destroying may take them out at once
    // A child already marked as destroyed can still be listed; it is skipped so that it is not
    // destroyed twice.
    for (const auto& child : children)
        if (!child->IsDestroyed()) rt.Destroy(child.get());
}

void SetShown(Engine::Object* object, bool shown) {
    if (object) object->SetActive(shown);
}

Engine::Text* BadgeText(Engine::Object* badge) {
    Engine::Object* first = badge ? badge->Child(0) : nullptr;
    return first ? first->GetComponent<Engine::Text>() : nullptr;
}

Engine::Image* CardAvatar(Engine::Object* card) {
    Engine::Object* o = card ? card->FindDeep("Avatar") : nullptr;
    return o ? o->GetComponent<Engine::Image>() : nullptr;
}

Engine::Text* CardText(Engine::Object* card, const char* name) {
    Engine::Object* o = card ? card->FindDeep(name) : nullptr;
    return o ? o->GetComponent<Engine::Text>() : nullptr;
}

Engine::Button* CardButton(Engine::Object* card, const char* name) {
    Engine::Object* o = card ? card->FindDeep(name) : nullptr;
    return o ? o->GetComponent<Engine::Button>() : nullptr;
}

// The result goes into an image's sprite field, so it is a picture name and not pixel data.
std::string AvatarPicture(const std::string& avatarKey) {
    return AvatarManager::Instance ? AvatarManager::Instance->ReturnAvatar(avatarKey) : std::string();
}

}  // namespace Brenvo::Controllers::Social
