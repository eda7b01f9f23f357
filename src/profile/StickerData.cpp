/*
 * Reads the sticker catalogue from JSON into packs, and keeps one shared copy of the shipped file,
 * loaded on first use.
 */
#include "profile/StickerData.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/Paths.h"

namespace Brenvo::Models {

StickerData StickerData::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    StickerData data;
    try {
        const nlohmann::json json = nlohmann::json::parse(in);
        for (const auto& pack : json.at("allStickers")) {
            Stickerinfo info;
            info.name = pack.at("name").get<std::string>();
            // Only the price may be absent and then counts as 0; a missing name or item list
            // throws.
            info.price = pack.value("price", 0);
            for (const auto& item : pack.at("items")) info.items.push_back(item.get<std::string>());
            if (info.name.empty()) throw std::runtime_error("a pack without a name");
            data.allStickers.push_back(std::move(info));
        }
    } catch (const std::exception& e) {
        // Parse errors, missing fields and the empty-name error above all leave with the path in
        // front.
        throw std::runtime_error(path + ": " + e.what());
    }
    return data;
}

const StickerData& StickerData::Shipped() {
    static std::unique_ptr<StickerData> shipped;
    // If Load throws, the pointer stays empty and the next call tries again.
    if (!shipped)
        shipped = std::make_unique<StickerData>(Load(Engine::Paths::Asset("stickers/stickers.json")));
    return *shipped;
}

}  // namespace Brenvo::Models
