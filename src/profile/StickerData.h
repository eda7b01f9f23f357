#pragma once
// The sticker packs as they ship (assets/stickers/stickers.json): each pack has a name, a price in coins
// and its pictures in order. A pack is known by its name in the store, in the owned list "stickers" and
// here; a sticker by its picture's name, which is what travels as an emote in an online duel.

#include <string>
#include <vector>

namespace Brenvo::Models {

struct Stickerinfo {
    std::string name;
    int price = 0;
    std::vector<std::string> items;  // picture names
};

struct StickerData {
    std::vector<Stickerinfo> allStickers;

    // Reads a catalogue file; throws std::runtime_error naming the file and the fault.
    static StickerData Load(const std::string& path);
    // The shipped catalogue, read once per run.
    static const StickerData& Shipped();
};

}  // namespace Brenvo::Models
