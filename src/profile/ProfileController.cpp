/*
 * Fills both sides of the duel banner and swaps a sticker in for an avatar on request. Each
 * profile call draws the picture and name and also stores the picture name, which the emote path
 * later reads to put the avatar back. A profile should therefore be fetched before an emote is
 * shown for that side.
 */
#include "profile/ProfileController.h"

#include <algorithm>

#include "engine/RectTransform.h"
#include "engine/Ui.h"
#include "ui/GameSoundController.h"

namespace Brenvo::Controllers {

ProfileController* ProfileController::instance = nullptr;

namespace {

// Resizes each image to its picture's own size; `resetScale` also returns the scale to 1. Null
// entries are skipped.
void Show(const std::vector<Engine::Image*>& images, const std::string& sprite, bool resetScale) {
    for (Engine::Image* image : images) {
        if (!image) continue;
        image->sprite = sprite;
        image->SetNativeSize();
        if (resetScale && image->rectTransform()) image->rectTransform()->localScale = {1, 1, 1};
    }
}

// An emote takes the place of the avatar in the avatar's own rectangle. Stickers are drawn larger than
// avatars, and at their own size the ones by the screen's edges would reach past it.
void ShowInPlace(const std::vector<Engine::Image*>& images, const std::string& sprite) {
    for (Engine::Image* image : images)
        if (image) image->sprite = sprite;
}

void Write(const std::vector<Engine::Text*>& texts, const std::string& value) {
    for (Engine::Text* text : texts)
        if (text) text->text = value;
}

}  // namespace

void ProfileController::Awake() { instance = this; }

void ProfileController::OnDestroy() {
    // A newer banner may already have registered itself, so only the current holder clears the
    // pointer.
    if (instance == this) instance = nullptr;
}

void ProfileController::FetchMeProfile(const std::string& username, const std::string&,
                                       const std::string& avatar) {
    meAvatarTmp = avatar;
    Show(meAvatar, avatar, false);
    Write(meUsername, username);
}

void ProfileController::FetchOtherProfile(const std::string& username, const std::string&,
                                          const std::string& avatar, std::optional<int64_t> id) {
    otherAvatarTmp = avatar;
    Show(otherAvatar, avatar, false);
    Write(otherUsername, username);
    // A missing id becomes 0, which also replaces the id of an earlier opponent.
    Id = id.value_or(0);
}

void ProfileController::FetchEmoteIcon(bool isMe, const std::string& emoteAvatarName) {
    const auto& sprites = allStickerData.allSprite;
    // A name outside the catalogue changes nothing: no picture, timer or sound.
    if (std::find(sprites.begin(), sprites.end(), emoteAvatarName) == sprites.end()) return;
    ShowInPlace(isMe ? meAvatar : otherAvatar, emoteAvatarName);
    // The stored name is read when the callback runs, not now, so an avatar fetched during the
    // wait is the one restored.
    Invoke(4.0f,
           [this, isMe] { Show(isMe ? meAvatar : otherAvatar, isMe ? meAvatarTmp : otherAvatarTmp, true); });
    if (GameSoundController::instance)
        GameSoundController::instance->PlaySpecificSound(Models::GameSounds::emojiSound);
}

}  // namespace Brenvo::Controllers
