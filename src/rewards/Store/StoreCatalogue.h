#pragma once
// The store's editor data, shipped under assets/store/: the avatar catalogue (avatars.json), the sticker
// packs (stickers.json: one list "allStickers" of packs with a name, a price in coins and the names of
// their pictures; the store shelf, the emote picker and the sticker lookup all read it) and the slot
// machine's reels and prizes (slot.json).

#include <string>
#include <vector>

#include "profile/AllStickerData.h"

namespace Brenvo::Models {

// One avatar of the catalogue. A price of 0 is free; -1 marks an avatar that is not for sale (the
// chapters' avatars, earned in the campaign, and the season's).
struct AvatarModel {
    std::string name;  // the avatar key
    int price = 0;
    std::string icon;  // picture
    bool hasBought = false;
};

// A sticker pack as the emote picker knows it.
struct Stickerinfo {
    std::string name;
    std::vector<std::string> items;  // picture names, unique across all packs
};

struct StickerData {
    std::vector<Stickerinfo> allStickers;
};

// A pack as the store sells it.
struct StickerInfo {
    std::string name;   // the key a purchase is stored under: never changes once sold
    std::string title;  // what the player reads; the name when the catalogue gives none
    int price = 0;
    std::vector<std::string> items;
    bool isBought = false;
};

struct SlotData {
    std::vector<std::vector<std::string>> reels;  // each reel's symbols
    std::vector<int> threeSetReward;
    std::vector<int> pairReward;
};

class StoreCatalogue {
public:
    // Read once from the assets folder; a missing or malformed file throws std::runtime_error naming it.
    static const std::vector<AvatarModel>& Avatars();
    static const std::vector<StickerInfo>& StickerPacks();
    static StickerData Stickers();
    static AllStickerData AllStickers();
    static const SlotData& Slot();

    // Readers of the files' text (origin names the file in errors).
    static std::vector<AvatarModel> AvatarsFromJson(const std::string& text, const std::string& origin);
    static std::vector<StickerInfo> StickerPacksFromJson(const std::string& text, const std::string& origin);

    // The catalogue entries with this name; null when there is none.
    static const AvatarModel* FindAvatar(const std::string& name);
    static const StickerInfo* FindStickerPack(const std::string& name);
    // The pictures the emote picker offers for these owned packs: every picture of every pack of the
    // catalogue that is owned, in catalogue order.
    static std::vector<std::string> OwnedEmotes(const std::vector<std::string>& ownedPacks);
};

}  // namespace Brenvo::Models
