/*
 * Fills one campaign card and picks its state from two lists of level ids. AttachTo adds the
 * component and looks up the card's parts once; FetchCard can then be called repeatedly, each time
 * replacing the texts, the click action and the state icon. Parts that were not found stay null
 * and are skipped, so a card layout may leave some out.
 */
#include "campaign/Campaign/chapterLevelCard.h"

#include <algorithm>

#include "engine/Ui.h"

namespace Brenvo::Controllers {

namespace {

bool Holds(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Gives null both when no object has that name and when the object lacks the component, so the
// result must be tested before use.
template <typename T>
T* Part(Engine::Object& card, const char* name) {
    Engine::Object* o = card.FindDeep(name);
    return o ? o->GetComponent<T>() : nullptr;
}

void Show(Engine::Image* image, bool shown) {
    if (image) image->gameObject()->SetActive(shown);
}

}  // namespace

void chapterLevelCard::Awake() {
    // A button that is already assigned is kept; the lookup is just the fallback.
    if (!cardCLick) cardCLick = gameObject()->GetComponent<Engine::Button>();
}

chapterLevelCard* chapterLevelCard::AttachTo(Engine::Object& card) {
    auto* c = card.AddComponent<chapterLevelCard>();
    c->Icon = Part<Engine::Image>(card, "Icon");
    c->Title = Part<Engine::Text>(card, "Title");
    c->desc = Part<Engine::Text>(card, "Desc");
    c->lockIcon = Part<Engine::Image>(card, "LockIcon");
    c->unlockIcon = Part<Engine::Image>(card, "UnlockIcon");
    c->CanPlayIcon = Part<Engine::Image>(card, "CanPlayIcon");
    c->cardCLick = card.GetComponent<Engine::Button>();
    return c;
}

void chapterLevelCard::FetchCard(const std::string& title, const std::string& descText,
                                 const std::string& levelId, std::function<void()> clickAction,
                                 const std::vector<std::string>& passedLevels,
                                 const std::vector<std::string>& canPLayLevels, const std::string& icon) {
    id = levelId;
    if (Title) Title->text = title;
    if (desc) desc->text = descText;
    if (Icon) {
        Icon->sprite = icon;
        // Must follow the sprite assignment, since the native size is that of the current sprite.
        Icon->SetNativeSize();
    }
    if (cardCLick) {
        // Without this, a card that is filled twice would run both its old and its new action on
        // one click.
        cardCLick->onClick.RemoveAllListeners();
        if (clickAction) cardCLick->onClick.AddListener(std::move(clickAction));
    }
    // All three icons are hidden first so that a refilled card does not keep the icon of its
    // former state.
    Show(lockIcon, false);
    Show(unlockIcon, false);
    Show(CanPlayIcon, false);
    // Passed is tested before playable, so an id that is in both lists shows as passed; an id in
    // neither is locked.
    if (Holds(passedLevels, levelId)) {
        state = Enums::OfflineStateMode::Passed;
        Show(unlockIcon, true);
    } else if (Holds(canPLayLevels, levelId)) {
        state = Enums::OfflineStateMode::CanPlay;
        Show(CanPlayIcon, true);
    } else {
        state = Enums::OfflineStateMode::Locked;
        Show(lockIcon, true);
    }
}

}  // namespace Brenvo::Controllers
