/*
 * Turns the store's JSON files into typed lists and answers lookups on them. Avatars, StickerPacks
 * and Slot each load their file on first use, through ReadFile, Parse and the checking readers,
 * and keep the result in a function-local static. The other lookups go through those lists, so
 * they can trigger the load and throw its errors too. Every rule is checked while loading, which
 * lets later code rely on unique names and valid prices.
 */
#include "rewards/Store/StoreCatalogue.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/Paths.h"

namespace Brenvo::Models {

namespace {

using Json = nlohmann::json;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Json Parse(const std::string& text, const std::string& origin) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw std::runtime_error(origin + ": not valid JSON: " + e.what());
    }
}

// The reference points into `doc`, so the caller must keep the document in a variable while it
// walks the list. The contains test comes before the indexing because operator[] on a const
// document must not be given a missing key.
const Json& ListOf(const Json& doc, const char* key, const std::string& origin) {
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array())
        throw std::runtime_error(origin + ": needs a list \"" + key + "\"");
    return doc[key];
}

// A missing key, an entry that is no object and a value of the wrong type all throw a
// Json::exception, which becomes one message naming the file and the key. A price written as "50"
// in quotes is refused this way.
template <typename T>
T Field(const Json& entry, const char* key, const std::string& origin) {
    try {
        return entry.at(key).get<T>();
    } catch (const Json::exception&) {
        throw std::runtime_error(origin + ": an entry needs \"" + key + "\" of the right type");
    }
}

template <typename T>
void RefuseDuplicates(const std::vector<T>& list, const std::string& origin) {
    std::set<std::string> names;
    for (const T& entry : list)
        if (!names.insert(entry.name).second)
            throw std::runtime_error(origin + ": \"" + entry.name + "\" is listed twice");
}

}  // namespace

// A price of -1 passes and -2 is refused. hasBought keeps its default, as the file has no say in
// what a player owns.
std::vector<AvatarModel> StoreCatalogue::AvatarsFromJson(const std::string& text, const std::string& origin) {
    std::vector<AvatarModel> out;
    const Json doc = Parse(text, origin);
    for (const Json& entry : ListOf(doc, "allAvatars", origin)) {
        AvatarModel model;
        model.name = Field<std::string>(entry, "name", origin);
        model.price = Field<int>(entry, "price", origin);
        model.icon = Field<std::string>(entry, "icon", origin);
        if (model.name.empty() || model.price < -1)
            throw std::runtime_error(origin + ": an avatar needs a key and a price of -1 or more");
        out.push_back(std::move(model));
    }
    RefuseDuplicates(out, origin);
    return out;
}

std::vector<StickerInfo> StoreCatalogue::StickerPacksFromJson(const std::string& text,
                                                              const std::string& origin) {
    std::vector<StickerInfo> out;
    // Shared by all packs of the file, so a picture is refused whether it comes back in a later
    // pack or in the same one.
    std::set<std::string> pictures;
    const Json doc = Parse(text, origin);
    for (const Json& entry : ListOf(doc, "allStickers", origin)) {
        StickerInfo pack;
        pack.name = Field<std::string>(entry, "name", origin);
        // Only an absent title falls back to the name; one of the wrong type is an error. An empty
        // title stays empty here, and the store card shows the name in its place.
        pack.title = entry.contains("title") ? Field<std::string>(entry, "title", origin) : pack.name;
        pack.price = Field<int>(entry, "price", origin);
        pack.items = Field<std::vector<std::string>>(entry, "items", origin);
        if (pack.name.empty() || pack.price < 0)
            throw std::runtime_error(origin + ": a pack needs a name and a price");
        // The picture's name is the emote that travels in a duel, so it must say which picture it is.
        for (const std::string& item : pack.items)
            if (!pictures.insert(item).second)
                throw std::runtime_error(origin + ": the picture \"" + item + "\" is in two packs");
        out.push_back(std::move(pack));
    }
    RefuseDuplicates(out, origin);
    return out;
}

// The language runs the initialiser once even when threads race to it. If it throws, the static
// stays unset and the next call reads the file again.
const std::vector<AvatarModel>& StoreCatalogue::Avatars() {
    static const std::vector<AvatarModel> avatars = [] {
        const std::string path = Engine::Paths::Asset("store/avatars.json");
        return AvatarsFromJson(ReadFile(path), path);
    }();
    return avatars;
}

const std::vector<StickerInfo>& StoreCatalogue::StickerPacks() {
    static const std::vector<StickerInfo> packs = [] {
        const std::string path = Engine::Paths::Asset("store/stickers.json");
        return StickerPacksFromJson(ReadFile(path), path);
    }();
    return packs;
}

// Built anew on each call, so the caller may change its copy without touching the catalogue.
StickerData StoreCatalogue::Stickers() {
    StickerData data;
    for (const StickerInfo& pack : StickerPacks()) data.allStickers.push_back({pack.name, pack.items});
    return data;
}

AllStickerData StoreCatalogue::AllStickers() {
    AllStickerData data;
    for (const StickerInfo& pack : StickerPacks())
        data.allSprite.insert(data.allSprite.end(), pack.items.begin(), pack.items.end());
    return data;
}

const SlotData& StoreCatalogue::Slot() {
    static const SlotData slot = [] {
        const std::string path = Engine::Paths::Asset("store/slot.json");
        const Json doc = Parse(ReadFile(path), path);
        SlotData data;
        data.reels = Field<std::vector<std::vector<std::string>>>(doc, "reels", path);
        data.threeSetReward = Field<std::vector<int>>(doc, "threeSetReward", path);
        data.pairReward = Field<std::vector<int>>(doc, "pairReward", path);
        // The size is tested first, then each reel for at least one symbol, so a symbol can be
        // picked from any of the three.
        if (data.reels.size() != 3 ||
            std::any_of(data.reels.begin(), data.reels.end(), [](auto& r) { return r.empty(); }))
            throw std::runtime_error(path + ": needs three reels with symbols");
        return data;
    }();
    return slot;
}

// The pointer leads into the static list, which never changes after loading, so it may be kept.
// FindStickerPack works the same way.
const AvatarModel* StoreCatalogue::FindAvatar(const std::string& name) {
    for (const AvatarModel& model : Avatars())
        if (model.name == name) return &model;
    return nullptr;
}

const StickerInfo* StoreCatalogue::FindStickerPack(const std::string& name) {
    for (const StickerInfo& pack : StickerPacks())
        if (pack.name == name) return &pack;
    return nullptr;
}

// The outer loop runs over the catalogue, not over the owned names. With packs A, B, C and owned
// names C, A, the result is A's pictures and then C's. A name owned twice adds its pictures once,
// and a name the catalogue lacks adds nothing.
std::vector<std::string> StoreCatalogue::OwnedEmotes(const std::vector<std::string>& ownedPacks) {
    std::vector<std::string> out;
    for (const StickerInfo& pack : StickerPacks())
        if (std::find(ownedPacks.begin(), ownedPacks.end(), pack.name) != ownedPacks.end())
            out.insert(out.end(), pack.items.begin(), pack.items.end());
    return out;
}

}  // namespace Brenvo::Models
